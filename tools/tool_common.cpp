// Small helpers shared by the numeric tools, and the dispatch of a button
// to its tool.
#include "tools/tool_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/message_box.h"
#include "platform/core/window.h"
#include "data/numeric.h"
#include "resources/resources.h"
#include "tools/transforms.h"

void ToolNotice(PCSZ text, PCSZ title) {
  WinMessageBox(HWND_DESKTOP, FrameWindow, text, title, 0, MB_OK | MB_ICONHAND);
}

int TruncatedMagnitude(double value) {
  // A NaN counts as a magnitude beyond every threshold.
  return std::isnan(value) ? std::numeric_limits<int>::max() : TruncToInt(std::fabs(value));
}

int ToolSeries() { return std::clamp(SeriesCount, 0, kMaxSeries); }

bool SpectraKept() { return Transformed != 0 && TransformLength >= 2 && TransformLength <= kMaxTransform; }

namespace {

// What a tool may change, as it stood before the tool ran: a tool that
// changes it resets the view, one that was refused or declined does not.
struct ToolMark {
  int rows, series, points, transformed;
};
double ToolBefore[kColumns][kMaxRows];

ToolMark MarkBefore() {
  const ToolMark mark{RowCount, SeriesCount, PointCount, Transformed};
  const int rows = std::clamp(RowCount, 0, kMaxRows);
  for (int c = 0; c <= ToolSeries(); ++c) std::memcpy(ToolBefore[c], DataTable[c], sizeof(double) * rows);
  return mark;
}

bool ChangedSince(const ToolMark& mark) {
  if (mark.rows != RowCount || mark.series != SeriesCount || mark.points != PointCount ||
      mark.transformed != Transformed)
    return true;
  const int rows = std::clamp(RowCount, 0, kMaxRows);
  for (int c = 0; c <= ToolSeries(); ++c)
    if (std::memcmp(ToolBefore[c], DataTable[c], sizeof(double) * rows) != 0) return true;
  return false;
}

bool RunTool(USHORT id) {
  switch (id) {
    case IDD_DERIV:
      DerivCommand();
      break;
    case IDD_INTEG:
      IntegCommand();
      break;
    case IDD_SPLINES:
      SplinesCommand();
      break;
    case IDD_FFT:
      return FftCommand();
    case IDD_IFFT:
      IfftCommand();
      break;
    case IDD_SMOOTH:
      SmoothCommand();
      break;
    default:  // "1T Lang", "2T Lang", "Wave" and anything else run nothing
      break;
  }
  return true;
}

}  // namespace

bool RunToolCommand(USHORT id) {
  const ToolMark mark = MarkBefore();
  const bool done = RunTool(id);
  if (ChangedSince(mark)) {
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ResetViewLocked();
      // Deriv, Integ or Splines on a spectrum leave values that are no
      // bins' real parts: their magnitude is their size alone.
      if (Transformed != 0 && id != IDD_FFT && id != IDD_SMOOTH)
        std::memset(SpectrumImag, 0, sizeof SpectrumImag);
    }
    WinSendMsg(ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
  }
  return done;
}

int FilterBandLimit() { return TransformLength / 2; }

int FilterThresholdLimit() { return RoundToInt(SpectrumMax + 1.0); }
