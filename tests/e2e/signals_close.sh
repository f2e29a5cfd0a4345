#!/bin/bash
# SIGINT, SIGTERM and SIGHUP close the window as File > Exit does: status
# 0, also while a file dialog is open, and no temporary file left beside
# the recent-files list. Run it inside with_xvfb.sh.
# Usage: signals_close.sh TESSARY
set -u
set -m  # background jobs keep SIGINT
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config
printf '1 1\n2 4\n' > "$tmp/data.txt"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# signal, then whether the Open dialog is up when it comes
for case in INT:plain TERM:plain HUP:plain TERM:dialog INT:dialog; do
  sig=${case%:*} how=${case#*:}
  "$program" "$tmp/data.txt" &
  pid=$!
  win=$(timeout 120 xdotool search --sync --onlyvisible --name "^$tmp/data.txt\$" | head -1)
  [ -n "$win" ] || { fail "SIG$sig $how: no window showing the file"; kill -9 "$pid"; continue; }
  if [ "$how" = dialog ]; then
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; do xdotool windowfocus "$win" 2>/dev/null; sleep 0.1; done
    xdotool key ctrl+o
    timeout 60 xdotool search --sync --onlyvisible --name 'Open Data File' >/dev/null ||
      fail "SIG$sig $how: the Open dialog appeared"
  fi
  kill -"$sig" "$pid"
  deadline=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then fail "SIG$sig $how: the window did not close"; kill -9 "$pid"; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "SIG$sig $how: status $status, wanted 0 as File > Exit"
done
ls -A "$tmp" "$tmp/config/tessary" 2>/dev/null | grep -q tessary-save && fail "a temporary file is left"
[ "$failures" -eq 0 ] && echo "every signal closed the window as File > Exit"
exit $((failures > 0))
