// The numeric tools of the Tools dialog and the routines they are built on.
//
//   DerivCommand, IntegCommand     derivative and running integral (derivative.cpp)
//   SplinesCommand                 cubic-spline resampling          (splines.cpp)
//   FftCommand, IfftCommand        forward and inverse FFT          (fft.cpp)
//   SmoothCommand                  the frequency filter             (filter.cpp)
//
// Every command runs on the main thread inside the dialog's WM_COMMAND
// handling and works on the shared tables in place. A command that has to
// tell the user something shows its message box first and only then takes
// SharedDataLock for the change; none of them posts a redraw, the dialog
// procedure does that after every command.
#pragma once

#include <vector>

#include "platform/types.h"

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
void DerivCommand();
void IntegCommand();
void SplinesCommand();
void FftCommand();
void IfftCommand();
void SmoothCommand();

// Runs the tool of the Tools dialog's button `id` (IDD_DERIV ... IDD_SMOOTH);
// any other id runs nothing.
void RunToolCommand(USHORT id);

// The upper limits FFT gives the filter's spin buttons for the spectrum it
// keeps: TransformLength div 2 for both bands, SpectrumMax + 1 rounded for
// the threshold.
int FilterBandLimit();
int FilterThresholdLimit();

// ---------------------------------------------------------------------------
// Splines
// ---------------------------------------------------------------------------
// Storage for doubles addressed lo..hi: hi - lo + 2 elements, element 0
// spare, so value i lives at element i - lo + 1.
std::vector<double> AllocVector(int lo, int hi);
// Releases the storage of a vector from AllocVector.
void FreeVector(std::vector<double>& v, int lo, int hi);

// Second derivatives of the cubic spline through n knots. x, y and y2 point
// at knot 1 (knot k is element k - 1); x must be strictly ascending. yp1
// and ypn are the first derivatives wanted at knots 1 and n; a value above
// 9.9e29 asks for a natural end (second derivative 0). n < 2 gives y2 = 0.
void SplineFit(const double* x, const double* y, int n, double yp1, double ypn, double* y2);

// *out := the spline through knots 1..n (xa, ya with second derivatives
// y2a, each pointing at knot 1) at x; outside the knots the end cubic
// extrapolates. A single knot, or a zero-width interval, gives the knot value.
void SplineEvaluate(const double* xa, const double* ya, const double* y2a, int n, double x, double* out);

// ---------------------------------------------------------------------------
// FFT
// ---------------------------------------------------------------------------
// In-place radix-2 decimation-in-time FFT of n complex values, interleaved
// (re, im) in data[0 .. 2n-1]; n a power of two, at least 2.
//   X[k] = sum_j x[j] e^(sign 2 pi i jk / n), unscaled,
// so a forward (+1) then an inverse (-1) transform multiplies by n.
void FftInPlace(double* data, unsigned n, int sign);
// FftInPlace(columns[s], n, sign) for s < count, with exactly its results,
// several series at a time in SIMD lanes. `lanes` caps the series
// transformed together (0: as many as the processor takes, 1: one by one).
void FftSeriesInPlace(double* const* columns, int count, unsigned n, int sign, int lanes = 0);
