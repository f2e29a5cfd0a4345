#!/bin/bash
# The whole batch process, a 9 x 4097 data file in and a 1280 x 960 PNG out,
# for tessary-plot and, when they are installed, two other batch plotters.
# Usage: bench/compare_batch.sh path/to/tessary-plot [runs]
set -u
plot=${1:?path to tessary-plot}
runs=${2:-20}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk 'BEGIN { srand(7); for (r = 0; r < 4097; r++) { printf "%g", r * 0.01;
       for (s = 1; s <= 9; s++) printf " %g", sin(r * 0.002 * s) + 0.2 * rand(); printf "\n" } }' > "$tmp/data.txt"

# Mean wall time of `runs` runs in milliseconds.
measure() {
  local start end
  "$@" >/dev/null 2>&1 || { echo "failed"; return; }
  start=$(date +%s%N)
  for _ in $(seq 1 "$runs"); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  awk -v t=$((end - start)) -v n="$runs" 'BEGIN { printf "%.1f ms\n", t / n / 1e6 }'
}

printf "%-34s %s\n" "tessary-plot" "$(measure "$plot" "$tmp/data.txt" --size 1280x960 -o "$tmp/t.png")"
if command -v gracebat >/dev/null; then
  printf "%-34s %s\n" "gracebat -hdevice PNG -nxy" \
    "$(measure gracebat -hdevice PNG -printfile "$tmp/g.png" -nxy "$tmp/data.txt")"
else
  echo "gracebat: not installed"
fi
if command -v gnuplot >/dev/null; then
  cat > "$tmp/plot.gp" <<GP
set terminal png size 1280,960
set output '$tmp/p.png'
plot for [i=2:10] '$tmp/data.txt' using 1:i with lines notitle
GP
  printf "%-34s %s\n" "gnuplot (png terminal)" "$(measure gnuplot "$tmp/plot.gp")"
else
  echo "gnuplot: not installed"
fi
