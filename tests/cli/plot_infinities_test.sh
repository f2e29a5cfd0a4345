#!/bin/bash
# tessary-plot's SVG of series that hold infinities: only NaN leaves a row
# out, so every series without NaN is one polyline with a vertex per row.
set -u
plot=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Six rows; series 2 has +inf and -inf (1e400 overflows), series 3 a NaN
# and +inf.
printf '%s\n' '0 0 1 1' '1 1 2 nan' '2 2 1e400 1' '3 3 1 2' '4 4 -1e400 1e400' '5 5 2 1' > "$tmp/inf.txt"

# "vertices/polylines" of each series, in drawing order: the polylines of
# each stroke other than the grid's (the first polyline's, a tick mark).
series_shapes() {
  awk -F'"' '/<polyline/ {
      for (i = 1; i < NF; i++) {
        if ($i ~ /stroke=$/) stroke = $(i + 1)
        if ($i ~ /points=$/) points = $(i + 1)
      }
      if (grid == "") grid = stroke
      if (stroke == grid) next
      if (!(stroke in lines)) order[++count] = stroke
      lines[stroke]++
      vertices[stroke] += split(points, unused, " ")
    }
    END { for (k = 1; k <= count; k++) printf "%s%d/%d", (k > 1 ? " " : ""), vertices[order[k]], lines[order[k]] }' "$1"
}

check() {  # description expected-shapes options...
  local what=$1 want=$2; shift 2
  "$plot" "$tmp/inf.txt" --size 320x200 "$@" -o "$tmp/out.svg" 2>"$tmp/err" || { fail "$what: $(cat "$tmp/err")"; return; }
  local got
  got=$(series_shapes "$tmp/out.svg")
  [ "$got" = "$want" ] || fail "$what: series drawn as $got, wanted $want"
}

# Series 3 breaks at its NaN (row 0 alone draws nothing); under Y Log a NaN
# is not positive and is drawn at the level of the smallest positive value.
check "plain" "6/1 6/1 4/1"
check "Y Log" "6/1 6/1 6/1" --ylog
check "Scale Each Col" "6/1 6/1 4/1" --scale-each-col

[ "$failures" -eq 0 ] && echo "all infinity checks passed"
exit $((failures > 0))
