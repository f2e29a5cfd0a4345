#!/bin/bash
# The window on a file of `rows` rows of x and one series (10^8 by default,
# 2.1 GB), under its own Xvfb and openbox:
#  1. `tessary FILE`: the time to the settled first picture of the file and
#     the peak resident memory (tests/e2e/x_first_picture), the peak of the
#     anonymous memory sampled every 50 ms, both against the budget of 1.3
#     times the doubles held and the drawing index; a screenshot of the
#     window while it loads (its status bar shows the progress).
#  2. A small file loaded, FILE dropped on the window to time its load, then
#     the small file again, FILE dropped and Esc pressed at a tenth, 45 and 80 hundredths
#     of that time: the
#     client's picture must be the small file's again (grabbed before and
#     after, compared byte for byte), the title unchanged, and the memory
#     given back.
# The file is made in FOLDER (/tmp unless told) and removed at the end;
# HUGE_FILE names an existing one instead, kept. HUGE_SHOTS keeps the
# screenshots in that folder (esc_at_* right after each Esc); HUGE_ESC="10 45 80" sets when Esc is pressed,
# in hundredths of the load's time.
# Usage: bench/window_huge.sh path/to/tessary path/to/build/tests/e2e [rows] [FOLDER]
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?path to tessary}")
meters=$(realpath "${2:?path to the built tests/e2e folder (x_first_picture, x_drop, tessary-screenshot)}")
rows=${3:-100000000}
folder=${4:-/tmp}
if [ -z "${DISPLAY_FOR_HUGE:-}" ]; then
  DISPLAY_FOR_HUGE=1 XVFB_SCREEN=1400x1000x24 exec bash "$here/../tests/e2e/with_xvfb.sh" \
    bash "$here/../tests/e2e/with_openbox.sh" bash "$0" "$program" "$meters" "$rows" "$folder"
fi
tmp=$(mktemp -d)
shots=${HUGE_SHOTS:-$tmp}
mkdir -p "$shots"
pid="" sampler="" made=""
cleanup() {
  [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "$made" ] && rm -f "$made"
  rm -rf "$tmp"
}
trap cleanup EXIT
data=${HUGE_FILE:-}
if [ -z "$data" ]; then
  data=$folder/huge_recording_$$.txt
  need=$((rows * 22 / 1000000 + 1000))
  free=$(df -Pm "$folder" | awk 'NR == 2 { print $4 }')
  [ "$free" -gt "$need" ] || { echo "$folder has $free MB free, the file needs about $need MB"; exit 1; }
  made=$data
  awk -v n="$rows" 'BEGIN { srand(5); for (i = 0; i < n; i++)
    printf "%.5f %.6f\n", i / 1000, sin(i / 5000) + 0.1 * rand() }' >"$data"
fi
cat "$data" >/dev/null  # in the page cache, as a file just written or read is
echo "$rows rows of x and one series, $(($(stat -c %s "$data") / 1000000)) MB; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Samples the memory of process $1 every 50 ms: ms, VmRSS, RssAnon, RssFile, VmHWM (kB).
sample() {
  local start=$(($(date +%s%N) / 1000000))
  while [ -r "/proc/$1/status" ]; do
    awk -v t=$(($(date +%s%N) / 1000000 - start)) '/^(VmRSS|RssAnon|RssFile|VmHWM):/ { v[$1] = $2 }
      END { print t, v["VmRSS:"], v["RssAnon:"], v["RssFile:"], v["VmHWM:"] }' "/proc/$1/status" 2>/dev/null
    sleep 0.05
  done
}
# The client's picture: the window less its menu bar and status bar.
grab_client() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  "$meters/tessary-screenshot" "$2" "$1" 0 30 "$WIDTH" $((HEIGHT - 60)) >/dev/null 2>&1
}
doubles=$((rows * 16))
index=$((rows / 64 * 40 * 2 * 65 / 64))
budget=$(((doubles + index) * 13 / 10))
echo "doubles held $((doubles / 1000000)) MB, drawing index about $((index / 1000000)) MB, budget $((budget / 1000000)) MB"

echo "--- 1. tessary FILE: first picture, peak memory"
"$meters/x_first_picture" 8000 600000 "$program" "$data" >"$tmp/first" 2>"$tmp/log" &
first=$!
for _ in $(seq 100); do
  pid=$(pgrep -P "$first" | head -1)
  [ -n "$pid" ] && break
  sleep 0.05
