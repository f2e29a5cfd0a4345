# shellcheck shell=bash
# Helpers for driving the real program through X events, sourced by the
# end-to-end scripts. They expect DISPLAY to name a server with a window
# manager running (with_openbox.sh), and these variables from the caller:
#   E2E_ARTIFACTS  folder for the failure screenshot and the program's log
#   E2E_GRABBER    the tessary-screenshot tool (may be empty)
#   APP_PID        the program's process id, once started
#   E2E_WORK       the run's scratch folder, kept in ARTIFACTS on failure
#                  (may be empty)

# Every wait polls; this is the limit for one, in seconds. The sanitizer
# builds on a loaded machine can take several seconds for a dialog.
E2E_TIMEOUT=${E2E_TIMEOUT:-60}

# Prints the failure, saves a screenshot of the whole screen, shows the tail
# of the program's log and ends the run with status 1.
Fail() {
  echo "FAIL: $*"
  if [ -n "${E2E_GRABBER:-}" ] && [ -x "$E2E_GRABBER" ]; then
    local shot="$E2E_ARTIFACTS/failure.png"
    if "$E2E_GRABBER" "$shot" >/dev/null 2>&1; then
      echo "screenshot: $shot"
    else
      echo "screenshot: could not be taken"
    fi
  fi
  echo "windows on the display:"
  wmctrl -lp 2>/dev/null | sed 's/^/  /'
  if [ -n "${E2E_WORK:-}" ] && [ -d "$E2E_WORK" ]; then
    rm -rf "$E2E_ARTIFACTS/files"
    cp -r "$E2E_WORK" "$E2E_ARTIFACTS/files" && echo "the run's files: $E2E_ARTIFACTS/files"
  fi
  if [ -s "$E2E_ARTIFACTS/program.log" ]; then
    echo "program output ($E2E_ARTIFACTS/program.log), last lines:"
    tail -n 40 "$E2E_ARTIFACTS/program.log" | sed 's/^/  /'
  fi
  [ -n "${APP_PID:-}" ] && kill -9 "$APP_PID" 2>/dev/null
  exit 1
}

Step() {
  echo "--- $*"
}

# The program's managed windows as "ID<TAB>TITLE" lines, ids as wmctrl
# prints them (hexadecimal).
AppWindows() {
  wmctrl -lp 2>/dev/null | awk -v pid="$APP_PID" '
    $3 == pid {
      title = $0
      for (i = 1; i <= 4; ++i) sub(/^[^ ]+ +/, "", title)
      printf "%s\t%s\n", $1, title
    }'
}

# Id (decimal, as xdotool prints it) of the program's window titled exactly
# TITLE, or nothing.
WindowByTitle() {
  local id
  id=$(AppWindows | awk -F '\t' -v t="$1" '$2 == t { print $1; exit }')
  [ -n "$id" ] && printf '%d\n' "$id"
}

# Waits for a window of the program titled exactly TITLE and leaves its id
# in WINDOW.
WaitForWindow() {
  local title=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  WINDOW=""
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$APP_PID" 2>/dev/null || Fail "the program ended while waiting for the window \"$title\""
    WINDOW=$(WindowByTitle "$title")
    [ -n "$WINDOW" ] && return 0
    sleep 0.1
  done
  Fail "no window titled \"$title\" within ${E2E_TIMEOUT}s"
}

# Waits until no window of the program is titled TITLE.
WaitForWindowGone() {
  local title=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    [ -z "$(WindowByTitle "$title")" ] && return 0
    sleep 0.1
  done
  Fail "the window \"$title\" is still open after ${E2E_TIMEOUT}s"
}

# Waits until window ID is titled exactly TITLE.
WaitForTitle() {
  local id=$1 title=$2 now="" deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    now=$(xdotool getwindowname "$id" 2>/dev/null)
    [ "$now" = "$title" ] && return 0
    sleep 0.1
  done
  Fail "the window title is \"$now\", expected \"$title\""
}

# Asks the window manager to activate window ID and waits until it has the
# input focus, so that the keys that follow go to it.
Activate() {
  local id=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    xdotool windowactivate "$id" 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] && return 0
      sleep 0.1
    done
  done
  Fail "window $id ($(xdotool getwindowname "$id" 2>/dev/null)) did not get the focus"
}

# Waits until window ID is the active one, without asking for it.
WaitForActive() {
  local id=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] && return 0
    sleep 0.1
  done
  Fail "window $id ($(xdotool getwindowname "$id" 2>/dev/null)) did not become active; $(xdotool getactivewindow getwindowname 2>/dev/null) is"
}

# Waits up to E2E_TIMEOUT seconds for the program to end and checks that
# its exit status is 0.
WaitForExit() {
  local what=$1 status deadline=$((SECONDS + E2E_TIMEOUT))
  while kill -0 "$APP_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -0 "$APP_PID" 2>/dev/null && Fail "the program did not end within ${E2E_TIMEOUT}s of $what"
  wait "$APP_PID"
  status=$?
  APP_PID=""
  [ "$status" -eq 0 ] || Fail "the program ended with status $status after $what"
}

# Keys to the focused window, a short pause between them.
Keys() {
  xdotool key --delay 60 "$@"
}

# Text typed into the focused field.
Type() {
  xdotool type --delay 40 -- "$1"
}

# Runs a File menu item of the main window by its keys (Alt+F, then KEY),
# waits for the file dialog titled DIALOG, types PATH into its file-name
# field (which has the focus when the dialog opens) and presses Enter.
FileDialog() {
  local key=$1 dialog=$2 path=$3
  Activate "$MAIN"
  Keys alt+f "$key"
  WaitForWindow "$dialog"
  Activate "$WINDOW"
  Type "$path"
  Keys Return
}

# Waits until FILE exists and its size stays the same for half a second.
WaitForFile() {
  local file=$1 size="" last="-" deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    if [ -f "$file" ]; then
      size=$(stat -c %s "$file")
      [ "$size" = "$last" ] && return 0
      last=$size
    fi
    sleep 0.5
  done
  Fail "$file was not written within ${E2E_TIMEOUT}s"
}

# Content hash and modification time (to the nanosecond) of FILE.
Fingerprint() {
  echo "$(sha256sum <"$1") $(stat -c '%i %y' "$1")"
}

# The start every flow shares, once TESSARY, TESSARY_PLOT, E2E_GRABBER and
# E2E_ARTIFACTS are set: a clean artifacts folder and a fresh scratch folder
# $work (E2E_WORK) under /tmp, named tessary-NAME (the paths are typed into
# dialogs, so they stay short and plain), removed at exit with the program
# if it still runs.
E2eBegin() {
  mkdir -p "$E2E_ARTIFACTS" || exit 1
  rm -rf "$E2E_ARTIFACTS/failure.png" "$E2E_ARTIFACTS/program.log" "$E2E_ARTIFACTS/files"
  work=$(mktemp -d "/tmp/tessary-$1.XXXXXX") || exit 1
  E2E_WORK=$work
  trap 'rm -rf "$work"; [ -n "${APP_PID:-}" ] && kill -9 "$APP_PID" 2>/dev/null' EXIT
}
