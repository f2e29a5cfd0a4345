#!/bin/bash
# Runs a command in a private X session: an Xvfb server whose display number
# the server picks itself (no race with other servers), with its own access
# cookie and its own runtime, configuration and cache folders, so that runs
# side by side share nothing. Stops the server afterwards. XVFB_SCREEN sets
# the screen (default 1280x1024x24).
set -u
# Seconds the server may take to come up on a loaded machine.
XVFB_TIMEOUT=${XVFB_TIMEOUT:-120}
tmp=$(mktemp -d)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server reads its cookie from this file; the clients find it there
# once the entry for the chosen display is added below.
export XAUTHORITY=$tmp/Xauthority
cookie=$(mcookie)
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie" || exit 1
# -noreset: without it the server resets whenever its last client
# disconnects, and a client connecting during the reset (the program starting
# while a polling xdotool ends) is refused.
: >"$tmp/display"
Xvfb -displayfd 5 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -auth "$XAUTHORITY" \
  5>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
# The server writes the number and then a newline; the line is complete once
# the newline is there.
deadline=$((SECONDS + XVFB_TIMEOUT))
until [ "$(tail -c 1 "$tmp/display" | od -An -c | tr -d ' ')" = '\n' ]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended while starting:"; cat "$tmp/xvfb.log"; exit 1; }
  [ $SECONDS -lt $deadline ] || { echo "Xvfb did not start within ${XVFB_TIMEOUT}s:"; cat "$tmp/xvfb.log"; exit 1; }
  sleep 0.05
done
number=$(head -1 "$tmp/display")
case $number in
  '' | *[!0-9]*) echo "Xvfb reported the display \"$number\""; cat "$tmp/xvfb.log"; exit 1 ;;
esac
export DISPLAY=:$number
# For a test that stops the server under the program.
export XVFB_PID=$xvfb
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" || exit 1

# The toolkit talks to this server and keeps its files in the session's
# folders, whatever the caller's environment holds.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
mkdir -m 700 "$tmp/runtime" "$tmp/config" "$tmp/cache" "$tmp/data" || exit 1
export XDG_RUNTIME_DIR=$tmp/runtime XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache \
  XDG_DATA_HOME=$tmp/data

"$@"