done
sample "$pid" >"$tmp/memory" &
sampler=$!
sleep 2
"$meters/tessary-screenshot" "$shots/loading.png" >/dev/null 2>&1 && echo "screenshot while loading: $shots/loading.png"
wait "$first" || { cat "$tmp/first" "$tmp/log"; exit 1; }
cat "$tmp/first"
kill "$sampler" 2>/dev/null
wait "$sampler" 2>/dev/null
sampler=""
cp "$tmp/memory" "$shots/memory.txt"
awk -v budget="$budget" -v doubles="$doubles" '
  { if ($2 > rss) rss = $2; if ($3 > anon) anon = $3; if ($4 > file) file = $4; hwm = $5 }
  END { printf "peak VmRSS %d MB (VmHWM %d MB), peak RssAnon %d MB, peak RssFile %d MB (50 ms samples)\n",
          rss / 1000, hwm / 1000, anon / 1000, file / 1000
        printf "VmHWM / budget %.2f, RssAnon / budget %.2f; VmHWM / doubles %.2f\n",
          hwm * 1000 / budget, anon * 1000 / budget, hwm * 1000 / doubles }' "$tmp/memory"
took=$(sed -n 's/.* \([0-9]*\) ms after the start.*/\1/p' "$tmp/first")
kill "$pid" 2>/dev/null
wait 2>/dev/null
pid=""
sleep 1

echo "--- 2. Esc while FILE loads over a small file"
small=$tmp/small_sine.txt
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "%g %g\n", i / 100, sin(i / 100) }' >"$small"
"$program" "$small" >"$tmp/log2" 2>&1 &
pid=$!
win=$(timeout 120 xdotool search --sync --onlyvisible --name 'small_sine\.txt$' | head -1)
tools=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tools$' | head -1)
[ -n "$win" ] && [ -n "$tools" ] || { echo "no Tessary windows appeared"; cat "$tmp/log2"; exit 1; }
xdotool windowmove "$tools" 1000 600
xdotool windowsize --sync "$win" 900 600
sleep 1
grab_client "$win" "$tmp/before.png"
rss() { awk '/^VmRSS:/ { print int($2 / 1000) }' "/proc/$pid/status"; }
echo "small file loaded: VmRSS $(rss) MB"
# The load's own time: from the drop until the title names the file.
start=$(date +%s%N)
"$meters/x_drop" "$win" "file://$data" || { echo "the window did not take the drop"; exit 1; }
timeout 600 bash -c "until [ \"\$(xdotool getwindowname $win)\" = '$data' ]; do sleep 0.02; done"
took=$((($(date +%s%N) - start) / 1000000))
echo "dropped and loaded in $took ms: VmRSS $(rss) MB"
for fraction in ${HUGE_ESC:-10 45 80}; do
  if [ "$(xdotool getwindowname "$win")" != "$small" ]; then  # the last Esc came after the load
    "$meters/x_drop" "$win" "file://$small" >/dev/null
    timeout 60 bash -c "until [ \"\$(xdotool getwindowname $win)\" = '$small' ]; do sleep 0.1; done"
    sleep 2
  fi
  xdotool windowactivate --sync "$win"
  dropped=$(date +%s%N)
  "$meters/x_drop" "$win" "file://$data" || { echo "the window did not take the drop"; exit 1; }
  xdotool windowactivate --sync "$win"
  # Esc at the fraction of the load's time after the drop, what the steps
  # since the drop took counted in.
  sleep "$(awk -v t="$took" -v f="$fraction" -v spent=$((($(date +%s%N) - dropped) / 1000000)) \
    'BEGIN { s = (t * f / 100 - spent) / 1000; printf "%.3f", (s > 0 ? s : 0) }')"
  during=$(rss)
  xdotool key Escape
  "$meters/tessary-screenshot" "$shots/esc_at_$fraction.png" >/dev/null 2>&1
  sleep 1.5
  grab_client "$win" "$tmp/after.png"
  title=$(xdotool getwindowname "$win")
  "$meters/tessary-screenshot" "$shots/cancelled_$fraction.png" >/dev/null 2>&1
  same=differs
  cmp -s "$tmp/before.png" "$tmp/after.png" && same=same
  echo "Esc at ${fraction}% of ${took} ms: VmRSS ${during} MB before Esc, $(rss) MB 1.5 s after; picture $same as the small file's; title \"$title\""
done
echo "screenshots: $shots (loading.png, esc_at_*.png right after each Esc, cancelled_*.png 1.5 s after; memory.txt of step 1)"
