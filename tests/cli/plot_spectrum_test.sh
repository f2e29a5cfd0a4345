#!/bin/bash
# tessary-plot's spectrum display: --magnitude draws each bin's magnitude,
# so a sine's spectrum no longer depends on its phase; --frequency puts the
# bins at their frequencies, labels in those units. Neither changes the
# data: --save, the filter and the inverse transform give what they gave.
#   plot_spectrum_test.sh TESSARY_PLOT
set -u
plot=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { "$plot" "$@" 2>"$tmp/err" || fail "tessary-plot $*: $(cat "$tmp/err")"; }

# 1024 samples at 1 kHz of a 62.5 Hz sine, a whole number of periods (bin
# 64), at two phases.
for phase in 0 1; do
  awk -v ph=$phase 'BEGIN { for (r = 0; r < 1024; r++)
    printf "%.17g %.17g\n", r / 1000.0, sin(2 * 3.141592653589793 * 62.5 * r / 1000.0 + ph) }' >"$tmp/sine$phase.txt"
done
# The series' polyline of an SVG (series 1 is red); the filter band that
# FFT proposes follows the real parts and is left out.
Series() { grep 'stroke="#FF0000"' "$1"; }

for phase in 0 1; do
  run "$tmp/sine$phase.txt" --fft -o "$tmp/real$phase.svg"
  run "$tmp/sine$phase.txt" --fft --magnitude -o "$tmp/magnitude$phase.svg"
done
Series "$tmp/real0.svg" >"$tmp/a" && Series "$tmp/real1.svg" >"$tmp/b"
cmp -s "$tmp/a" "$tmp/b" && fail "the real parts of two phases draw alike: the test shows nothing"
Series "$tmp/magnitude0.svg" >"$tmp/a" && Series "$tmp/magnitude1.svg" >"$tmp/b"
cmp -s "$tmp/a" "$tmp/b" || fail "--magnitude: the spectrum of a sine depends on its phase"
# The peak: |X_64| / pi = 512 / pi, the top label of the symmetric range.
grep -q '>162.975<' "$tmp/magnitude1.svg" || fail "--magnitude: the peak is not 512 / pi"

# x is the frequency: bin k at k / (1024 * 0.001 s), the last bin 999.023 Hz.
run "$tmp/sine1.txt" --fft -o "$tmp/bins.svg"
run "$tmp/sine1.txt" --fft --frequency -o "$tmp/frequency.svg"
grep -q '>1023.000<' "$tmp/bins.svg" || fail "the bins' axis does not end at bin 1023"
grep -q '>999.023<' "$tmp/frequency.svg" || fail "--frequency: the axis does not end at 999.023 Hz"
grep -q '>1023.000<' "$tmp/frequency.svg" && fail "--frequency: a bin number is still a label"
# A view of the frequencies 50 to 75 Hz shows the peak at 62.5 Hz.
run "$tmp/sine1.txt" --fft --frequency --magnitude --view 50 75 -10 200 -o "$tmp/zoomed.svg"
grep -q '>60.000<' "$tmp/zoomed.svg" && grep -q '>70.000<' "$tmp/zoomed.svg" || fail "--frequency --view: no label of the frequencies asked for"

# Display only: the data, the filter and the way back are untouched.
run "$tmp/sine1.txt" --fft --smooth 100 400 1 --save "$tmp/plain.txt" -o "$tmp/plain.png"
run "$tmp/sine1.txt" --fft --magnitude --frequency --smooth 100 400 1 --save "$tmp/shown.txt" -o "$tmp/shown.png"
cmp -s "$tmp/plain.txt" "$tmp/shown.txt" || fail "--magnitude --frequency changed the saved spectrum"
run "$tmp/sine1.txt" --fft --ifft -o "$tmp/back.png"
run "$tmp/sine1.txt" --fft --magnitude --frequency --ifft -o "$tmp/back-shown.png"
cmp -s "$tmp/back.png" "$tmp/back-shown.png" || fail "after --ifft the display options still change the picture"
# Without a spectrum they change nothing.
run "$tmp/sine1.txt" -o "$tmp/signal.png"
run "$tmp/sine1.txt" --magnitude --frequency -o "$tmp/signal-shown.png"
cmp -s "$tmp/signal.png" "$tmp/signal-shown.png" || fail "--magnitude --frequency changed a signal's picture"

[ "$failures" -eq 0 ] && echo "the spectrum's display options behave"
exit $((failures > 0))
