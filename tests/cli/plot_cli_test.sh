#!/bin/bash
# tessary-plot from the command line: outputs, refusals and their exit
# statuses, and that a refused run writes nothing.
set -u
plot=$(realpath "$1")  # absolute: some checks run in another folder
fixtures=$2
tmp=$(mktemp -d)
full=""  # a small tmpfs, mounted only as root
trap '[ -n "$full" ] && umount "$full"; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_status() {  # expected-status description command...
  local want=$1 what=$2; shift 2
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  [ "$got" -eq "$want" ] || { fail "$what: status $got, wanted $want"; cat "$tmp/err"; return 1; }
}

# A sine of 256 rows.
awk 'BEGIN { for (i = 0; i < 256; i++) { x = i * 0.05; printf "%g %g %g\n", x, sin(x), cos(x) } }' > "$tmp/sine.txt"

expect_status 0 "--help" "$plot" --help
grep -q -- "--smooth LOW HI THRESHOLD" "$tmp/out" || fail "--help lists the options"

expect_status 0 "png" "$plot" "$tmp/sine.txt" --size 320x200 -o "$tmp/a.png"
head -c 8 "$tmp/a.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || fail "a.png is a PNG"
size=$(od -An -tu1 -j16 -N8 "$tmp/a.png" | awk '{ print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8) }')
[ "$size" = "320x200" ] || fail "a.png is 320x200, got $size"

expect_status 0 "svg after fft and smooth" "$plot" "$tmp/sine.txt" --fft --smooth 10 100 5 --linear -o "$tmp/b.svg"
grep -q "<svg" "$tmp/b.svg" && grep -q "<polyline" "$tmp/b.svg" && grep -q "<text" "$tmp/b.svg" || fail "b.svg has lines and labels"

# The filter's bounds are the ones given, not the ones FFT proposes.
expect_status 0 "smooth a" "$plot" "$tmp/sine.txt" --fft --smooth 10 100 5 --save "$tmp/s1.txt" -o "$tmp/s1.png"
expect_status 0 "smooth b" "$plot" "$tmp/sine.txt" --fft --smooth 20 100 5 --save "$tmp/s2.txt" -o "$tmp/s2.png"
cmp -s "$tmp/s1.txt" "$tmp/s2.txt" && fail "--smooth uses its LOW bound"

# Deriv then save: one row fewer, as many values per row as read.
expect_status 0 "deriv and save" "$plot" "$tmp/sine.txt" --deriv --save "$tmp/d.txt" -o "$tmp/d.png"
[ "$(wc -l < "$tmp/d.txt")" -eq 255 ] || fail "derivative keeps 255 rows"
[ "$(awk '{ print NF }' "$tmp/d.txt" | sort -u)" = "3" ] || fail "rows keep three values"

# Sorting and merging happen as on File > Open.
expect_status 0 "normalised save" "$plot" "$fixtures/unsorted_with_equal_x.txt" --save "$tmp/n.txt" -o "$tmp/n.png"
sort -g -c "$tmp/n.txt" 2>/dev/null || fail "saved rows are sorted by x"

# A file that reads in surprising ways loads, with one notice for each kind
# naming its first three lines; --quiet silences them, and an ordinary file
# has none.
surprises=$fixtures/words_part_numbers_and_short_last_line.txt
expect_status 0 "notices" "$plot" "$surprises" -o "$tmp/w.png"
[ "$(grep -cF "tessary-plot: $surprises: " "$tmp/err")" -eq 3 ] && [ "$(wc -l < "$tmp/err")" -eq 3 ] ||
  fail "three notices naming the file: $(cat "$tmp/err")"
grep -q "2 lines held no number and were read as rows of zeros (file lines 1, 6;" "$tmp/err" ||
  fail "the rows of zeros are noticed"
grep -q '4 lines held values that are not wholly numbers, such as "12abc", .* (file lines 3, 5, 8, \.\.\.;' "$tmp/err" ||
  fail "the values in part read are noticed"
grep -q "the last line holds 2 values and the line before it 3, so the file gives 1 series, not 2 (file lines 9, 10;" \
  "$tmp/err" || fail "the short last line is noticed"
[ -s "$tmp/w.png" ] || fail "a file with notices is drawn"
expect_status 0 "--quiet" "$plot" "$surprises" --quiet -o "$tmp/w.png"
[ ! -s "$tmp/err" ] || fail "--quiet prints no notice: $(cat "$tmp/err")"
expect_status 0 "ordinary file" "$plot" "$tmp/sine.txt" -o "$tmp/w.png"
[ ! -s "$tmp/err" ] || fail "an ordinary file gives no notice: $(cat "$tmp/err")"

