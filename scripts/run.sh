#!/bin/bash
# Sets up, builds and starts Tessary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BENCH=OFF
cmake --build build
exec build/tessary
