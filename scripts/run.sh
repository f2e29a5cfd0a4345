#!/bin/bash
# Sets up, builds the window program alone (with every core) and starts it;
# arguments go to the program (a data file to open). scripts/test.sh builds
# everything else: tessary-plot, the tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BENCH=OFF
cmake --build build --target tessary -j "$(nproc)"
exec build/tessary "$@"