# Refusals: the tool's own message, a non-zero status, nothing written.
expect_status 1 "ifft before fft" "$plot" "$tmp/sine.txt" --ifft --save "$tmp/r.txt" -o "$tmp/r.png"
grep -q "Not Transformed Yet!" "$tmp/err" || fail "ifft refusal names the reason"
[ ! -e "$tmp/r.png" ] && [ ! -e "$tmp/r.txt" ] || fail "a refused run writes nothing"
expect_status 1 "fft twice" "$plot" "$tmp/sine.txt" --fft --fft -o "$tmp/r.png"
grep -q "Already Transformed!" "$tmp/err" || fail "second fft names the reason"
expect_status 1 "empty file" "$plot" "$fixtures/empty.txt" -o "$tmp/r.png"
grep -q "empty.txt" "$tmp/err" || fail "a bad file's message names the path"
expect_status 1 "missing file" "$plot" "$tmp/none.txt" -o "$tmp/r.png"
[ ! -e "$tmp/r.png" ] || fail "nothing written for a bad file"

# An output that cannot be written keeps the old file.
mkdir "$tmp/ro" && echo old > "$tmp/ro/keep.png" && chmod 555 "$tmp/ro"
if [ "$(id -u)" -ne 0 ]; then
  expect_status 1 "read-only folder" "$plot" "$tmp/sine.txt" -o "$tmp/ro/keep.png"
  [ "$(cat "$tmp/ro/keep.png")" = old ] || fail "the old file survives"
fi
chmod 755 "$tmp/ro"
expect_status 1 "output in a missing folder" "$plot" "$tmp/sine.txt" -o "$tmp/no/such/dir/x.png"

# Both outputs are checked before either is written: a picture that cannot
# be written leaves an existing data file as it was.
echo old > "$tmp/keep.txt"
expect_status 1 "unwritable picture with --save" "$plot" "$tmp/sine.txt" --save "$tmp/keep.txt" -o "$tmp/no/such/x.png"
[ "$(cat "$tmp/keep.txt")" = old ] || fail "the data file survives a picture that cannot be written"

# A picture that fails after the data were written leaves both files as
# they were and no temporary file behind: the data file is replaced only
# once the picture is complete too. The file size limit lets the data
# (7.5 KB) through but not the picture (20 KB); tessary-plot ignores SIGXFSZ
# itself. As root, a full tmpfs does the same with the disk's own error.
mkdir "$tmp/all" && echo old > "$tmp/all/keep.txt"
echo old > "$tmp/all/keep.png"
expect_status 1 "picture beyond the file size limit after the data" bash -c 'ulimit -f 16; exec "$@"' limit \
  "$plot" "$tmp/sine.txt" --size 2000x2000 --save "$tmp/all/keep.txt" -o "$tmp/all/keep.png"
grep -q "File too large" "$tmp/err" || fail "the size limit is reported: $(cat "$tmp/err")"
[ "$(cat "$tmp/all/keep.txt")" = old ] && [ "$(cat "$tmp/all/keep.png")" = old ] ||
  fail "a failed picture leaves the data file as it was"
[ "$(ls -A "$tmp/all" | wc -l)" -eq 2 ] || fail "no temporary file is left: $(ls -A "$tmp/all")"
if [ "$(id -u)" -eq 0 ] && mkdir "$tmp/full" && mount -t tmpfs -o size=32k tessary-plot-test "$tmp/full"; then
  full=$tmp/full
  echo old > "$full/keep.txt" && echo old > "$full/keep.png"
  expect_status 1 "picture on a full disk after the data" \
    "$plot" "$tmp/sine.txt" --size 2000x2000 --save "$full/keep.txt" -o "$full/keep.png"
  grep -q "No space left on device" "$tmp/err" || fail "a full disk is reported: $(cat "$tmp/err")"
  [ "$(cat "$full/keep.txt")" = old ] && [ "$(cat "$full/keep.png")" = old ] && [ "$(ls -A "$full" | wc -l)" -eq 2 ] ||
    fail "a full disk leaves both files as they were: $(ls -A "$full")"
  umount "$full" && full=""
else
  echo "SKIP: a full tmpfs needs root and mount"
fi

# A picture that goes to a device is written before any file is renamed, so
# a full device leaves the data file as it was.
if [ -c /dev/full ]; then
  ln -s /dev/full "$tmp/full.png"
  expect_status 1 "picture to a full device" "$plot" "$tmp/sine.txt" --save "$tmp/all/keep.txt" -o "$tmp/full.png"
  grep -q "No space left on device" "$tmp/err" || fail "a full device is reported: $(cat "$tmp/err")"
  [ "$(cat "$tmp/all/keep.txt")" = old ] || fail "a full device leaves the data file as it was"
else
  echo "SKIP: no /dev/full"
