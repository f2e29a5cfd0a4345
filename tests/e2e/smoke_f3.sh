#!/bin/bash
# Starts the real program, waits for its window, focuses it, presses F3 and
# expects exit status 0. Run it inside with_xvfb.sh.
set -u
program=$1
# Limit for each wait, in seconds: generous, for sanitizer builds on a
# loaded machine.
timeout=${SMOKE_TIMEOUT:-120}
"$program" &
pid=$!

# Both windows are up once the Tools dialog is visible; the main window is
# shown before it.
main=""
deadline=$((SECONDS + timeout))
until [ -n "$main" ] && [ -n "$(xdotool search --onlyvisible --name '^Tools$' 2>/dev/null)" ]; do
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "Tessary ended with status $? before its windows appeared"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "no Tessary windows within ${timeout}s"; kill -9 "$pid"; exit 1; }
  sleep 0.1
  [ -n "$main" ] || main=$(xdotool search --onlyvisible --name '^Tessary$' 2>/dev/null | head -1)
done

# The key goes to the window with the input focus, so that window must be
# ours before the key is pressed.
focus_deadline=$((SECONDS + timeout))
until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]; do
  [ $SECONDS -lt $focus_deadline ] || { echo "the Tessary window did not get the focus"; kill -9 "$pid"; exit 1; }
  xdotool windowfocus "$main" 2>/dev/null
  sleep 0.1
done
xdotool key F3

deadline=$((SECONDS + timeout))
while kill -0 "$pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || { echo "Tessary did not end within ${timeout}s of F3"; kill -9 "$pid"; exit 1; }
  sleep 0.1
done
wait "$pid"
status=$?
echo "exit status $status"
exit "$status"
