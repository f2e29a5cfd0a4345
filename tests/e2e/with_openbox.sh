#!/bin/bash
# Runs a command with a small window manager (openbox) on the display in
# DISPLAY, as a desktop would have one: it frames the windows, moves the focus
# on request and turns a close request into the window's close message. Run it
# inside tests/e2e/with_xvfb.sh.
set -u
[ -n "${DISPLAY:-}" ] || { echo "with_openbox.sh: no DISPLAY"; exit 1; }
log=$(mktemp)
# No session, no autostart: only the window manager with its stock settings.
openbox --sm-disable >"$log" 2>&1 &
wm=$!
ready=0
deadline=$((SECONDS + ${OPENBOX_TIMEOUT:-120}))
while [ $SECONDS -lt $deadline ]; do
  if wmctrl -m >/dev/null 2>&1; then ready=1; break; fi
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "openbox did not start:"; cat "$log"; kill "$wm" 2>/dev/null; rm -f "$log"; exit 1
fi
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$log"
exit $status
