#!/bin/bash
# A long recording to a picture, whole processes side by side in one run:
# tessary-plot against gnuplot's png terminal and KST's command line (when
# installed: Debian's gnuplot-nox and kst), and against the parse floor
# (bench/parse_floor: mapping the file and converting every token on all
# cores). The file is x and two series of `rows` rows (5,000,000 by
# default, about 150 MB); each program runs `runs` times, the programs
# taking turns, and the best time of each is compared.
# Usage: bench/compare_long.sh path/to/tessary-plot path/to/parse_floor [rows] [runs]
set -u
plot=${1:?path to tessary-plot}
floor=${2:?path to parse_floor}
rows=${3:-5000000}
runs=${4:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
data=$tmp/long.txt
awk -v n="$rows" 'BEGIN { srand(3); for (i = 0; i < n; i++)
  printf "%.6f %.6f %.6f\n", i / 360, sin(i / 50) + 0.1 * rand(), cos(i / 77) }' > "$data"
echo "$rows rows of x and two series, $(($(stat -c %s "$data") / 1000000)) MB, a 1280 x 960 PNG:"

commands=(tessary-plot)
command -v gnuplot >/dev/null && commands+=(gnuplot)
command -v kst2 >/dev/null && commands+=(kst2)
cat > "$tmp/plot.gp" <<GP
set terminal png size 1280,960
set output '$tmp/g.png'
plot '$data' using 1:2 with lines notitle, '' using 1:3 with lines notitle
GP
run_one() {
  case $1 in
    tessary-plot) "$plot" "$data" --size 1280x960 -o "$tmp/t.png" ;;
    gnuplot) gnuplot "$tmp/plot.gp" ;;
    kst2) QT_QPA_PLATFORM=offscreen kst2 "$data" -x 1 -y 2 -y 3 --png "$tmp/k.png" ;;
  esac >/dev/null 2>&1
}
declare -A best
for c in "${commands[@]}"; do best[$c]=1e9; done
for _ in $(seq 1 "$runs"); do
  for c in "${commands[@]}"; do
    start=$EPOCHREALTIME
    run_one "$c" || { echo "$c failed"; exit 1; }
    end=$EPOCHREALTIME
    best[$c]=$(awk -v b="${best[$c]}" -v s="$start" -v e="$end" 'BEGIN { t = e - s; printf "%.4f", t < b ? t : b }')
  done
done
floor_s=$("$floor" "$data" 5 | awk '{ print $1 }')
printf "  %-34s %8.3f s\n" "parse floor (mmap + from_chars)" "$floor_s"
for c in "${commands[@]}"; do
  printf "  %-34s %8.3f s" "$c" "${best[$c]}"
  if [ "$c" != tessary-plot ]; then
    awk -v a="${best[tessary-plot]}" -v b="${best[$c]}" 'BEGIN { printf "   tessary-plot / this %.3f", a / b }'
  else
    awk -v a="${best[tessary-plot]}" -v f="$floor_s" 'BEGIN { printf "   %.1f x the floor", a / f }'
  fi
  echo
done
