// The frequency filter: edits the bins of the kept spectra, and their
// displayed values, that lie in the band LowFreq <= r < HiFreq or its
// mirror n - HiFreq <= r < n - LowFreq and whose truncated displayed
// magnitude is below Threshold. Zeroing by default; with "Linear Smoothing"
// a bin is scaled by |r - half| / half, damping the highest frequencies most.
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "data/shared.h"
#include "platform/core/message_box.h"
#include "platform/graphics/parallel.h"
#include "tools/tool_common.h"
#include "tools/transforms.h"

namespace {

constexpr int kThreads = 6;  // threads that share a long spectrum

// In the lower band or in its mirror; 64-bit so that no spin value overflows.
bool FilterInReach(long long r, long long n) {
  const long long low = LowFreq;
  const long long high = HiFreq;
  return (low <= r && r < high) || (n - high <= r && r < n - low);
}

// The confirmation box, asked before anything changes.
bool FilterConfirmed() {
  std::snprintf(MessageText, sizeof MessageText,
                "All frequencies above %i, below %i with magnitudes less than %i will be modified!  Proceed?",
                LowFreq, HiFreq, Threshold);
  return WinMessageBox(HWND_DESKTOP, App.FrameWindow, MessageText, "Caution", 0, MB_YESNO | MB_ICONHAND) ==
         MBID_YES;
}

}  // namespace

ToolOutcome SmoothTool() {
  if (!SpectraKept()) return ToolNotice("Perform FFT first", "Informational");
  const int n = TransformLength;
  const int half = n / 2;
  if (!FilterConfirmed()) return std::nullopt;  // declined: nothing changes, nothing refused

  const int series = ToolSeries();
  std::lock_guard<std::mutex> guard(SharedDataLock);
  const double* x = DataTable[0];
  // The columns and parameters as locals: the stores below cannot change them.
  double* shownColumns[kColumns] = {};
  double* imagColumns[kColumns] = {};
  double* workColumns[kColumns] = {};
  SpectrumImag.Reserve(static_cast<std::size_t>(n));
  bool changed = false;
  for (int s = 1; s <= series; ++s) {
    changed |= DataTable.Column(s) == nullptr;  // made now
    shownColumns[s] = DataTable[s];
    imagColumns[s] = SpectrumImag[s];
    workColumns[s] = WorkTable[s];
  }
  const double scale = SpectrumScale;
  const int threshold = Threshold;
  const bool linear = LinearSmoothing != 0;
  // Each bin on its own, so a long spectrum is filtered in pieces on several
  // threads; each piece tells whether it changed a shown value of the rows.
  const int rows = RowCount;
  auto filterBins = [&](int from, int to) {
    bool edited = false;
    for (int r = from; r < to; ++r) {
      if (!FilterInReach(r, n)) continue;
      // x[r] <= x[half] is r <= half on ascending x; NaN takes the far side.
      const int f = x[r] <= x[half] ? half - r : r - half;
      for (int s = 1; s <= series; ++s) {
        double& shown = shownColumns[s][r];
        if (!(TruncatedMagnitude(shown) < threshold)) continue;
        double* point = workColumns[s] + 2 * r;
        const double before = shown;
        if (!linear) {
          shown = 0.0;
          point[0] = 0.0;
          point[1] = 0.0;
        } else {
          shown = (f * shown) / half;
          point[0] = shown;
          point[1] = (f * point[1]) / half;
        }
        imagColumns[s][r] = point[1] / scale;
        edited |= r < rows && !SameBits(shown, before);
      }
    }
    return edited;
  };
  const int jobs = n < (1 << 20) ? 1 : kThreads;
  bool editedIn[kThreads] = {};
  RunShared(static_cast<std::size_t>(jobs), [&](std::size_t job) {
    const auto j = static_cast<long long>(job);
    editedIn[job] = filterBins(static_cast<int>(n * j / jobs), static_cast<int>(n * (j + 1) / jobs));
  });
  for (const bool edited : editedIn) changed |= edited;
  ToolChangedCells |= changed;
  return std::nullopt;
}

void SmoothCommand() { ShowToolRefusal(SmoothTool()); }
