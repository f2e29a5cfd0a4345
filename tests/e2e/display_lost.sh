#!/bin/bash
# Kills the X server under the running program and expects a clean end: a
# non-zero exit status that is not a signal (no abort, no core dump) and
# exactly one line on standard error. Run it inside tests/e2e/with_xvfb.sh.
# Usage: display_lost.sh TESSARY
set -u
program=$1
[ -n "${XVFB_PID:-}" ] || { echo "display_lost.sh: run it inside with_xvfb.sh"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Leaks at an end forced by the display are the operating system's to
# reclaim; the leak report would only add lines.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$program" 2>"$tmp/stderr" &
pid=$!
win=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tessary$' | head -1)
[ -n "$win" ] || { echo "no Tessary window appeared"; kill -9 "$pid"; exit 1; }
kill -9 "$XVFB_PID"
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then echo "the program did not end without its display"; kill -9 "$pid"; exit 1; fi
wait "$pid"
status=$?
lines=$(grep -c '' "$tmp/stderr")
echo "exit status $status, standard error:"
sed 's/^/  /' "$tmp/stderr"
[ "$status" -ne 0 ] || { echo "FAIL: exit status 0"; exit 1; }
[ "$status" -lt 128 ] || { echo "FAIL: ended by a signal"; exit 1; }
[ "$lines" -eq 1 ] || { echo "FAIL: $lines lines on standard error, expected 1"; exit 1; }
