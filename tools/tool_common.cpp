// Small helpers shared by the numeric tools, and the dispatch of a button
// to its tool.
#include "tools/tool_common.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/shared.h"
#include "platform/message_box.h"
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

void RunToolCommand(USHORT id) {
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
      static_cast<void>(FftCommand());
      break;
    case IDD_IFFT:
      IfftCommand();
      break;
    case IDD_SMOOTH:
      SmoothCommand();
      break;
    default:  // "1T Lang", "2T Lang", "Wave" and anything else run nothing
      break;
  }
}

int FilterBandLimit() { return TransformLength / 2; }

int FilterThresholdLimit() { return RoundToInt(SpectrumMax + 1.0); }
