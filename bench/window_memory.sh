#!/bin/bash
# The real window's resident memory at start, while it is 4000 x 3000 and
# after it has been made small again, under its own Xvfb with a screen large
# enough; prints the ratio of the last figure to the first.
# Usage: bench/window_memory.sh path/to/tessary
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?path to tessary}")
if [ -z "${DISPLAY_FOR_MEMORY:-}" ]; then
  DISPLAY_FOR_MEMORY=1 XVFB_SCREEN=4200x3200x24 exec bash "$here/../tests/e2e/with_xvfb.sh" bash "$0" "$program"
fi
timeout=120

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

# Waits until the resident size has not changed for a second: the passes
# for the new size are drawn and shown.
settle() {
  local last now same=0 deadline=$((SECONDS + timeout))
  last=$(rss)
  while [ "$same" -lt 10 ]; do
    [ $SECONDS -lt $deadline ] || { echo "memory did not settle within ${timeout}s"; exit 1; }
    sleep 0.1
    now=$(rss)
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
  done
}

main=""
deadline=$((SECONDS + timeout))
until [ -n "$main" ] && [ -n "$(xdotool search --onlyvisible --name '^Tools$' 2>/dev/null)" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "Tessary ended before its windows appeared"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "no Tessary windows within ${timeout}s"; exit 1; }
  sleep 0.1
  [ -n "$main" ] || main=$(xdotool search --onlyvisible --name '^Tessary$' 2>/dev/null | head -1)
done
eval "$(xdotool getwindowgeometry --shell "$main")"
settle
start=$(rss)

xdotool windowsize "$main" 4000 3000
settle
large=$(rss)

xdotool windowsize "$main" "$WIDTH" "$HEIGHT"
settle
after=$(rss)

awk -v s="$start" -v l="$large" -v a="$after" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
  printf "VmRSS at start (%dx%d)          %7.1f MB\n", w, h, s / 1024
  printf "VmRSS at 4000x3000             %7.1f MB\n", l / 1024
  printf "VmRSS made small again         %7.1f MB\n", a / 1024
  printf "small again / start            %7.2fx\n", a / s }'
