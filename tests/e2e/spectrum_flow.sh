#!/bin/bash
# The spectrum's display options in the real window, through X events only:
# after FFT, View > Spectrum Magnitude and View > Frequency Axis give the
# picture that tessary-plot --fft --magnitude --frequency draws, in the
# window and in Export Picture alike, pixel for pixel; turned off again,
# the picture of --fft.
#
#   spectrum_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS
#
# Needs DISPLAY with a window manager (with_xvfb.sh and with_openbox.sh).
set -u
[ $# -eq 4 ] || { echo "usage: spectrum_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS"; exit 2; }
TESSARY=$1
TESSARY_PLOT=$2
E2E_GRABBER=$3
E2E_ARTIFACTS=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

E2eBegin spectrum
# A 50 Hz sine and a weaker 120 Hz one, 1000 samples at 1 kHz.
data=$work/mains.txt
awk 'BEGIN { pi = 3.141592653589793; for (r = 0; r < 1000; r++) { t = r / 1000.0
  printf "%.17g %.17g\n", t, sin(2 * pi * 50 * t + 0.7) + 0.3 * cos(2 * pi * 120 * t) } }' >"$data"

# Waits until the client shows PICTURE.
WaitForPicture() {
  local picture=$1 what=$2 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    "$E2E_GRABBER" --compare "$picture" "$MAIN" >"$work/diff" 2>&1 && return 0
    sleep 0.2
  done
  Fail "$what: the window does not show $(basename "$picture"): $(cat "$work/diff")"
}

# The width and height of a PNG file, from its header.
PngSize() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
                                                  $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

Plot() {
  "$TESSARY_PLOT" "$data" --size "$SIZE" "$@" >"$work/plot.log" 2>&1 || { cat "$work/plot.log"; Fail "tessary-plot $*"; }
}

Step "start with $data; FFT in the Tools dialog"
(cd "$work" && exec "$TESSARY" "$data") >"$E2E_ARTIFACTS/program.log" 2>&1 &
APP_PID=$!
WaitForWindow "$data"
MAIN=$WINDOW
WaitForWindow "Tools"
TOOLS=$WINDOW
xdotool windowmove --sync "$MAIN" 0 0
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool windowmove "$TOOLS" $((WIDTH + 40)) 0
# Deriv is the dialog's first tab stop; three Tabs reach FFT.
Activate "$TOOLS"
Keys Tab Tab Tab space

Step "View > Spectrum Magnitude (Alt+V M) and View > Frequency Axis (the third F item)"
Activate "$MAIN"
Keys alt+v m
Keys alt+v f f f Return

Step "Export Picture equals tessary-plot --fft --magnitude --frequency, and so does the window"
out=$work/export.png
Activate "$MAIN"
Keys ctrl+e
WaitForWindow "Export Picture"
Activate "$WINDOW"
Type "$out"
Keys Return
WaitForWindowGone "Export Picture"
WaitForFile "$out"
SIZE=$(PngSize "$out")
Plot --fft --magnitude --frequency -o "$work/shown.png"
cmp -s "$out" "$work/shown.png" || Fail "the exported picture differs from tessary-plot's at $SIZE"
WaitForPicture "$work/shown.png" "magnitude and frequency"

Step "both off again: the picture of --fft"
Plot --fft -o "$work/bins.png"
cmp -s "$work/bins.png" "$work/shown.png" && Fail "the display options changed nothing"
Activate "$MAIN"
Keys alt+v m
Keys alt+v f f f Return
WaitForPicture "$work/bins.png" "both options off"

Step "F3 ends the program"
Keys F3
WaitForExit "F3"
echo "PASS: the window, Export Picture and tessary-plot draw the spectrum alike"
