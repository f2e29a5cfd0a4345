#!/bin/bash
# The window's client area shows exactly what tessary-plot draws for the
# same data at the same size: the built-in data set, written out exactly
# (17 digits read back as the same doubles), drawn by tessary-plot at the
# client's size and compared pixel for pixel with a grab of the window.
# Run it inside tests/e2e/with_xvfb.sh.
# Usage: window_equals_plot.sh TESSARY TESSARY_PLOT GRABBER
set -u
program=$1 plot=$2 grabber=$3
tmp=$(mktemp -d)
trap 'kill -9 "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
# The start-up data: x_i = 4 pi i / 2047 - 2 pi, y_i = sin x_i.
awk 'BEGIN { pi = 3.141592653589793; for (i = 0; i < 2048; i++) {
       x = (4.0 * pi * i) / 2047 + (-2.0 * pi); printf "%.17g %.17g\n", x, sin(x) } }' > "$tmp/start.txt"

"$program" >"$tmp/log" 2>&1 &
pid=$!
win=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tessary$' | head -1)
[ -n "$win" ] || { echo "no Tessary window appeared"; cat "$tmp/log"; exit 1; }
# The Tools dialog opens over the client's lower-left corner; it moves
# aside, off the frame, so that the grab shows the client alone.
tools=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tools$' | head -1)
[ -n "$tools" ] || { echo "no Tools dialog appeared"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool windowmove "$tools" $((X + WIDTH + 20)) 0
# The client is the window's full width and its height less the menu bar
# and the status bar, which the toolkit sizes; one height matches, every
# other draws otherwise.
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  for bar in $(seq 0 80); do
    "$plot" "$tmp/start.txt" --size "${WIDTH}x$((HEIGHT - bar))" -o "$tmp/plot.png" || exit 1
    if "$grabber" --compare "$tmp/plot.png" "$win" >"$tmp/diff"; then
      echo "the client area (${WIDTH}x$((HEIGHT - bar)), ${bar} pixels less than the window) equals tessary-plot's picture"
      exit 0
    fi
  done
  sleep 0.2  # the window may still be drawing its first picture
done
"$grabber" "$tmp/window.png" "$win"
echo "FAIL: no client height gives tessary-plot's picture; last comparison: $(cat "$tmp/diff")"
exit 1
