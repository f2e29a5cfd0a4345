#!/bin/bash
# Reading and normalising the 4097 x 10 file of bench_reader beside
# numpy.loadtxt reading the same file: the median of repeated runs of each,
# numpy's inside one Python process (interpreter start not counted), and
# their ratio. numpy is not part of our set-up; install python3-numpy to
# measure.
# Usage: bench/compare_reader.sh path/to/bench_reader [runs]
set -u
bench=${1:?path to bench_reader}
runs=${2:-200}
python=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file=$tmp/data.txt

ours=$(TESSARY_BENCH_READER_FILE=$file "$bench" --benchmark_filter='^LoadAndNormalise$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"?$/ { print $3 * ($5 ~ /ms/ ? 1e3 : ($5 ~ /us/ ? 1 : 1e-3)) }')
[ -n "$ours" ] || { echo "bench_reader gave no figure"; exit 1; }
[ -s "$file" ] || { echo "bench_reader wrote no file"; exit 1; }

theirs=$("$python" - "$file" "$runs" <<'PY'
import statistics, sys, time
import numpy
path, runs = sys.argv[1], int(sys.argv[2])
numpy.loadtxt(path)
times = []
for _ in range(runs):
    start = time.perf_counter()
    numpy.loadtxt(path)
    times.append(time.perf_counter() - start)
print(statistics.median(times) * 1e6)
PY
) || { echo "numpy.loadtxt failed (is python3-numpy installed?)"; exit 1; }

awk -v ours="$ours" -v theirs="$theirs" 'BEGIN {
  printf "%-44s %8.0f us\n", "bench_reader LoadAndNormalise (read, normalise)", ours
  printf "%-44s %8.0f us\n", "numpy.loadtxt (read only)", theirs
  printf "%-44s %8.2fx\n", "numpy.loadtxt / tessary", theirs / ours }'
