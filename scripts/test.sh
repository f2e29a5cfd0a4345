#!/bin/bash
# Sets up, then builds and runs the whole suite headless in four builds:
# plain, AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer (all
# with g++, the default compiler) and plain with clang++. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DTESSARY_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
run build/test-plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build/test-asan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=address -DTESSARY_BENCH=OFF
run build/test-tsan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=thread -DTESSARY_BENCH=OFF
run build/test-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
echo "all four builds passed"
