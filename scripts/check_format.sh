#!/bin/bash
# Fails when a C++ source of the repository differs from what clang-format
# makes of it with the checked-in .clang-format; prints the files. Run
# `clang-format -i FILE...` to mend them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${sources[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted as .clang-format asks:"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "every C++ source is formatted"
