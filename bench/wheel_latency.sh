#!/bin/bash
# From a wheel notch to the new picture at the X server, end to end: the
# real window under its own Xvfb, a 9 x 4097 noisy data file loaded at
# start, the client (the window less its menu bar and status bar) made
# 1920 x 1080, and x_latency sending RUNS notches at the client's centre.
# The client's size is read from the damage of a first notch's picture, so
# the bars' heights need no guessing.
# With DATA, that file is loaded instead (bench/window_long.sh passes a long
# recording); the window is then found by the file's name.
# Usage: bench/wheel_latency.sh path/to/tessary path/to/x_latency [runs] [DATA]
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?path to tessary}")
meter=$(realpath "${2:?path to x_latency (built with the tests)}")
runs=${3:-30}
data=${4:+$(realpath "$4")}
if [ -z "${DISPLAY_FOR_LATENCY:-}" ]; then
  DISPLAY_FOR_LATENCY=1 XVFB_SCREEN=${XVFB_SCREEN:-2200x1300x24} exec bash "$here/../tests/e2e/with_xvfb.sh" \
    bash "$0" "$program" "$meter" "$runs" ${data:+"$data"}
fi
width=1920 height=1080
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT

# The same data as bench/compare_batch.sh's single file: nine slow sines
# with a little noise.
if [ -z "$data" ]; then
  data=$tmp/noisy.txt
  awk -v seed=7 'BEGIN { srand(seed); for (r = 0; r < 4097; r++) { printf "%g", r * 0.01;
       for (s = 1; s <= 9; s++) printf " %g", sin(r * 0.002 * s) + 0.2 * rand(); printf "\n" } }' > "$data"
fi

"$program" "$data" >"$tmp/log" 2>&1 &
pid=$!
# The main window is titled with the file's name.
name=$(basename "$data" | sed 's/[][\.*^$]/\\&/g')
win=$(timeout 120 xdotool search --sync --onlyvisible --name "$name\$" | head -1)
tools=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tools$' | head -1)
[ -n "$win" ] && [ -n "$tools" ] || { echo "no Tessary windows appeared"; cat "$tmp/log"; exit 1; }
# The Tools dialog moves off the client, so that all of the client shows.
xdotool windowmove "$tools" $((width + 20)) 0

# A first guess at the bars, then the client's height read from the picture
# of an up and a down notch (the view ends where it began).
xdotool windowsize --sync "$win" "$width" $((height + 45))
probe=$("$meter" "$win" $((width / 2)) $(((height + 45) / 2)) 2) || { echo "$probe"; exit 1; }
client=$(echo "$probe" | sed -n 's/.*window [0-9]*x\([0-9]*\), picture [0-9]*x\([0-9]*\):.*/\1 \2/p')
read -r win_h pic_h <<<"$client"
[ -n "$pic_h" ] || { echo "no picture size in: $probe"; exit 1; }
bars=$((win_h - pic_h))
[ "$bars" -eq 45 ] || xdotool windowsize --sync "$win" "$width" $((height + bars))
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window ${WIDTH}x${HEIGHT}, menu bar and status bar ${bars} px together"

"$meter" "$win" $((width / 2)) $((HEIGHT / 2)) "$runs"
# Fast spins: ten notches 4 ms apart, and ten sent back to back, up and down
# in turn; "pictures" shows how many views were drawn (the views between the
# first and the newest may be left out), the time is from the last notch to
# the last picture.
"$meter" "$win" $((width / 2)) $((HEIGHT / 2)) 10 300 5000 -b 10
"$meter" "$win" $((width / 2)) $((HEIGHT / 2)) 10 300 5000 -b 10 -g 0
