#!/bin/bash
# Makes the README's pictures from the real program: starts it under a
# private Xvfb with a small window manager, grabs the window with the
# built-in sine, then presses FFT in the Tools dialog, raises Threshold by one
# step so that the filter band has a height, and grabs the spectrum. Then it
# starts the program again on ten seconds of a real electrocardiogram (the
# sample recording Debian's python3-scipy ships, 360 samples a second, in
# mV), zooms into x with the wheel and grabs the window with its status bar.
#
#   bash scripts/screenshots.sh [BUILD_DIR]
#
# writes docs/screenshot-sine.png, docs/screenshot-spectrum.png and
# docs/screenshot-ecg.png. BUILD_DIR (default build/screenshots) is
# configured and built as needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=${1:-$root/build/screenshots}
  bash "$root/scripts/setup.sh" python3-scipy
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_BENCH=OFF >/dev/null
  cmake --build "$build" --target tessary tessary-screenshot
  mkdir -p "$root/docs"
  # with_xvfb.sh gives the run its own configuration folder: the View menu
  # starts as a new user's.
  QT_XCB_GL_INTEGRATION=none exec bash "$root/tests/e2e/with_xvfb.sh" bash "$root/tests/e2e/with_openbox.sh" \
    bash "$0" --inside "$build/tessary" "$build/tests/e2e/tessary-screenshot" "$root/docs"
fi

# Inside the display, with the window manager running.
set +e
TESSARY=$2
E2E_GRABBER=$3
out=$4
E2E_ARTIFACTS=$(mktemp -d)
trap 'rm -rf "$E2E_ARTIFACTS"' EXIT
# shellcheck source=tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"

# Grabs window ID into FILE once the picture has stopped changing (the plot
# is drawn by its own thread, a moment after the request).
Grab() {
  local id=$1 file=$2 previous="$E2E_ARTIFACTS/previous.png" deadline=$((SECONDS + E2E_TIMEOUT))
  "$E2E_GRABBER" "$previous" "$id" 2>/dev/null || Fail "could not grab window $id"
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.5
    "$E2E_GRABBER" "$file" "$id" 2>/dev/null || Fail "could not grab window $id"
    cmp -s "$file" "$previous" && { echo "wrote $file"; return 0; }
    cp "$file" "$previous"
  done
  Fail "the window kept changing for ${E2E_TIMEOUT}s"
}

"$TESSARY" >"$E2E_ARTIFACTS/program.log" 2>&1 &
APP_PID=$!
WaitForWindow "Tessary"
MAIN=$WINDOW
WaitForWindow "Tools"
TOOLS=$WINDOW

# The start-up picture: the built-in sine, the Tools dialog where the program
# puts it, over the lower left corner of the window.
Activate "$MAIN"
Grab "$MAIN" "$out/screenshot-sine.png"

# Deriv is the dialog's first tab stop; three Tabs reach FFT. After it, nine
# more reach Threshold, whose up arrow raises it from 0 to 1.
Activate "$TOOLS"
Keys Tab Tab Tab space
Keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Up
Activate "$MAIN"
Grab "$MAIN" "$out/screenshot-spectrum.png"

Quit() {
  Keys F3
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while kill -0 "$APP_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -0 "$APP_PID" 2>/dev/null && Fail "the program did not end after F3"
}
Quit

# The electrocardiogram: the recording's first 3600 samples as seconds and
# millivolts ((ADC value - 1024) / 200, as the package's own loader has it).
ecg=$E2E_ARTIFACTS/ecg.txt
recording=$(dpkg -L python3-scipy | grep '/ecg\.dat$' | head -1)
[ -n "$recording" ] || Fail "python3-scipy ships no ecg.dat"
/usr/bin/python3 - "$recording" "$ecg" <<'PYTHON' || Fail "could not convert $recording"
import sys
import numpy
with numpy.load(sys.argv[1]) as recording:
    mv = (recording["ecg"][:3600].astype(int) - 1024) / 200.0
with open(sys.argv[2], "w") as out:
    for i, v in enumerate(mv):
        out.write("%.6f %.3f\n" % (i / 360.0, v))
PYTHON

"$TESSARY" "$ecg" >"$E2E_ARTIFACTS/program.log" 2>&1 &
APP_PID=$!
WaitForWindow "$ecg"
MAIN=$WINDOW
WaitForWindow "Tools"
TOOLS=$WINDOW
# The Tools dialog goes beside the window, so that the grab shows the plot.
xdotool windowmove --sync "$MAIN" 0 0
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool windowmove "$TOOLS" $((WIDTH + 40)) 0
Activate "$MAIN"
# Shift and the wheel zoom x alone, about the pointer: five notches, about
# three times, show four beats from 2.5 s on. Ctrl and a notch back give y
# some room; the pointer then rests beside a beat.
xdotool mousemove --window "$MAIN" $((WIDTH * 391 / 1000)) $((HEIGHT / 2))
sleep 0.5
xdotool keydown shift click --repeat 5 --delay 200 4 keyup shift
xdotool keydown ctrl click 5 keyup ctrl
xdotool mousemove --window "$MAIN" $((WIDTH * 52 / 100)) $((HEIGHT * 30 / 100))
sleep 1
Grab "$MAIN" "$out/screenshot-ecg.png"
Quit
exit 0
