// Small helpers shared by the numeric tools, and the dispatch of a button
// to its tool.
#include "tools/tool_common.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/shared.h"
#include "platform/message_box.h"
#include "render/helpers.h"
#include "resources/resources.h"
#include "tools/transforms.h"

void ToolNotice(PCSZ text, PCSZ title) {
  WinMessageBox(HWND_DESKTOP, FrameWindow, text, title, 0, MB_OK | MB_ICONHAND);
}

int TruncatedMagnitude(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 2147483648.0)) return std::numeric_limits<int>::max();
  return static_cast<int>(magnitude);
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
      FftCommand();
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
