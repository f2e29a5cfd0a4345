#!/bin/bash
# tessary-plot --import: the settings found without a dialog, one notice a
# kind on stderr, a failure that writes nothing, and a plain file drawn as
# the plain reader draws it.
set -u
plot=$1
fixtures=$2/import
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {  # expected-status description arguments...
  local want=$1 what=$2; shift 2
  "$plot" "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  [ "$got" -eq "$want" ] || { fail "$what: status $got, wanted $want"; cat "$tmp/err"; }
}

# Files of every kind import without a word, except those that drop or change something.
for f in header_comments_dates.csv semicolon_decimal_comma_quoted.csv tab_crlf_missing.tsv \
         blanks_datetime.txt empty_field_keeps_columns.csv one_column.txt; do
  run 0 "$f" "$fixtures/$f" --import --size 200x150 -o "$tmp/p.png"
  [ -s "$tmp/err" ] && fail "$f: no notice expected: $(cat "$tmp/err")"
  [ -s "$tmp/p.png" ] || fail "$f: a picture"
done

# One line for each kind: a word in a cell and a row without x.
run 0 "words" "$fixtures/words_trailing_separator.csv" --import -o "$tmp/w.png"
[ "$(wc -l < "$tmp/err")" -eq 2 ] || fail "words: two notices, got: $(cat "$tmp/err")"
grep -q 'such as "oops" on line 2' "$tmp/err" || fail "words: the cell and its line"
grep -q 'row without an x value, from line 4' "$tmp/err" || fail "words: the row dropped"
run 0 "words, quiet" "$fixtures/words_trailing_separator.csv" --import --quiet -o "$tmp/w.png"
[ -s "$tmp/err" ] && fail "--quiet: no notices"

# More than nine series: the first nine, with one notice.
run 0 "eleven series" "$fixtures/eleven_series.csv" --import --save "$tmp/e.txt" -o "$tmp/e.png"
grep -q 'only the first nine series were kept' "$tmp/err" || fail "eleven: the notice"
awk 'NF != 10 { bad = 1 } END { exit bad }' "$tmp/e.txt" || fail "eleven: x and nine series saved"

# The gap stays in its column: series 3 of the first row is 2000.
run 0 "empty field" "$fixtures/empty_field_keeps_columns.csv" --import --save "$tmp/g.txt" -o "$tmp/g.png"
awk 'NR == 1 && $4 != 2000.000000 { exit 1 }' "$tmp/g.txt" || fail "empty field: 2000 in series 3: $(head -1 "$tmp/g.txt")"

# A plain file of numbers draws the same picture either way.
awk 'BEGIN { for (i = 0; i < 300; i++) printf "%g %g %g\n", i * 0.1, sin(i * 0.1), cos(i * 0.1) }' > "$tmp/plain.txt"
run 0 "plain" "$tmp/plain.txt" -o "$tmp/a.png"
run 0 "plain imported" "$tmp/plain.txt" --import -o "$tmp/b.png"
cmp -s "$tmp/a.png" "$tmp/b.png" || fail "a plain file imports to the same picture"

# A file with no rows is refused and writes nothing.
printf '# nothing\nx,y\n' > "$tmp/none.csv"
run 1 "no rows" "$tmp/none.csv" --import -o "$tmp/none.png"
grep -q 'no rows of values' "$tmp/err" || fail "no rows: the reason"
[ -e "$tmp/none.png" ] && fail "no rows: no picture"

# A long file imports whole, a gap kept in its column.
awk 'BEGIN { print "t;a;b"; for (i = 0; i < 12000; i++) printf "%d;%d,5;%s\n", i, i % 7, i == 9000 ? "" : "1,25" }' \
  > "$tmp/long.csv"
run 0 "12000 rows" "$tmp/long.csv" --import --save "$tmp/long.txt" -o "$tmp/long.png"
[ "$(wc -l < "$tmp/long.txt")" -eq 12000 ] || fail "12000 rows: every row saved"
grep -q '^9000.000000 5.500000 nan $' "$tmp/long.txt" || fail "12000 rows: the gap on row 9000"
grep -q '^11999.000000 1.500000 1.250000 $' "$tmp/long.txt" || fail "12000 rows: the last row"

# The legend: names drawn, so the picture differs from the one without.
run 0 "legend" "$fixtures/tab_crlf_missing.tsv" --import --legend -o "$tmp/l1.png"
run 0 "no legend" "$fixtures/tab_crlf_missing.tsv" --import -o "$tmp/l0.png"
cmp -s "$tmp/l0.png" "$tmp/l1.png" && fail "--legend draws the names"
run 0 "legend, svg" "$fixtures/tab_crlf_missing.tsv" --import --legend -o "$tmp/l.svg"
grep -q '>y2<' "$tmp/l.svg" || fail "--legend: the name y2 in the SVG"

# Dates as x: the labels are dates or times at calendar steps, in the full
# view (which holds 1970) and fitted to the file's hour.
run 0 "dates, svg" "$fixtures/header_comments_dates.csv" --import -o "$tmp/d.svg"
grep -q '>1958<' "$tmp/d.svg" && grep -q '>1970<' "$tmp/d.svg" || fail "dates: years as x labels"
run 0 "times, svg" "$fixtures/blanks_datetime.txt" --import --fit -o "$tmp/t.svg"
grep -q '>2024-03-01 12:00<' "$tmp/t.svg" && grep -q '>12:30<' "$tmp/t.svg" || fail "times: the date and times"
grep -q '>1709' "$tmp/t.svg" && fail "times: no seconds as x labels"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "plot_import: all passed"