fi

# A FIFO is written whole, waiting for its reader, also when the picture
# (an SVG of nine noisy series, 220 KB) is larger than a pipe holds; --save to
# a pipe on standard output gives the same data as to a file.
awk 'BEGIN { srand(3); for (i = 0; i < 2000; i++) { printf "%d", i; for (s = 0; s < 9; s++) printf " %g", rand(); printf "\n" } }' \
  > "$tmp/noise.txt"
mkfifo "$tmp/fifo.svg"
timeout 60 cat "$tmp/fifo.svg" > "$tmp/from-fifo.svg" &
reader=$!
expect_status 0 "picture to a FIFO" timeout 60 "$plot" "$tmp/noise.txt" -o "$tmp/fifo.svg" ||
  kill "$reader" 2>/dev/null  # a reader still waiting for the FIFO to open
wait "$reader" || fail "the FIFO's reader ends"
expect_status 0 "picture to a file" "$plot" "$tmp/noise.txt" -o "$tmp/file.svg"
cmp -s "$tmp/from-fifo.svg" "$tmp/file.svg" || fail "the FIFO gets the whole picture"
expect_status 0 "data to a file" "$plot" "$tmp/sine.txt" --save "$tmp/saved.txt" -o "$tmp/file.png"
timeout 60 "$plot" "$tmp/sine.txt" --save /dev/stdout -o "$tmp/p.png" 2>"$tmp/err" | cat > "$tmp/piped.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "--save to a pipe: $(cat "$tmp/err")"
cmp -s "$tmp/piped.txt" "$tmp/saved.txt" || fail "the pipe gets the whole data"

# A disk that fills up (a file size limit here) gives the system's reason,
# and the old picture stays.
echo old > "$tmp/big.png"
expect_status 1 "file size limit" bash -c 'ulimit -f 1; trap "" XFSZ; exec "$@"' limit \
  "$plot" "$tmp/sine.txt" --size 2000x2000 -o "$tmp/big.png"
grep -q "File too large" "$tmp/err" || fail "a full disk is reported with its reason: $(cat "$tmp/err")"
[ "$(cat "$tmp/big.png")" = old ] || fail "the old picture survives a full disk"

# A name that is not UTF-8 is written under exactly that name.
name=$(printf 'caf\351.png')
expect_status 0 "non-UTF-8 name" "$plot" "$tmp/sine.txt" -o "$tmp/$name"
[ -f "$tmp/$name" ] || fail "the picture is written under the name given"

# The filter's bounds stay within what the spin buttons allow after the FFT.
expect_status 1 "smooth beyond the band" "$plot" "$tmp/sine.txt" --fft --smooth 0 200 5 -o "$tmp/r2.png"
grep -q "within 0..128" "$tmp/err" || fail "the band limit is named: $(cat "$tmp/err")"
[ ! -e "$tmp/r2.png" ] || fail "nothing written for a band out of reach"

# The last --colors list counts: grid 3, background 4, and nothing in the
# blue (1) that the first list would have given the grid.
expect_status 0 "colours twice" "$plot" "$tmp/sine.txt" --colors 1,2 --colors 3,4 -o "$tmp/c.svg"
grep -q 'stroke="#0000FF"' "$tmp/c.svg" && fail "the last --colors list sets the grid"

# Qt's own warnings stay off standard error, also without a runtime folder.
env -u XDG_RUNTIME_DIR "$plot" "$tmp/sine.txt" -o "$tmp/q.png" 2>"$tmp/err" || fail "run without XDG_RUNTIME_DIR"
[ ! -s "$tmp/err" ] || fail "standard error stays quiet: $(cat "$tmp/err")"

# Usage errors.
expect_status 2 "no output" "$plot" "$tmp/sine.txt"
expect_status 2 "bad size" "$plot" "$tmp/sine.txt" --size 0x10 -o "$tmp/x.png"
expect_status 2 "bad colours" "$plot" "$tmp/sine.txt" --colors 1,99 -o "$tmp/x.png"
expect_status 2 "unknown option" "$plot" "$tmp/sine.txt" --frobnicate -o "$tmp/x.png"
expect_status 2 "grid as background" "$plot" "$tmp/sine.txt" --colors 8,2,8 -o "$tmp/x.png"
expect_status 2 "grid colour 0" "$plot" "$tmp/sine.txt" --colors 0,2,8 -o "$tmp/x.png"
expect_status 2 "forgotten value" "$plot" "$tmp/sine.txt" --save --fft -o "$tmp/x.png"
[ ! -e ./--fft ] && [ ! -e "$tmp/--fft" ] || fail "a forgotten value is no file name"
expect_status 2 "empty value" "$plot" "$tmp/sine.txt" --save "" -o "$tmp/x.png"

