// Small helpers shared by the numeric tools, and the dispatch of a button
// to its tool.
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

ToolRefusal ToolNotice(PCSZ text, PCSZ title) { return ToolRefusal{text, title, MB_OK | MB_ICONHAND}; }

void ShowToolRefusal(const ToolOutcome& outcome) {
  if (outcome) WinMessageBox(HWND_DESKTOP, App.FrameWindow, outcome->text, outcome->title, 0, outcome->style);
}

int TruncatedMagnitude(double value) {
  // A NaN counts as a magnitude beyond every threshold.
  return std::isnan(value) ? std::numeric_limits<int>::max() : TruncToInt(std::fabs(value));
}

int ToolSeries() { return std::clamp(SeriesCount, 0, kMaxSeries); }

bool SpectraKept() {
  return Transformed != 0 && TransformLength >= 2 &&
         2 * static_cast<std::size_t>(TransformLength) <= WorkTable.Rows() &&
         static_cast<std::size_t>(TransformLength) <= DataTable.Rows();
}

namespace {

// What a tool may change, as it stood before the tool ran: a tool that
// changes it resets the view, one that was refused or declined does not.
struct ToolMark {
  int rows, series, points, transformed;
  std::shared_ptr<const DataBlock> data;  // held, so that a change goes into a new version
};

ToolMark MarkBefore() {
  return ToolMark{RowCount, SeriesCount, PointCount, Transformed, DataTable.Version()};
}

bool ChangedSince(const ToolMark& mark) {
  if (mark.rows != RowCount || mark.series != SeriesCount || mark.points != PointCount ||
      mark.transformed != Transformed)
    return true;
  if (DataTable.Version() == mark.data) return false;
  const auto rows = static_cast<std::size_t>(std::max(RowCount, 0));
  for (int c = 0; c <= ToolSeries(); ++c) {
    const double* now = DataTable.Column(c);
    const bool heldBefore = mark.data->Holds(c);
    if ((now == nullptr) != !heldBefore) return true;
    if (now != nullptr && std::memcmp(mark.data->columns[c].data(), now, sizeof(double) * rows) != 0)
      return true;
  }
  return false;
}

ToolOutcome RunTool(USHORT id) {
  switch (id) {
    case IDD_DERIV:
      DerivCommand();
      break;
    case IDD_INTEG:
      IntegCommand();
      break;
    case IDD_SPLINES:
      return SplinesTool();
    case IDD_FFT:
      return FftTool();
    case IDD_IFFT:
      return IfftTool();
    case IDD_SMOOTH:
      return SmoothTool();
    default:  // "1T Lang", "2T Lang", "Wave" and anything else run nothing
      break;
  }
  return std::nullopt;
}

// Runs the tool; a refusal's box is shown, when `show`, before the window
// hears of any change.
ToolOutcome RunToolStep(USHORT id, bool show) {
  const ToolMark mark = MarkBefore();
  const ToolOutcome outcome = RunTool(id);
  if (show) ShowToolRefusal(outcome);
  if (ChangedSince(mark)) {
    ++DataEdits;
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ResetViewLocked();
      // Deriv, Integ or Splines on a spectrum leave values that are no
      // bins' real parts: their magnitude is their size alone.
      if (Transformed != 0 && id != IDD_FFT && id != IDD_SMOOTH) SpectrumImag.Fill(0.0);
    }
    WinSendMsg(App.ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
  }
  return outcome;
}

}  // namespace

bool RunToolCommand(USHORT id) { return !RunToolStep(id, true); }

ToolOutcome RunToolSilently(USHORT id) { return RunToolStep(id, false); }

int FilterBandLimit() { return TransformLength / 2; }

int FilterThresholdLimit() { return RoundToInt(SpectrumMax + 1.0); }
