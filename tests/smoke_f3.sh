#!/bin/bash
# Starts the real program, waits for its window, focuses it, presses F3 and
# expects exit status 0.
set -u
program=$1
# The real window on the X server, whatever the caller set.
export QT_QPA_PLATFORM=xcb
"$program" &
pid=$!
win=""
for _ in $(seq 1 600); do
  win=$(xdotool search --onlyvisible --name '^Tessary$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  echo "no Tessary window appeared"; kill "$pid" 2>/dev/null; exit 1
fi
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key --window "$win" F3 2>/dev/null; xdotool key F3
for _ in $(seq 1 200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; status=$?
    echo "exit status $status"; exit "$status"
  fi
  sleep 0.1
done
echo "Tessary did not end after F3"; kill -9 "$pid"; exit 1
