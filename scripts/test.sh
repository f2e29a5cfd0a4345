#!/bin/bash
# Sets up, checks the sources' format, then builds and runs the whole suite
# headless in four builds: plain, AddressSanitizer + UndefinedBehaviorSanitizer,
# ThreadSanitizer (all with g++, the default compiler) and plain with clang++,
# warnings as errors; then the headless suites of a build without Qt; then
# runs the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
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
# tessary-plot and the headless suites as a machine without Qt builds them.
run build/test-noqt -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_QT=OFF -DTESSARY_BENCH=OFF
# The reader's fuzz target, built with clang++, for a minute on a copy of its
# seed corpus (libFuzzer adds what it finds to the copy, never to the source).
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARY_FUZZ=ON -DTESSARY_BENCH=OFF -DTESSARY_WERROR=ON
cmake --build build/fuzz -j "$jobs" --target reader_fuzz
rm -rf build/fuzz/reader-corpus
cp -r tests/fuzz/corpus build/fuzz/reader-corpus
if ! build/fuzz/tests/fuzz/reader_fuzz -max_total_time=60 -max_len=32768 -print_final_stats=1 \
    -dict=tests/fuzz/reader.dict -artifact_prefix=build/fuzz/ build/fuzz/reader-corpus >build/fuzz/reader_fuzz.log 2>&1; then
  tail -n 60 build/fuzz/reader_fuzz.log
  echo "reader_fuzz failed: the input is in build/fuzz/, the whole log in build/fuzz/reader_fuzz.log"
  exit 1
fi
grep -E "^(Done|stat::)" build/fuzz/reader_fuzz.log
# The import parser's fuzz target, for half a minute on the import fixtures
# (each behind a first byte that picks the settings and the pieces).
cmake --build build/fuzz -j "$jobs" --target import_fuzz
rm -rf build/fuzz/import-corpus
mkdir -p build/fuzz/import-corpus
for f in tests/fixtures/import/*; do (printf '\0'; cat "$f") >"build/fuzz/import-corpus/${f##*/}"; done
if ! build/fuzz/tests/fuzz/import_fuzz -max_total_time=30 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ build/fuzz/import-corpus >build/fuzz/import_fuzz.log 2>&1; then
  tail -n 60 build/fuzz/import_fuzz.log
  echo "import_fuzz failed: the input is in build/fuzz/, the whole log in build/fuzz/import_fuzz.log"
  exit 1
fi
grep -E "^(Done|stat::)" build/fuzz/import_fuzz.log
echo "all four builds and the fuzz runs passed"
