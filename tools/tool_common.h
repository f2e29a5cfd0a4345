// Small helpers shared by the numeric tools.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "data/data_set.h"
#include "platform/types.h"

// The box a tool that refuses to run shows, over the main window.
struct ToolRefusal {
  PCSZ text;
  PCSZ title;
  ULONG style;
};
// What a tool did: refused, with its box, or ran (nullopt).
using ToolOutcome = std::optional<ToolRefusal>;

// The refusal of a notice box (OK, hand icon).
ToolRefusal ToolNotice(PCSZ text, PCSZ title);
// Shows the box of a refusal; nothing for a tool that ran.
void ShowToolRefusal(const ToolOutcome& outcome);

// |value| truncated toward zero to a 32-bit int; magnitudes of 2^31 or
// more, infinities and NaN count as 2^31 - 1.
int TruncatedMagnitude(double value);

// Set by Integ and Smooth, whose counts stay as they were, when they give
// a cell of the data's rows other bits than it had (or make a column), so
// that the dispatch tells a change from none without a copy of the data.
// Main thread; the dispatch clears it before a tool runs.
extern bool ToolChangedCells;

// Whether a and b have the same bits (NaN payloads and the sign of zero
// included).
inline bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The series the tools work on: SeriesCount within 0..9 (it is -1 after a
// file without values).
int ToolSeries();

// True while the data show a spectrum whose complex values are kept in
// WorkTable, TransformLength points per series.
bool SpectraKept();

// What a long tool reports and obeys while it runs on a worker: steps done
// out of `total`, and a request to stop. `stepped` (if set) runs on the
// thread that made the step; the tool's threads may step at once.
class ToolProgress {
 public:
  bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  void SetTotal(unsigned long long total) { total_.store(total > 0 ? total : 1); }
  void Step(unsigned long long steps = 1);
  // Per cent of the steps done, 0..100.
  int Percent() const;
  std::function<void()> stepped;

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<unsigned long long> done_{0};
  std::atomic<unsigned long long> total_{1};
};

// One run of a long tool (Splines, FFT, IFFT), in three steps: its start
// on the main thread takes what it reads; Compute, on any one thread, works
// only on the run's own copies and scratch and may be cancelled; Commit, on
// the main thread and only if the data did not change since the start,
// puts the result into the shared data.
class ToolRun {
 public:
  virtual ~ToolRun() = default;
  virtual void Compute(ToolProgress& progress) = 0;
  virtual ToolOutcome Commit() = 0;
};

// The current version of DataTable, taken under SharedDataLock so that a
// writer holding the lock never sees its holders change.
std::shared_ptr<const DataBlock> HeldVersion();

// WorkTable's cells for a run's scratch, a short WorkTable left in their
// place: for a run that starts while no spectrum is kept, whose cells no
// tool reads before writing them.
WorkColumns TakeWorkScratch();

// The run of the tool `id`, or null with `refusal` set when it refuses to
// start (or for a tool that runs no other way than at once).
std::unique_ptr<ToolRun> SplinesStart(ToolOutcome& refusal);
std::unique_ptr<ToolRun> FftStart(ToolOutcome& refusal);
std::unique_ptr<ToolRun> IfftStart(ToolOutcome& refusal);

// Start, Compute and Commit in a row, on the calling (main) thread.
ToolOutcome RunAtOnce(std::unique_ptr<ToolRun> run, const ToolOutcome& refusal);
