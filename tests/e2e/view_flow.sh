#!/bin/bash
# The view, driven through X events only: F on data around 340 gives
# tessary-plot --fit's picture, an arrow key then tessary-plot --view's for
# the moved view, Home the first picture again; a drag zooms; the status bar
# shows what lies under the pointer, and a wheel notch keeps it there.
#
#   view_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS
#
# Needs DISPLAY with a window manager (with_xvfb.sh and with_openbox.sh).
set -u
[ $# -eq 4 ] || { echo "usage: view_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS"; exit 2; }
TESSARY=$1
TESSARY_PLOT=$2
E2E_GRABBER=$3
E2E_ARTIFACTS=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

E2eBegin view
# A rising series around 340 over 25 years: its full view is mostly empty,
# since it keeps 0 in it; Fit gives x 1958 to 1983 and y 315 to 346.
data=$work/rise.txt
awk 'BEGIN { for (r = 0; r < 100; r++) printf "%.17g %.17g\n", 1958 + r * 0.25, 315.5 + r * 0.3 }' >"$data"

# Waits until the client shows PICTURE (at the window's lower-left corner).
WaitForPicture() {
  local picture=$1 what=$2 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    "$E2E_GRABBER" --compare "$picture" "$MAIN" >"$work/diff" 2>&1 && return 0
    sleep 0.2
  done
  Fail "$what: the window does not show $(basename "$picture"): $(cat "$work/diff")"
}

# Waits until the client no longer shows PICTURE.
WaitForChange() {
  local picture=$1 what=$2 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    "$E2E_GRABBER" --compare "$picture" "$MAIN" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  Fail "$what: the picture did not change"
}

Plot() {
  "$TESSARY_PLOT" "$data" --size "$SIZE" "$@" >"$work/plot.log" 2>&1 || { cat "$work/plot.log"; Fail "tessary-plot $*"; }
}

# The left end of the status bar, where the pointer's coordinates stand.
StatusGrab() {
  sleep 0.5  # the bar's repaint
  eval "$(xdotool getwindowgeometry --shell "$MAIN")"
  "$E2E_GRABBER" "$1" "$MAIN" 0 $((HEIGHT - 17)) 110 12 >/dev/null 2>&1 || Fail "no grab of the status bar"
}

Step "start the program and open $data"
(cd "$work" && exec "$TESSARY") >"$E2E_ARTIFACTS/program.log" 2>&1 &
APP_PID=$!
WaitForWindow "Tessary"
MAIN=$WINDOW
WaitForWindow "Tools"
TOOLS=$WINDOW
# The Tools dialog goes beside the window, so that the grabs show the plot.
xdotool windowmove --sync "$MAIN" 0 0
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool windowmove "$TOOLS" $((WIDTH + 40)) 0
FileDialog o "Tessary - Open Data File" "$data"
WaitForTitle "$MAIN" "$data"

Step "B hides the status bar; the client equals tessary-plot's full picture"
Activate "$MAIN"
Keys b
SIZE=""
deadline=$((SECONDS + E2E_TIMEOUT))
while [ -z "$SIZE" ] && [ $SECONDS -lt $deadline ]; do
  eval "$(xdotool getwindowgeometry --shell "$MAIN")"
  for bar in $(seq 0 80); do
    SIZE="${WIDTH}x$((HEIGHT - bar))"
    "$TESSARY_PLOT" "$data" --size "$SIZE" -o "$work/full.png" >/dev/null 2>&1 || Fail "tessary-plot failed"
    "$E2E_GRABBER" --compare "$work/full.png" "$MAIN" >/dev/null 2>&1 && break
    SIZE=""
  done
  [ -n "$SIZE" ] || sleep 0.2
done
[ -n "$SIZE" ] || Fail "no client height gives tessary-plot's full picture"

Step "F fits the view to the data, as tessary-plot --fit does"
Plot --fit -o "$work/fit.png"
Keys f
WaitForPicture "$work/fit.png" "F"

Step "Right moves the view by a tenth, as tessary-plot --view 1960.5 1985.5 315 346 shows"
Plot --view 1960.5 1985.5 315 346 -o "$work/moved.png"
Keys Right
WaitForPicture "$work/moved.png" "Right"

Step "Home gives the first picture, pixel for pixel"
Keys Home
WaitForPicture "$work/full.png" "Home"

Step "a drag zooms to the box; Home again"
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool mousemove --window "$MAIN" $((WIDTH / 4)) $((HEIGHT / 4)) mousedown 1 \
  mousemove --window "$MAIN" $((WIDTH / 3)) $((HEIGHT / 3)) mousemove --window "$MAIN" $((WIDTH / 2)) $((HEIGHT / 2)) \
  mouseup 1
WaitForChange "$work/full.png" "the drag"
"$E2E_GRABBER" --compare "$work/fit.png" "$MAIN" >/dev/null 2>&1 && Fail "the drag gave the fitted picture"
Keys Home
WaitForPicture "$work/full.png" "Home after the drag"

Step "the status bar shows the coordinates under the pointer"
Keys b
Keys f
sleep 1
xdotool mousemove --window "$MAIN" $((WIDTH / 3)) $((HEIGHT / 3))
StatusGrab "$work/at-first.png"
xdotool mousemove --window "$MAIN" $((WIDTH / 2)) $((HEIGHT / 2))
StatusGrab "$work/at-second.png"
cmp -s "$work/at-first.png" "$work/at-second.png" && Fail "the status bar did not change when the pointer moved"
xdotool mousemove --window "$MAIN" $((WIDTH / 3)) $((HEIGHT / 3))
StatusGrab "$work/at-first-again.png"
cmp -s "$work/at-first.png" "$work/at-first-again.png" || Fail "the status bar differs at the same point"

Step "a wheel notch zooms about the pointer: its coordinates stay"
"$E2E_GRABBER" "$work/before-wheel.png" "$MAIN" >/dev/null 2>&1 || Fail "no grab"
xdotool click 4
deadline=$((SECONDS + E2E_TIMEOUT))
while :; do
  sleep 0.3
  "$E2E_GRABBER" "$work/after-wheel.png" "$MAIN" >/dev/null 2>&1 || Fail "no grab"
  cmp -s "$work/before-wheel.png" "$work/after-wheel.png" || break
  [ $SECONDS -lt $deadline ] || Fail "the wheel did not zoom"
done
StatusGrab "$work/after-wheel-status.png"
cmp -s "$work/at-first.png" "$work/after-wheel-status.png" || Fail "the coordinates under the pointer moved with the wheel"

Step "F3 ends the program"
Activate "$MAIN"
Keys F3
WaitForExit "F3"
echo "PASS: the view follows the keys, the mouse and tessary-plot --view"
