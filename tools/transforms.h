// The numeric tools of the Tools dialog and the routines they are built on.
//
//   DerivCommand, IntegCommand     derivative and running integral (derivative.cpp)
//   SplinesCommand                 cubic-spline resampling          (splines.cpp)
//   FftCommand, IfftCommand        forward and inverse FFT          (fft.cpp)
//   SmoothCommand                  the frequency filter             (filter.cpp)
//
// Every command is started on the main thread by the dialog's WM_COMMAND
// handling. Splines, FFT and IFFT compute on their own copies, possibly on
// a worker (tools/tool_runs.h), and the main thread commits the result;
// the others work on the shared tables in place. A command that has to
// tell the user something shows its message box first and only then takes
// SharedDataLock for the change; none of them posts a redraw, the dialog
// procedure does that after every command (a run that ends in the
// background asks for its own).
#pragma once

#include <vector>

#include "platform/types.h"
#include "tools/tool_common.h"

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
void DerivCommand();
void IntegCommand();
// The tools that may refuse return their refusal and show no box; the
// commands of the same name show it.
ToolOutcome SplinesTool();
ToolOutcome FftTool();
ToolOutcome IfftTool();
ToolOutcome SmoothTool();  // asks its question through the dialog host
void SplinesCommand();
// True when the spectra were made; the Tools dialog then sets its filter
// spin buttons from LowFreq, HiFreq, Threshold and the limits below.
bool FftCommand();
void IfftCommand();
void SmoothCommand();

// Runs the tool of the Tools dialog's button `id` (IDD_DERIV ... IDD_SMOOTH)
// and shows its box if it refused; any other id runs nothing. A tool that
// changed the data resets the view. False when the tool refused (for FFT:
// made no spectra); true also for a tool that goes on in the background.
bool RunToolCommand(USHORT id);
// The same at once and with no box: the refusal is returned.
ToolOutcome RunToolSilently(USHORT id);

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

// ---------------------------------------------------------------------------
// FFT
// ---------------------------------------------------------------------------
// The longest transform: a power of two whose complex values an int indexes.
constexpr unsigned kMaxFftLength = 1u << 30;

// In-place radix-2 decimation-in-time FFT of n complex values, interleaved
// (re, im) in data[0 .. 2n-1]; n a power of two, at least 2.
//   X[k] = sum_j x[j] e^(sign 2 pi i jk / n), unscaled,
// so a forward (+1) then an inverse (-1) transform multiplies by n.
void FftInPlace(double* data, unsigned n, int sign);
// FftInPlace(columns[s], n, sign) for s < count, with exactly its results,
// several series at a time in SIMD lanes. `lanes` caps the series
// transformed together (0: as many as the processor takes, 1: one by one).
// With `progress`, a long transform steps it and stops early on a cancel,
// leaving the columns half transformed.
void FftSeriesInPlace(double* const* columns, int count, unsigned n, int sign, int lanes = 0,
                      ToolProgress* progress = nullptr);
