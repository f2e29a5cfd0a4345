#!/bin/bash
# The window on a long recording, under its own Xvfb: the time from the
# start of `tessary FILE` to its settled first picture of the file and the
# peak resident memory then (tests/e2e/x_first_picture), then a wheel
# notch to the new picture at 1920 x 1080 (bench/wheel_latency.sh with the
# same file). The file is x and two series of `rows` rows (5,000,000 by
# default), made once in a scratch folder.
# Usage: bench/window_long.sh path/to/tessary path/to/x_first_picture path/to/x_latency [rows] [runs]
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?path to tessary}")
first=$(realpath "${2:?path to x_first_picture (built with the tests)}")
meter=$(realpath "${3:?path to x_latency (built with the tests)}")
rows=${4:-5000000}
runs=${5:-20}
if [ -z "${DISPLAY_FOR_LONG:-}" ]; then
  DISPLAY_FOR_LONG=1 XVFB_SCREEN=2200x1300x24 exec bash "$here/../tests/e2e/with_xvfb.sh" \
    bash "$0" "$program" "$first" "$meter" "$rows" "$runs"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
data=$tmp/long_recording.txt
awk -v n="$rows" 'BEGIN { srand(3); for (i = 0; i < n; i++)
  printf "%.6f %.6f %.6f\n", i / 360, sin(i / 50) + 0.1 * rand(), cos(i / 77) }' > "$data"
cat "$data" > /dev/null  # in the page cache, as a file just written or read is
echo "$rows rows of x and two series, $(($(stat -c %s "$data") / 1000000)) MB"
for _ in 1 2 3; do
  out=$("$first" 2000 60000 "$program" "$data") || { echo "$out"; exit 1; }
  echo "$out"
  kill "$(echo "$out" | sed -n 's/.*pid \([0-9]*\).*/\1/p')" 2>/dev/null
  sleep 0.5
done
DISPLAY_FOR_LATENCY=1 bash "$here/wheel_latency.sh" "$program" "$meter" "$runs" "$data"
