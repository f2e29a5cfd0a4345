#!/bin/bash
# Sets up, then builds and runs the whole suite headless in three builds:
# plain, AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
run build/test-plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build/test-asan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=address -DTESSARY_BENCH=OFF
run build/test-tsan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=thread -DTESSARY_BENCH=OFF
echo "all three builds passed"
