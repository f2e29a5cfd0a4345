// Small helpers shared by the numeric tools.
#include "tools/tool_common.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/shared.h"
#include "platform/message_box.h"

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
