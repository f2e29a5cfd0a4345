// Derivative and running integral of every series, in place.
//
// Both are a single pass over the rows of DataTable, so they run under
// SharedDataLock as they stand: the change is as short as a copy would be.
// Rows at and behind RowCount and columns behind SeriesCount are never
// written.
#include <mutex>

#include "data/shared.h"
#include "tools/tool_common.h"
#include "tools/transforms.h"

// Forward differences placed at the interval midpoints: row k becomes the
// slope of the chord from old row k to old row k + 1, at the mean of their
// x. A zero-width interval gets slope 0.0 (exact comparison; NaN is not
// zero). One row fewer afterwards; with no rows nothing happens.
void DerivCommand() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  if (RowCount < 1) return;
  const int series = ToolSeries();
  double* x = DataTable[0];
  // Series first, while x still holds the old values; then the midpoints.
  for (int s = 1; s <= series; ++s) {
    double* y = DataTable[s];
    for (int i = 1; i < RowCount; ++i) {
      const double dx = x[i] - x[i - 1];
      y[i - 1] = dx == 0.0 ? 0.0 : (y[i] - y[i - 1]) / dx;
    }
  }
  for (int i = 1; i < RowCount; ++i) x[i - 1] = (x[i] + x[i - 1]) / 2.0;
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
  if (RowCount >= 1) {
    for (int s = 1; s <= series; ++s) {
      double* y = DataTable[s];
      double previous = y[0];
      y[0] = 0.0;
      for (int i = 1; i < RowCount; ++i) {
        const double dx = x[i] - x[i - 1];
        const double current = y[i];
        y[i] = ((current + previous) * dx) / 2.0 + y[i - 1];
        previous = current;
      }
    }
  }
  PointCount = RowCount;
}
