#!/bin/bash
# With no window manager: starts the program, resizes its window 20 times in
# quick succession, sends it WM_DELETE_WINDOW as a close button would, and
# expects exit status 0 within LIMIT_MS. Repeats RUNS times.
# Usage: close_after_resizes.sh TESSARY X_CLOSE RUNS LIMIT_MS
set -u
program=$1 closer=$2 runs=$3 limit_ms=$4
export QT_QPA_PLATFORM=xcb
log=$(mktemp)
trap 'rm -f "$log"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

for run in $(seq 1 "$runs"); do
  "$program" >"$log" 2>&1 &
  pid=$!
  win=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tessary$' | head -1)
  if [ -z "$win" ]; then
    echo "run $run: no Tessary window appeared"; cat "$log"; kill -9 "$pid" 2>/dev/null; exit 1
  fi
  for i in $(seq 1 20); do xdotool windowsize "$win" $((400 + i * 17)) $((300 + i * 11)); done
  start=$(now_ms)
  "$closer" "$win" || { echo "run $run: could not send the close"; kill -9 "$pid"; exit 1; }
  # Polls for the end of the process; the deadline is generous so that a
  # slow end is measured and reported rather than cut off.
  while kill -0 "$pid" 2>/dev/null && [ $(( $(now_ms) - start )) -lt $((limit_ms * 10)) ]; do sleep 0.005; done
  took=$(( $(now_ms) - start ))
  if kill -0 "$pid" 2>/dev/null; then
    echo "run $run: still running ${took} ms after the close"; kill -9 "$pid"; wait "$pid" 2>/dev/null; exit 1
  fi
  wait "$pid"; status=$?
  if [ "$status" -ne 0 ]; then echo "run $run: exit status $status"; cat "$log"; exit 1; fi
  if [ "$took" -gt "$limit_ms" ]; then echo "run $run: ended after ${took} ms (limit ${limit_ms} ms)"; exit 1; fi
  echo "run $run: exit 0 after ${took} ms"
done
