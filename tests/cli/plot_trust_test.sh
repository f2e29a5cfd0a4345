#!/bin/bash
# tessary-plot against hostile command lines and signals: an output never
# replaces a data file, the signals leave no temporary file, "--" ends the
# options and values are reported as typed. Each table row is one case.
set -u
set -m  # background jobs keep SIGINT: a shell without job control ignores it for them
plot=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$tmp" || exit 1

run() {  # expected-status description command...
  local want=$1 what=$2; shift 2
  "$@" >log.out 2>log.err
  local got=$?
  [ "$got" -eq "$want" ] || { fail "$what: status $got, wanted $want"; cat log.err; return 1; }
}

mkdir in out
printf '0 0\n1 1\n2 4\n3 9\n' > in/a.txt
printf '0 5\n1 4\n2 3\n' > in/ab.txt
cp in/a.txt v.svg
ln -s a.txt in/link.svg
ln in/a.txt in/hard.png
ln -s a.txt in/alias.txt
sums() { md5sum in/a.txt in/ab.txt v.svg; }
before=$(sums)

# --- An output that would replace a data file is a wrong command line ---
while IFS='|' read -r what args; do
  [ -z "$what" ] && continue
  eval "set -- $args"
  run 2 "$what" "$plot" "$@" && grep -q "would replace the data file" log.err ||
    fail "$what: names the clash: $(cat log.err)"
done <<'CASES'
--save of one file names the next one|in/a.txt in/ab.txt --deriv --save 'in/{}b.txt' -o 'out/{}.png'
the picture is the data file|v.svg -o v.svg
the picture is a link to the data file|in/a.txt -o in/link.svg
the picture is a hard link to the data file|in/a.txt -o in/hard.png
--save names the data file another way|in/a.txt --save ./in/../in/a.txt -o out/x.png
the data file is a link to --save|in/alias.txt --save in/a.txt -o out/x.png
the picture is a later data file|in/ab.txt v.svg -o '{}.svg'
CASES
[ "$(sums)" = "$before" ] || fail "the data files are unchanged"
[ -z "$(ls out)" ] || fail "nothing was written: $(ls out)"
ls -A in . | grep -q tessary-save && fail "no temporary file is left"

# The cases that held already, kept cheap: outputs beside the inputs.
run 0 "--save beside the data file" "$plot" in/a.txt --save 'in/a-saved.txt' -o out/a.png
run 0 "several files, names of their own" "$plot" in/a.txt in/ab.txt --save 'out/{}.txt' -o 'out/{}.png'
[ -s out/ab.txt ] && [ -s out/ab.png ] || fail "each file writes its own outputs"

# --- "--", values as typed, a file name that starts with "--" ---
cp in/a.txt ./-data.txt
run 2 "an option-like file name needs --" "$plot" -data.txt -o out/dash.png
run 0 "-- ends the options" "$plot" -o out/dash.png -- -data.txt
[ -s out/dash.png ] || fail "-- loads -data.txt"
run 0 "-o takes --x.png" "$plot" in/a.txt -o --x.png
[ -s ./--x.png ] || fail "-o --x.png writes --x.png"
run 2 "-o before another option" "$plot" in/a.txt -o --deriv
grep -q -- "-o needs a file name" log.err || fail "-o --deriv is a missing name: $(cat log.err)"
run 1 "--view as typed" "$plot" in/a.txt --view 1 1.0000000000001 0 1 -o out/narrow.png
grep -q -- "--view 1 1.0000000000001 0 1 is too narrow" log.err || fail "--view is reported as typed: $(cat log.err)"

# --- A file that cannot be loaded: the window's message, with its cause ---
: > empty.txt
mkdir -p folder.txt
mkfifo fifo.txt
long=$tmp/$(printf 'a%.0s' $(seq 266))
while IFS='|' read -r what file text; do
  [ -z "$what" ] && continue
  eval "file=$file"
  run 1 "$what" "$plot" "$file" -o out/cause.png &&
    grep -qxF "tessary-plot: Error: $text" log.err || fail "$what: $(cat log.err)"
done <<'CASES'
missing|missing.txt|Unable to open selected file. The file does not exist.
empty|empty.txt|Unable to allocate memory to display selected file. The file is empty.
a folder|folder.txt|Unable to open selected file. The path names a folder, not a file.
a FIFO|fifo.txt|Unable to open selected file. The path names a FIFO, not a regular file.
a device|/dev/null|Unable to open selected file. The path names a device, not a regular file.
a path of 266 characters|"$long"|Unable to open selected file. The path is longer than 259 characters.
CASES

# --- Signals: the temporary files go, the status names the signal ---
mkfifo picture.png
for case in INT:130 TERM:143 HUP:129; do
  sig=${case%:*} want=${case#*:}
  rm -f saved.txt
  # The data are complete in a temporary file while the FIFO waits for a reader.
  "$plot" in/a.txt --save saved.txt -o picture.png 2>err &
  pid=$!
  for _ in $(seq 200); do ls -A | grep -q '^\.tessary-save-' && break; sleep 0.05; done
  ls -A | grep -q '^\.tessary-save-' || fail "SIG$sig: the run got to its commit"
  kill -"$sig" "$pid"
  wait "$pid"
  got=$?
  [ "$got" -eq "$want" ] || fail "SIG$sig: status $got, wanted $want"
  ls -A | grep -q tessary-save && fail "SIG$sig: the temporary file is removed"
  [ -e saved.txt ] && fail "SIG$sig: nothing is half-written"
done

[ "$failures" -eq 0 ] && echo "all plot trust checks passed"
exit $((failures > 0))
