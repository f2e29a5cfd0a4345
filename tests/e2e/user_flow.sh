#!/bin/bash
# A user's session with the real program, driven through X events only:
# open a file through the file dialog, Deriv, save and compare with
# tessary-plot, decline the overwrite question, FFT, set the filter band in
# the spin buttons, Smooth answered Yes, save again, Alt+F6 between the
# windows, open a file whose name holds wildcards and save it back under the
# name the Save dialog proposes, and close the window through the window
# manager; then F3 from the Tools dialog.
#
#   user_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS
#
# Needs DISPLAY with a window manager (run it under with_xvfb.sh and
# with_openbox.sh). A failing run leaves a screenshot and the program's
# output in ARTIFACTS and prints where they are.
set -u
[ $# -eq 4 ] || { echo "usage: user_flow.sh TESSARY TESSARY_PLOT GRABBER ARTIFACTS"; exit 2; }
TESSARY=$1
TESSARY_PLOT=$2
E2E_GRABBER=$3
E2E_ARTIFACTS=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

E2eBegin e2e
# The program starts in the data's folder, whose one-letter name the
# toolkit's dialog once took for the typed file.
mkdir "$work/d" && cp "$here/two_waves.txt" "$work/d/" || exit 1
data=$work/d/two_waves.txt

# The Tools dialog's tab stops, in the order Tab visits them.
# Deriv Integ Splines FFT IFFT 1T 2T Wave YLog Smooth Low Hi Threshold ...

# Starts the program in the data's folder and waits for its two windows.
StartProgram() {
  (cd "$work/d" && exec "$TESSARY") >"$E2E_ARTIFACTS/program.log" 2>&1 &
  APP_PID=$!
  WaitForWindow "Tessary"
  MAIN=$WINDOW
  WaitForWindow "Tools"
  TOOLS=$WINDOW
}

Step "start the program"
StartProgram

Step "open $data through the Open dialog"
FileDialog o "Tessary - Open Data File" "$data"
WaitForTitle "$MAIN" "$data"
WaitForWindowGone "Tessary - Open Data File"

Step "Deriv in the Tools dialog"
# The first time the dialog gets the focus, its first tab stop (Deriv) has it.
Activate "$TOOLS"
Keys space

Step "save to a new file and compare with tessary-plot --deriv"
saved=$work/deriv.txt
FileDialog s "Tessary - Save Modified Data" "$saved"
WaitForTitle "$MAIN" "$saved"
WaitForFile "$saved"
"$TESSARY_PLOT" "$data" --deriv --save "$work/deriv-batch.txt" -o "$work/deriv-batch.png" \
  >"$work/plot.log" 2>&1 || { cat "$work/plot.log"; Fail "tessary-plot --deriv failed"; }
cmp "$saved" "$work/deriv-batch.txt" || Fail "the window's save differs from tessary-plot --deriv --save"

Step "save to the same file again and answer No to the overwrite question"
before=$(Fingerprint "$saved")
FileDialog s "Tessary - Save Modified Data" "$saved"
WaitForWindow "Warning: File Exists!"
Activate "$WINDOW"
Keys n
WaitForWindowGone "Warning: File Exists!"
[ "$(Fingerprint "$saved")" = "$before" ] || Fail "$saved changed although the overwrite was declined"

Step "FFT, then save the spectrum and compare with tessary-plot --deriv --fft"
Activate "$TOOLS"
Keys Tab Tab Tab space  # Deriv -> FFT
spectrum=$work/spectrum.txt
FileDialog s "Tessary - Save Modified Data" "$spectrum"
WaitForTitle "$MAIN" "$spectrum"
WaitForFile "$spectrum"
"$TESSARY_PLOT" "$data" --deriv --fft --save "$work/spectrum-batch.txt" -o "$work/spectrum-batch.png" \
  >"$work/plot.log" 2>&1 || { cat "$work/plot.log"; Fail "tessary-plot --deriv --fft failed"; }
cmp "$spectrum" "$work/spectrum-batch.txt" || Fail "the window's spectrum differs from tessary-plot --deriv --fft --save"

Step "set Low Freq 40, Hi Freq 120, Threshold 3; Smooth, answered Yes"
low=40 hi=120 threshold=3
Activate "$TOOLS"
Keys Tab Tab Tab Tab Tab Tab Tab ctrl+a  # FFT -> Low Freq
Type "$low"
Keys Tab ctrl+a
Type "$hi"
Keys Tab ctrl+a
Type "$threshold"
Keys shift+Tab shift+Tab shift+Tab space  # Threshold -> Smooth
WaitForWindow "Caution"
Activate "$WINDOW"
Keys y
WaitForWindowGone "Caution"

Step "save the filtered spectrum and check what Smooth changed"
smoothed=$work/smoothed.txt
FileDialog s "Tessary - Save Modified Data" "$smoothed"
WaitForTitle "$MAIN" "$smoothed"
WaitForFile "$smoothed"
cmp -s "$spectrum" "$smoothed" && Fail "Smooth left the spectrum as it was"
# Bins in the band [low, hi) or its mirror [n-hi, n-low) whose magnitude,
# truncated, is below the threshold become 0; everything else stays.
report=$(awk -v low="$low" -v hi="$hi" -v th="$threshold" '
  FNR == NR { row[FNR] = $0; n = FNR; next }
  {
    r = FNR - 1
    split(row[FNR], a, " ")
    inband = (r >= low && r < hi) || (r >= n - hi && r < n - low)
    if (NF != length(a) || $1 != a[1]) { print "row " r " differs: " $0; bad = 1; next }
    for (s = 2; s <= NF; ++s) {
      m = a[s] < 0 ? -a[s] : a[s]
      want = (inband && int(m) < th) ? 0 : a[s]
      if ($s + 0 != want + 0) { print "row " r " series " s - 1 ": " $s ", expected " want; bad = 1 }
      if (want + 0 != a[s] + 0) ++zeroed
    }
  }
  END {
    if (FNR != n) print "row count " FNR ", expected " n
    if (zeroed == 0) print "no bin was in reach of the filter"
    if (bad || FNR != n || zeroed == 0) exit 1
  }' "$spectrum" "$smoothed") || Fail "Smooth with $low $hi $threshold changed the wrong bins: $(echo "$report" | head -5)"

Step "Alt+F6 from the main window to the Tools dialog and back"
Activate "$MAIN"
Keys alt+F6
WaitForActive "$TOOLS"
Keys alt+F6
WaitForActive "$MAIN"

Step "open a file whose name holds * and ?; Save proposes that name and Enter takes it"
odd="$work/d/w*v?.txt"
cp "$data" "$odd" || Fail "could not copy $data"
FileDialog o "Tessary - Open Data File" "$odd"
WaitForTitle "$MAIN" "$odd"
WaitForWindowGone "Tessary - Open Data File"
Activate "$MAIN"
Keys alt+f s
WaitForWindow "Tessary - Save Modified Data"
Activate "$WINDOW"
Keys Return
WaitForWindow "Warning: File Exists!"
Activate "$WINDOW"
Keys y
WaitForWindowGone "Warning: File Exists!"
"$TESSARY_PLOT" "$data" --save "$work/odd-batch.txt" -o "$work/odd-batch.png" \
  >"$work/plot.log" 2>&1 || { cat "$work/plot.log"; Fail "tessary-plot --save failed"; }
WaitForFile "$odd"
cmp -s "$odd" "$work/odd-batch.txt" || Fail "Save did not write the loaded data back to $odd"

Step "close the window through the window manager"
wmctrl -i -c "$MAIN" || Fail "wmctrl could not ask to close the window"
WaitForExit "the close request"
[ "$(Fingerprint "$saved")" = "$before" ] || Fail "$saved changed although the overwrite was declined"

Step "start again; F3 while the Tools dialog is active ends the program"
StartProgram
Activate "$TOOLS"
Keys F3
WaitForExit "F3 in the Tools dialog"

echo "end-to-end run passed"
