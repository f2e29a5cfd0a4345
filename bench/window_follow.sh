#!/bin/bash
# The window following a long recording as it grows, under its own Xvfb and
# openbox: `tessary FILE` on x and two series of `rows` rows (5,000,000 by
# default, the file of bench/window_long.sh), File > Watch File ticked by
# its keys, then tests/e2e/x_follow appends rows for `seconds` seconds, 100
# rows every 10 ms and then 1,000 every 100 ms (10,000 rows a second), and
# prints each batch's time from its write to its picture and the cores the
# program used. With `fit`, View > Fit Automatically is ticked as well.
# FOLLOW_PERF=FILE records the program with `perf record -g` during the
# first run, into FILE.
# Usage: bench/window_follow.sh path/to/tessary path/to/x_follow [rows] [seconds] [fit]
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?path to tessary}")
meter=$(realpath "${2:?path to x_follow (built with the tests)}")
rows=${3:-5000000}
seconds=${4:-20}
fit=${5:-}
if [ -z "${DISPLAY_FOR_FOLLOW:-}" ]; then
  DISPLAY_FOR_FOLLOW=1 XVFB_SCREEN=2200x1300x24 exec bash "$here/../tests/e2e/with_xvfb.sh" \
    bash "$here/../tests/e2e/with_openbox.sh" bash "$0" "$program" "$meter" "$rows" "$seconds" "$fit"
fi
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
data=$tmp/long_recording.txt
awk -v n="$rows" 'BEGIN { srand(3); for (i = 0; i < n; i++)
  printf "%.6f %.6f %.6f\n", i / 360, sin(i / 50) + 0.1 * rand(), cos(i / 77) }' > "$data"
echo "$rows rows of x and two series, $(($(stat -c %s "$data") / 1000000)) MB"

"$program" "$data" >"$tmp/log" 2>&1 &
pid=$!
# The main window is titled with the file's name once the file is loaded.
win=$(timeout 300 xdotool search --sync --onlyvisible --name 'long_recording\.txt$' | head -1)
tools=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tools$' | head -1)
[ -n "$win" ] && [ -n "$tools" ] || { echo "no Tessary windows appeared"; cat "$tmp/log"; exit 1; }
xdotool windowmove "$tools" 1950 0
xdotool windowsize --sync "$win" 1920 1118
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key --delay 100 alt+f w
[ -n "$fit" ] && xdotool key --delay 100 alt+v a
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window ${WIDTH}x${HEIGHT}, Watch File${fit:+ and Fit Automatically} ticked; load average $(cut -d' ' -f1-3 /proc/loadavg)"

next=$rows
for run in "100 10" "1000 100"; do
  read -r batch interval <<<"$run"
  perf=""
  if [ -n "${FOLLOW_PERF:-}" ]; then
    perf record ${FOLLOW_PERF_CALLS:--g} -o "$FOLLOW_PERF" -p "$pid" >/dev/null 2>&1 &
    perf=$!
    FOLLOW_PERF=""
    sleep 1
  fi
  "$meter" "$win" "$pid" "$data" "$next" "$batch" "$interval" "$seconds" || { tail -5 "$tmp/log"; exit 1; }
  [ -n "$perf" ] && kill -INT "$perf" && wait "$perf"
  next=$((next + seconds * 1000 / interval * batch))
  echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
done
