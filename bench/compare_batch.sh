#!/bin/bash
# Whole batch processes, tessary-plot against two other batch plotters when
# they are installed (Debian's grace and gnuplot-nox):
#  - one 9 x 4097 data file in and one 1280 x 960 PNG out, each program run
#    `runs` times, the runs of the programs taking turns so that a change in
#    the machine's load meets all of them alike; the PNGs' sizes;
#  - 200 such files (each its own noise) in one process: one tessary-plot
#    call with 200 inputs against one gnuplot process looping over them.
# Every ratio is tessary-plot's time (or size) over the other's, from this
# one run.
# Usage: bench/compare_batch.sh path/to/tessary-plot [runs] [files]
set -u
plot=${1:?path to tessary-plot}
runs=${2:-20}
files=${3:-200}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Nine series of 4097 rows, slow sines with a little noise; seed 7 is the
# single file, seeds from 100 on are the many.
make_data() {  # seed file
  awk -v seed="$1" 'BEGIN { srand(seed); for (r = 0; r < 4097; r++) { printf "%g", r * 0.01;
       for (s = 1; s <= 9; s++) printf " %g", sin(r * 0.002 * s) + 0.2 * rand(); printf "\n" } }' > "$2"
}
make_data 7 "$tmp/data.txt"

have_grace=0 have_gnuplot=0
command -v gracebat >/dev/null && have_grace=1
command -v gnuplot >/dev/null && have_gnuplot=1
cat > "$tmp/plot.gp" <<GP
set terminal png size 1280,960
set output '$tmp/p.png'
plot for [i=2:10] '$tmp/data.txt' using 1:i with lines notitle
GP

# The commands of the single-file job; gracebat once at the same size and
# once at its own default page size (792 x 612).
commands=(tessary-plot)
run_one() {
  case $1 in
    tessary-plot) "$plot" "$tmp/data.txt" --size 1280x960 -o "$tmp/t.png" ;;
    gracebat) gracebat -fixed 1280 960 -hdevice PNG -printfile "$tmp/g.png" -nxy "$tmp/data.txt" ;;
    gracebat-default) gracebat -hdevice PNG -printfile "$tmp/gd.png" -nxy "$tmp/data.txt" ;;
    gnuplot) gnuplot "$tmp/plot.gp" ;;
  esac >/dev/null 2>&1
}
[ "$have_grace" -eq 1 ] && commands+=(gracebat gracebat-default)
[ "$have_gnuplot" -eq 1 ] && commands+=(gnuplot)

declare -A total
for c in "${commands[@]}"; do
  run_one "$c" || { echo "$c failed"; exit 1; }
  total[$c]=0
done
for _ in $(seq 1 "$runs"); do
  for c in "${commands[@]}"; do
    start=$EPOCHREALTIME
    run_one "$c"
    end=$EPOCHREALTIME
    total[$c]=$(awk -v t="${total[$c]}" -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", t + b - a }')
  done
done
ms() { awk -v t="${total[$1]}" -v n="$runs" 'BEGIN { printf "%.1f", t / n * 1000 }'; }
ratio() { awk -v a="${total[$1]}" -v b="${total[$2]}" 'BEGIN { printf "%.2f", a / b }'; }
bytes() { stat -c %s "$1"; }

echo "One 9 x 4097 file to a 1280 x 960 PNG, mean of $runs runs:"
printf "  %-44s %7s ms %8s bytes\n" "tessary-plot" "$(ms tessary-plot)" "$(bytes "$tmp/t.png")"
if [ "$have_grace" -eq 1 ]; then
  printf "  %-44s %7s ms %8s bytes   time ratio %s, size ratio %s\n" "gracebat -fixed 1280 960 -hdevice PNG -nxy" \
    "$(ms gracebat)" "$(bytes "$tmp/g.png")" "$(ratio tessary-plot gracebat)" \
    "$(awk -v a="$(bytes "$tmp/t.png")" -v b="$(bytes "$tmp/g.png")" 'BEGIN { printf "%.2f", a / b }')"
  printf "  %-44s %7s ms %8s bytes   time ratio %s\n" "gracebat -hdevice PNG -nxy (792 x 612)" \
    "$(ms gracebat-default)" "$(bytes "$tmp/gd.png")" "$(ratio tessary-plot gracebat-default)"
else
  echo "  gracebat: not installed"
fi
if [ "$have_gnuplot" -eq 1 ]; then
  printf "  %-44s %7s ms %8s bytes   time ratio %s\n" "gnuplot (png terminal)" "$(ms gnuplot)" \
    "$(bytes "$tmp/p.png")" "$(ratio tessary-plot gnuplot)"
else
  echo "  gnuplot: not installed"
fi

# Many files in one process.
mkdir -p "$tmp/many" "$tmp/out"
for k in $(seq 1 "$files"); do make_data $((100 + k)) "$(printf '%s/many/d%03d.txt' "$tmp" "$k")"; done
cat > "$tmp/many.gp" <<GP
set terminal png size 1280,960
do for [k=1:$files] {
  set output sprintf('$tmp/out/g%03d.png', k)
  plot for [i=2:10] sprintf('$tmp/many/d%03d.txt', k) using 1:i with lines notitle
}
GP
many_runs=3
timed() {  # command... ; prints seconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'
}
t_many=0 g_many=0
for _ in $(seq 1 "$many_runs"); do
  t_many=$(awk -v t="$t_many" -v d="$(timed "$plot" "$tmp"/many/d*.txt --size 1280x960 -o "$tmp/out/{}.png")" \
    'BEGIN { print t + d }')
  if [ "$have_gnuplot" -eq 1 ]; then
    g_many=$(awk -v t="$g_many" -v d="$(timed gnuplot "$tmp/many.gp")" 'BEGIN { print t + d }')
  fi
done
echo "$files such files in one process, mean of $many_runs runs:"
printf "  %-44s %7s ms\n" "tessary-plot FILE... -o {}.png" "$(awk -v t="$t_many" -v n=$many_runs 'BEGIN { printf "%.0f", t / n * 1000 }')"
if [ "$have_gnuplot" -eq 1 ]; then
  printf "  %-44s %7s ms   time ratio %s\n" "gnuplot, one process, do for [k=1:$files]" \
    "$(awk -v t="$g_many" -v n=$many_runs 'BEGIN { printf "%.0f", t / n * 1000 }')" \
    "$(awk -v a="$t_many" -v b="$g_many" 'BEGIN { printf "%.2f", a / b }')"
else
  echo "  gnuplot: not installed"
fi
