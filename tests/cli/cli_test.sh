#!/bin/bash
# The command lines of tessary and tessary-plot: --help and --version answer
# on standard output with status 0; an unknown option, a second file name
# (for tessary-plot: several files without {} in -o) or an empty one gives
# the usage on standard error and status 2. None of them
# may open a window: the window program gets a platform that does not exist,
# so a start would fail instead of waiting.
#   cli_test.sh TESSARY TESSARY_PLOT VERSION
set -u
tessary=$1 plot=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export QT_QPA_PLATFORM=no-such-platform
unset DISPLAY WAYLAND_DISPLAY

# run status description program args...: the status, and what went where.
run() {
  local want=$1 what=$2; shift 2
  "$@" </dev/null >"$tmp/out" 2>"$tmp/err"
  local got=$?
  [ "$got" -eq "$want" ] || { fail "$what: status $got, wanted $want"; sed 's/^/  /' "$tmp/err"; return 1; }
}
# usage_on out|err description: the usage went there, and nothing to the other.
usage_on() {
  local other=out
  [ "$1" = out ] && other=err
  grep -q '^usage: ' "$tmp/$1" || fail "$2: no usage on std$1"
  [ -s "$tmp/$other" ] && fail "$2: wrote to std$other: $(head -1 "$tmp/$other")"
  return 0
}

for prog in "$tessary" "$plot"; do
  name=$(basename "$prog")
  for help in --help -h; do
    run 0 "$name $help" "$prog" $help && usage_on out "$name $help"
  done
  run 0 "$name --version" "$prog" --version &&
    { [ "$(cat "$tmp/out")" = "$name $version" ] || fail "$name --version printed '$(cat "$tmp/out")', not '$name $version'"; }
  [ -s "$tmp/err" ] && fail "$name --version wrote to standard error"

  # Wrong command lines, a wrong option beside --help included.
  while IFS='|' read -r what args; do
    eval "set -- $args"
    run 2 "$name: $what" "$prog" "$@" && usage_on err "$name: $what"
  done <<'CASES'
an unknown option|--frobnicate
an unknown short option|-x
an unknown option beside --help|--help --frobnicate
an unknown option before --version|--frobnicate --version
CASES
  # The window shows one file; tessary-plot draws several, each to its own
  # output, so there the pattern is what a second name needs.
  if [ "$prog" = "$tessary" ]; then
    wrong=$'a second file name|a.txt b.txt\na second file name after --help|--help a.txt b.txt'
  else
    wrong=$'a second file name with an output of one name|a.txt b.txt -o one.png'
  fi
  while IFS='|' read -r what args; do
    eval "set -- $args"
    run 2 "$name: $what" "$prog" "$@" && usage_on err "$name: $what"
  done <<<"$wrong"

  # A failed write of the text is an error, not a silent success.
  if [ -w /dev/full ]; then
    "$prog" --version >/dev/full 2>"$tmp/err"
    [ $? -eq 1 ] || fail "$name --version into a full device: status not 1"
    grep -q "standard output" "$tmp/err" || fail "$name --version into a full device: no reason given"
  fi
done

# The window program's own usage names its file argument and what it does.
run 0 "tessary --help" "$tessary" --help
grep -q '^usage: tessary \[FILE\]' "$tmp/out" || fail "tessary's usage does not begin with 'tessary [FILE]'"
grep -q 'File > Open Data File' "$tmp/out" || fail "tessary's usage does not say what FILE does"
# "--" ends the options, so a name after it is a file; two are still too many.
run 2 "tessary -- -a.txt -b.txt" "$tessary" -- -a.txt -b.txt && grep -q 'only one data file: -b.txt' "$tmp/err" ||
  fail "after --, names starting with - are file names"
run 2 "tessary with an empty file name" "$tessary" "" && grep -q 'empty file name' "$tmp/err" ||
  fail "an empty file name is named as the problem"

# Without a display the window program says so in one line and ends with
# status 1, not with the toolkit's abort: a display name no server holds,
# no DISPLAY at all, and a platform that does not exist.
n=4711
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
while IFS='|' read -r what platform display want; do
  env -u DISPLAY ${platform:+QT_QPA_PLATFORM=$platform} ${display:+DISPLAY=$display} "$tessary" \
    </dev/null >"$tmp/out" 2>"$tmp/err"
  got=$?
  [ "$got" -eq 1 ] || fail "$what: status $got, wanted 1"
  [ "$(cat "$tmp/err")" = "tessary: cannot open display $want" ] ||
    { fail "$what: standard error is not the one line wanted"; sed 's/^/  /' "$tmp/err"; }
  [ -s "$tmp/out" ] && fail "$what: wrote to standard output"
done <<CASES
a display no server holds|xcb|:$n|:$n
no DISPLAY|xcb||(DISPLAY is not set)
a platform that does not exist|no-such-platform||(platform no-such-platform)
CASES

[ $failures -eq 0 ] && echo "both command lines behave"
exit $((failures > 0))