# One file under two spellings is refused before anything is written, also
# while it does not exist yet, and an existing one stays as it was.
mkdir -p "$tmp/same/sub" && ln -s . "$tmp/same/here" && ln -s x.png "$tmp/same/link.png"
for existing in no yes; do
  [ "$existing" = yes ] && echo old > "$tmp/same/x.png"
  for other in ./x.png sub/../x.png here/x.png link.png "$tmp/same/x.png"; do
    expect_status 2 "same file as $other (existing: $existing)" \
      bash -c 'cd "$1" && shift && exec "$@"' same "$tmp/same" "$plot" "$tmp/sine.txt" --save x.png -o "$other"
    grep -q "name the same file" "$tmp/err" || fail "the refusal for $other says why: $(cat "$tmp/err")"
  done
  if [ "$existing" = no ]; then
    [ ! -e "$tmp/same/x.png" ] || fail "nothing written when both outputs are one file"
  else
    [ "$(cat "$tmp/same/x.png")" = old ] || fail "an existing file stays when both outputs are one"
  fi
done

# Several data files in one run: each is drawn with the same options from
# the state the program starts in, so each output equals that of a run of
# its own; {} in -o and --save is the file's name without folder and
# extension. A bad file gets its message, the others are still written,
# and the status says that one failed.
mkdir -p "$tmp/many/in" "$tmp/many/out" "$tmp/many/alone"
awk 'BEGIN { for (i = 0; i < 64; i++) printf "%d %g %g\n", i, i * i, -i }' > "$tmp/many/in/first.txt"
printf '%s\n' '0 1 2' '1 5' '2 3 4' '3 1 1' > "$tmp/many/in/short.rows.txt"  # row 2 keeps a value from before
cp "$fixtures/empty.txt" "$tmp/many/in/bad.txt"
for f in first short.rows; do
  "$plot" "$tmp/many/in/$f.txt" --fft --save "$tmp/many/alone/$f.txt" -o "$tmp/many/alone/$f.svg" ||
    fail "single run of $f"
done
expect_status 1 "several files, one bad" "$plot" "$tmp/many/in/first.txt" "$tmp/many/in/bad.txt" \
  "$tmp/many/in/short.rows.txt" --fft --save "$tmp/many/out/{}.txt" -o "$tmp/many/out/{}.svg"
grep -q "bad.txt was not loaded" "$tmp/err" || fail "the bad file's message names it: $(cat "$tmp/err")"
for f in first short.rows; do
  cmp -s "$tmp/many/out/$f.txt" "$tmp/many/alone/$f.txt" && cmp -s "$tmp/many/out/$f.svg" "$tmp/many/alone/$f.svg" ||
    fail "$f drawn among others equals $f drawn alone"
done
[ ! -e "$tmp/many/out/bad.svg" ] && [ ! -e "$tmp/many/out/bad.txt" ] || fail "nothing written for the bad file"
expect_status 0 "several files, all good" "$plot" "$tmp/many/in/first.txt" "$tmp/many/in/short.rows.txt" \
  -o "$tmp/many/out/{}.png"
[ -s "$tmp/many/out/first.png" ] && [ -s "$tmp/many/out/short.rows.png" ] || fail "every file gets its picture"
expect_status 0 "one file and a pattern" "$plot" "$tmp/sine.txt" -o "$tmp/many/out/{}-plot.png"
[ -s "$tmp/many/out/sine-plot.png" ] || fail "{} names a single file's picture too"

# Several files need {} in each output name, and no two of them may write
# one file; such a command line writes nothing.
expect_status 2 "several files without {}" "$plot" "$tmp/sine.txt" "$tmp/many/in/first.txt" -o "$tmp/many/x.png"
grep -q "usage:" "$tmp/err" || fail "the usage is shown"
expect_status 2 "--save without {}" "$plot" "$tmp/sine.txt" "$tmp/many/in/first.txt" --save "$tmp/many/x.txt" \
  -o "$tmp/many/{}.png"
mkdir -p "$tmp/many/other" && cp "$tmp/sine.txt" "$tmp/many/other/first.txt"
expect_status 2 "two files of one name" "$plot" "$tmp/many/in/first.txt" "$tmp/many/other/first.txt" \
  -o "$tmp/many/{}.png"
grep -q "would write one file" "$tmp/err" || fail "the clash is named: $(cat "$tmp/err")"
[ ! -e "$tmp/many/x.png" ] && [ ! -e "$tmp/many/x.txt" ] && [ ! -e "$tmp/many/first.png" ] ||
  fail "a refused command line writes nothing"

[ "$failures" -eq 0 ] && echo "all tessary-plot checks passed"
exit $((failures > 0))
