#!/bin/bash
# File > Import with the keyboard only, on the real program: Ctrl+I, the
# path typed into the file dialog, Enter on the Import dialog; View > Legend
# with L; then the client area equals tessary-plot --import --legend pixel
# for pixel. Esc, or Enter on the Cancel button, in the Import dialog
# changes nothing, and Reload (F5) reads the file with its import settings
# again.
#
#   import_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS
#
# Needs DISPLAY with a window manager (run it under with_xvfb.sh and
# with_openbox.sh).
set -u
[ $# -eq 4 ] || { echo "usage: import_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS"; exit 2; }
TESSARY=$1
TESSARY_PLOT=$2
E2E_GRABBER=$3
E2E_ARTIFACTS=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

E2eBegin import
# A semicolon file with decimal commas, comments, quoted names and a gap.
data=$work/m.csv
awk 'BEGIN { print "# two waves"; print "\"t\";\"sine\";\"cosine\""
             for (i = 0; i < 300; i++) { t = i * 0.05; s = sprintf("%.4f;%.4f;%.4f", t, sin(t), cos(t) / 2)
                                         if (i == 100) s = sprintf("%.4f;;%.4f", t, cos(t) / 2)
                                         gsub(/\./, ",", s); print s } }' > "$data"

# The client's picture equals tessary-plot's at one of the heights the menu
# and status bars may leave; OPTIONS go to tessary-plot.
ExpectPicture() {
  local what=$1; shift
  eval "$(xdotool getwindowgeometry --shell "$MAIN")"
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    for bar in $(seq 0 80); do
      "$TESSARY_PLOT" "$@" --size "${WIDTH}x$((HEIGHT - bar))" -o "$work/plot.png" 2>/dev/null ||
        Fail "tessary-plot $*"
      "$E2E_GRABBER" --compare "$work/plot.png" "$MAIN" >"$work/diff" && return 0
    done
    sleep 0.2  # the window may still be drawing
  done
  Fail "$what: no client height gives tessary-plot's picture; last: $(cat "$work/diff")"
}

Step "start the program"
(cd "$work" && exec "$TESSARY") >"$E2E_ARTIFACTS/program.log" 2>&1 &
APP_PID=$!
WaitForWindow "Tessary"
MAIN=$WINDOW
WaitForWindow "Tools"
TOOLS=$WINDOW
# The main window in the corner and the Tools dialog beside it, so that
# the grab shows the client alone.
xdotool windowmove "$MAIN" 0 0
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
xdotool windowmove "$TOOLS" $((X + WIDTH + 20)) 0

Step "Ctrl+I, the path, Enter in the Import dialog"
Activate "$MAIN"
Keys ctrl+i
WaitForWindow "Tessary - Import"
Activate "$WINDOW"
Type "$data"
Keys Return
WaitForWindow "Import"
Activate "$WINDOW"
Keys Return
WaitForWindowGone "Import"
WaitForTitle "$MAIN" "$data"

Step "L shows the legend; the window equals tessary-plot --import --legend"
Activate "$MAIN"
Keys l
ExpectPicture "imported with the legend" "$data" --import --legend

Step "Esc in the Import dialog after a change leaves the data as they were"
Keys ctrl+i
WaitForWindow "Tessary - Import"
Activate "$WINDOW"
Type "$data"
Keys Return
WaitForWindow "Import"
Activate "$WINDOW"
Keys alt+h alt+d  # header and decimal comma off
# A mnemonic presses its box for a moment, and an Esc meanwhile only lets
# the box go; then Esc cancels the dialog.
sleep 0.5
Keys Escape
WaitForWindowGone "Import"
ExpectPicture "after Esc" "$data" --import --legend

Step "Enter on the focused Cancel button cancels"
Keys ctrl+i
WaitForWindow "Tessary - Import"
Activate "$WINDOW"
Type "$data"
Keys Return
WaitForWindow "Import"
Activate "$WINDOW"
Keys alt+x Down  # x from the row number: a change that Cancel must drop
sleep 0.5
Keys shift+Tab shift+Tab shift+Tab shift+Tab Return  # x list, separator, columns, lines, Cancel
WaitForWindowGone "Import"
ExpectPicture "after Cancel" "$data" --import --legend

Step "F5 reads the file again with its import settings"
awk 'NR <= 200' "$data" > "$work/m2" && mv "$work/m2" "$data"
Activate "$MAIN"
Keys F5
ExpectPicture "after Reload" "$data" --import --legend

Step "F3 ends the program"
Keys F3
WaitForExit "F3"
echo "import flow: all passed"
