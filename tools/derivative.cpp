// Derivative and running integral of every series, in place.
//
// Both are a single pass over the rows of DataTable, so they run under
// SharedDataLock as they stand: the change is as short as a copy would be.
// The derivative of a long table is shared among threads.
// Rows at and behind RowCount and columns behind SeriesCount are never
// written.
#include <cstddef>
#include <mutex>

#include "data/shared.h"
#include "platform/graphics/parallel.h"
#include "tools/tool_common.h"
#include "tools/transforms.h"

namespace {

constexpr std::size_t kThreads = 6;  // threads that share a long derivative

// v[o] := f(v[o], v[o + 1]) for o = 0 .. rows - 2, in place, in pieces on
// several threads for long data. Each piece reads the first value of the
// next one as it was before, so the result is the one a single pass gives.
template <typename F>
void ForwardInPlace(double* v, std::size_t rows, F f) {
  const std::size_t outputs = rows - 1;
  const std::size_t jobs = outputs < (std::size_t{1} << 20) ? 1 : kThreads;
  double ends[kThreads];
  for (std::size_t j = 0; j < jobs; ++j) ends[j] = v[outputs * (j + 1) / jobs];
  RunShared(jobs, [&](std::size_t j) {
    const std::size_t a = outputs * j / jobs, b = outputs * (j + 1) / jobs;
    if (a == b) return;
    for (std::size_t o = a; o + 1 < b; ++o) v[o] = f(o, v[o], v[o + 1]);
    v[b - 1] = f(b - 1, v[b - 1], ends[j]);
  });
}

}  // namespace

// Forward differences placed at the interval midpoints: row k becomes the
// slope of the chord from old row k to old row k + 1, at the mean of their
// x. A zero-width interval gets slope 0.0 (exact comparison; NaN is not
// zero). One row fewer afterwards; with no rows nothing happens.
void DerivCommand() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  if (RowCount < 1) return;
  const int series = ToolSeries();
  const auto rows = static_cast<std::size_t>(RowCount);
  double* x = DataTable[0];
  // Series first, while x still holds the old values; then the midpoints.
  for (int s = 1; s <= series; ++s) {
    ForwardInPlace(DataTable[s], rows, [x](std::size_t o, double y0, double y1) {
      const double dx = x[o + 1] - x[o];
      return dx == 0.0 ? 0.0 : (y1 - y0) / dx;
    });
  }
  ForwardInPlace(x, rows, [](std::size_t, double x0, double x1) { return (x1 + x0) / 2.0; });
  RowCount = RowCount - 1;
  PointCount = RowCount;
}

// Cumulative trapezoid rule from the first row, which becomes 0.0; x is
// left alone. `previous` is the value row i - 1 had before the command,
// since that row already holds its integral when row i is computed. Each
// series depends on itself alone, so they run one after another.
void IntegCommand() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  const int series = ToolSeries();
  const double* x = DataTable[0];
  bool changed = false;
  if (RowCount >= 1) {
    for (int s = 1; s <= series; ++s) {
      changed |= DataTable.Column(s) == nullptr;  // made now
      double* y = DataTable[s];
      double previous = y[0];
      changed |= !SameBits(y[0], 0.0);
      y[0] = 0.0;
      for (int i = 1; i < RowCount; ++i) {
        const double dx = x[i] - x[i - 1];
        const double current = y[i];
        y[i] = ((current + previous) * dx) / 2.0 + y[i - 1];
        changed |= !SameBits(y[i], current);
        previous = current;
      }
    }
  }
  ToolChangedCells |= changed;
  PointCount = RowCount;
}
