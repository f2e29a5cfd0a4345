#!/bin/bash
# The program as a desktop citizen, driven through X events only: started
# with a data file on the command line, Ctrl+S saves it (compared with
# tessary-plot), F5 reloads it after it changed on disk, Ctrl+E exports the
# picture (equal to tessary-plot's at the client's size, and to what the
# window shows), File > Watch File follows a file that grows line by line
# and a read that fails, Recent Files survives a restart, a file dragged
# onto the window loads, and Ctrl+Q ends the program.
#
#   desktop_flow.sh TESSARY TESSARY_PLOT GRABBER X_DROP ARTIFACTS
#
# Needs DISPLAY with a window manager (run it under with_xvfb.sh and
# with_openbox.sh, which also give it its own configuration folder).
set -u
[ $# -eq 5 ] || { echo "usage: desktop_flow.sh TESSARY TESSARY_PLOT GRABBER X_DROP ARTIFACTS"; exit 2; }
TESSARY=$1
TESSARY_PLOT=$2
E2E_GRABBER=$3
X_DROP=$4
E2E_ARTIFACTS=$5
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

E2eBegin desk
mkdir "$work/d" && cp "$here/two_waves.txt" "$work/d/" || exit 1
data=$work/d/two_waves.txt

# Starts the program with ARGS in the data's folder and waits for the main
# window titled TITLE and the Tools dialog, which moves off the client so
# that a grab shows the plot alone.
StartWith() {
  local title=$1
  shift
  (cd "$work/d" && exec "$TESSARY" "$@") >"$E2E_ARTIFACTS/program.log" 2>&1 &
  APP_PID=$!
  WaitForWindow "$title"
  MAIN=$WINDOW
  WaitForWindow "Tools"
  TOOLS=$WINDOW
  xdotool windowmove "$TOOLS" 1100 0
}

# Runs the file dialog that KEYS open, titled DIALOG, and takes PATH in it.
DialogByKeys() {
  local keys=$1 dialog=$2 path=$3
  Activate "$MAIN"
  Keys "$keys"
  WaitForWindow "$dialog"
  Activate "$WINDOW"
  Type "$path"
  Keys Return
  WaitForWindowGone "$dialog"
}

# The width and height of a PNG file, from its header.
PngSize() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
                                                  $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# Exports the picture with Ctrl+E to PNG and checks it against tessary-plot
# for DATAFILE at the same size; leaves the size in SIZE.
ExportMatches() {
  local datafile=$1 out=$2
  DialogByKeys ctrl+e "Export Picture" "$out"
  WaitForFile "$out"
  SIZE=$(PngSize "$out")
  "$TESSARY_PLOT" "$datafile" --size "$SIZE" -o "$work/plot.png" >"$work/plot.log" 2>&1 ||
    { cat "$work/plot.log"; Fail "tessary-plot --size $SIZE failed"; }
  cmp -s "$out" "$work/plot.png" || Fail "the exported $out differs from tessary-plot's picture at $SIZE"
}

# Waits until the window shows exactly REF.png; leaves the milliseconds it
# took in TOOK.
WaitForPicture() {
  local ref=$1 start deadline=$((SECONDS + E2E_TIMEOUT))
  start=$(date +%s%N)
  while [ $SECONDS -lt $deadline ]; do
    if "$E2E_GRABBER" --compare "$ref" "$MAIN" >"$work/diff" 2>&1; then
      TOOK=$((($(date +%s%N) - start) / 1000000))
      return 0
    fi
    sleep 0.02
  done
  Fail "the window does not show $ref: $(cat "$work/diff")"
}

Step "start with $data on the command line"
StartWith "$data" two_waves.txt

Step "Ctrl+S saves the loaded data; compare with tessary-plot --save"
saved=$work/saved.txt
DialogByKeys ctrl+s "Tessary - Save Modified Data" "$saved"
WaitForTitle "$MAIN" "$saved"
WaitForFile "$saved"
"$TESSARY_PLOT" "$data" --save "$work/batch.txt" -o "$work/batch.png" >"$work/plot.log" 2>&1 ||
  { cat "$work/plot.log"; Fail "tessary-plot --save failed"; }
cmp "$saved" "$work/batch.txt" || Fail "the window's save differs from tessary-plot --save"

Step "the file changes on disk; F5 loads it again"
awk 'NR > 1 { print $1, -$2, $3 }' "$here/two_waves.txt" >"$data"
Activate "$MAIN"
Keys F5
WaitForTitle "$MAIN" "$data"

Step "Ctrl+E exports the picture: tessary-plot's at the client's size, and what the window shows"
ExportMatches "$data" "$work/export.png"
WaitForPicture "$work/export.png"
echo "the export is ${SIZE}, equal to tessary-plot's picture and to the window"

Step "Export Picture as SVG"
DialogByKeys ctrl+e "Export Picture" "$work/export.svg"
WaitForFile "$work/export.svg"
"$TESSARY_PLOT" "$data" --size "$SIZE" -o "$work/plot.svg" >/dev/null 2>&1 || Fail "tessary-plot -o svg failed"
cmp -s "$work/export.svg" "$work/plot.svg" || Fail "the exported SVG differs from tessary-plot's"

Step "File > Watch File; a read that fails shows no box, only the title, until a good read"
Activate "$MAIN"
Keys alt+f w
# The keys may still be on their way: the failed read shows that the watch is on.
awk 'NR > 1 { print $1, -$2, $3 }' "$here/two_waves.txt" | head -40 >"$work/grown.src"
failed="$data (not reloaded: line 1: more than 10 values on one line (x and at most nine series))"
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(xdotool getwindowname "$MAIN" 2>/dev/null)" = "$failed" ]; do
  [ $SECONDS -lt $deadline ] || Fail "the title never showed the failed read while watching"
  echo "1 2 3 4 5 6 7 8 9 10 11" >"$data"
  sleep 0.3
done
[ -z "$(WindowByTitle Error)" ] || Fail "a failed reload while watching showed a box"
cp "$work/grown.src" "$data.new" && mv "$data.new" "$data"  # replaced by a rename, as editors save
WaitForTitle "$MAIN" "$data"
"$TESSARY_PLOT" "$data" --size "$SIZE" -o "$work/renamed.png" >/dev/null 2>&1 || Fail "tessary-plot failed"
WaitForPicture "$work/renamed.png"

Step "the watched file grows line by line and the picture follows"
head -5 "$work/grown.src" >"$data"
for line in $(seq 6 40); do
  sed -n "${line}p" "$work/grown.src" >>"$data"
  sleep 0.03
done
"$TESSARY_PLOT" "$data" --size "$SIZE" -o "$work/grown.png" >/dev/null 2>&1 || Fail "tessary-plot failed"
WaitForPicture "$work/grown.png"
echo "the window showed the grown file ${TOOK} ms after its last line was written (grabs included)"

Step "Ctrl+Q ends the program"
Activate "$MAIN"
Keys ctrl+q
WaitForExit "Ctrl+Q"

Step "Recent Files lists the file in the next run; Alt+F F 1 loads it"
StartWith "Tessary"
Activate "$MAIN"
Keys alt+f f 1
WaitForTitle "$MAIN" "$data"

Step "drag a file from elsewhere onto the window: it loads; a web address is refused with a box"
dropped=$work/dropped.txt
cp "$work/batch.txt" "$dropped"
"$X_DROP" "$MAIN" "file://$dropped" || Fail "the window did not take the drop of $dropped"
WaitForTitle "$MAIN" "$dropped"
"$X_DROP" "$TOOLS" "https://example.org/data.txt" || Fail "the Tools dialog did not take the drop"
WaitForWindow "Error"
Activate "$WINDOW"
Keys Return
WaitForWindowGone "Error"
WaitForTitle "$MAIN" "$dropped"
Activate "$TOOLS"
Keys ctrl+q
WaitForExit "Ctrl+Q from the Tools dialog"

echo "desktop run passed"
