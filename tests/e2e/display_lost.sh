#!/bin/bash
# Starts the program on a private X server, kills the server under it and
# expects a clean end: a non-zero exit status that is not a signal (no
# abort, no core dump) and exactly one line on standard error.
# Usage: display_lost.sh TESSARY
set -u
program=$1
tmp=$(mktemp -d)
trap 'kill -9 "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 1 1200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$tmp/display")" QT_QPA_PLATFORM=xcb
# Leaks at an end forced by the display are the operating system's to
# reclaim; the leak report would only add lines.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$program" 2>"$tmp/stderr" &
pid=$!
win=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tessary$' | head -1)
[ -n "$win" ] || { echo "no Tessary window appeared"; kill -9 "$pid"; exit 1; }
kill -9 "$xvfb"
wait "$xvfb" 2>/dev/null
for _ in $(seq 1 1200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then echo "the program did not end without its display"; kill -9 "$pid"; exit 1; fi
wait "$pid"
status=$?
lines=$(grep -c '' "$tmp/stderr")
echo "exit status $status, standard error:"
sed 's/^/  /' "$tmp/stderr"
[ "$status" -ne 0 ] || { echo "FAIL: exit status 0"; exit 1; }
[ "$status" -lt 128 ] || { echo "FAIL: ended by a signal"; exit 1; }
[ "$lines" -eq 1 ] || { echo "FAIL: $lines lines on standard error, expected 1"; exit 1; }
