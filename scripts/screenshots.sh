#!/bin/bash
# Makes the README's pictures from the real program: starts it under a
# private Xvfb with a small window manager, grabs the window with the
# built-in sine, then presses FFT in the Tools dialog, raises Threshold by one
# step so that the filter band has a height, and grabs the spectrum.
#
#   bash scripts/screenshots.sh [BUILD_DIR]
#
# writes docs/screenshot-sine.png and docs/screenshot-spectrum.png. BUILD_DIR
# (default build/screenshots) is configured and built as needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=${1:-$root/build/screenshots}
  bash "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_BENCH=OFF >/dev/null
  cmake --build "$build" --target tessary tessary-screenshot
  mkdir -p "$root/docs"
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

Keys F3
deadline=$((SECONDS + E2E_TIMEOUT))
while kill -0 "$APP_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && Fail "the program did not end after F3"
exit 0
