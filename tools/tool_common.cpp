// Small helpers shared by the numeric tools, and the progress and the
// at-once run of the long ones.
#include "tools/tool_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "data/messages.h"
#include "data/numeric.h"
#include "data/shared.h"
#include "platform/core/message_box.h"
#include "platform/core/window.h"
#include "resources/resources.h"
#include "tools/transforms.h"

bool ToolChangedCells = false;

ToolRefusal ToolNotice(PCSZ text, PCSZ title) { return ToolRefusal{text, title, MB_OK | MB_ICONHAND}; }

void ShowToolRefusal(const ToolOutcome& outcome) {
  if (outcome) WinMessageBox(HWND_DESKTOP, App.FrameWindow, outcome->text, outcome->title, 0, outcome->style);
}

int TruncatedMagnitude(double value) {
  // A NaN counts as a magnitude beyond every threshold.
  return std::isnan(value) ? std::numeric_limits<int>::max() : TruncToInt(std::fabs(value));
}

int ToolSeries() { return std::clamp(SeriesCount, 0, kMaxSeries); }

// The test for at least 2 comes first, so a negative length never reaches the casts, and widening
// before doubling keeps 2 * 2^30 from overflowing an int. A length of 1024 needs 2048 work rows,
// two per complex value, and 1024 data rows.
bool SpectraKept() {
  return Transformed != 0 && TransformLength >= 2 &&
         2 * static_cast<std::size_t>(TransformLength) <= WorkTable.Rows() &&
         static_cast<std::size_t>(TransformLength) <= DataTable.Rows();
}

void ToolProgress::Step(unsigned long long steps) {
  // Added before the callback, so a Percent() call inside it already counts these steps.
  done_.fetch_add(steps, std::memory_order_relaxed);
  if (stepped) stepped();
}

int ToolProgress::Percent() const {
  const unsigned long long done = done_.load(std::memory_order_relaxed);
  const unsigned long long total = total_.load(std::memory_order_relaxed);
  // Capping at total keeps an overshoot at 100, and SetTotal keeps the divisor above zero; 3 of 8
  // steps give 300 / 8 = 37.
  return static_cast<int>(std::min(done, total) * 100 / total);
}

std::shared_ptr<const DataBlock> HeldVersion() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  return DataTable.Version();
}

WorkColumns TakeWorkScratch() {
  WorkColumns taken;
  std::swap(taken, WorkTable);
  return taken;
}

// The refusal comes by reference, so a start call in the same argument list may still fill it.
ToolOutcome RunAtOnce(std::unique_ptr<ToolRun> run, const ToolOutcome& refusal) {
  if (run == nullptr) return refusal;
  // Has no callback, and nothing here cancels it.
  ToolProgress progress;
  run->Compute(progress);
  return run->Commit();
}

int FilterBandLimit() { return TransformLength / 2; }

// The added 1 lets the threshold pass SpectrumMax: 41.7 gives 43.
int FilterThresholdLimit() { return RoundToInt(SpectrumMax + 1.0); }
