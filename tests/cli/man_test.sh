#!/bin/bash
# The manual pages: man renders them without a warning, and each names
# every option its program's --help lists.
#   man_test.sh MAN_DIR TESSARY TESSARY_PLOT   (MAN_DIR holds the .1.gz pages)
# Exits 77 (skipped) when man or groff is missing.
set -u
dir=$1 tessary=$2 plot=$3
command -v man >/dev/null && command -v groff >/dev/null ||
  { echo "man or groff not found (scripts/setup.sh installs man-db): skipped"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for prog in "$tessary" "$plot"; do
  name=$(basename "$prog")
  page=$dir/$name.1.gz
  [ -f "$page" ] || { fail "no manual page $page"; continue; }
  zcat "$page" | head -1 | grep -q "^\.TH $(echo "$name" | tr a-z- A-Z_ | sed 's/_/\\\\-/g') 1 " ||
    fail "$page does not start with .TH for $name in section 1"
  grep -q '@' <(zcat "$page") && fail "$page holds an unfilled @...@ variable"
  # groff's own check of the macros and man's rendering, as a reader gets it.
  report=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$report" ] || fail "groff warns on $page: $report"
  report=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$report" ] || fail "man warns on $page: $report"
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<<"$rendered" || fail "$page has no $section section"
  done
  # Every option of the usage text, in the page's source as roff spells it.
  options=$("$prog" --help | grep -oE '(^|[ [])--?[a-z][a-z-]*' | tr -d ' [' | sort -u)
  [ -n "$options" ] || fail "$name --help lists no options"
  for opt in $options; do
    zcat "$page" | grep -qF -- "$(sed 's/-/\\-/g' <<<"$opt")" || fail "$page does not mention $opt"
  done
done
[ $failures -eq 0 ] && echo "both manual pages render cleanly and cover their options"
exit $((failures > 0))
