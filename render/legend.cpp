// The legend of the plot.
#include "render/legend.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "data/shared.h"
#include "platform/core/presentation_space.h"

namespace {

constexpr int kShownChars = 32;  // characters of a name the legend draws
constexpr int kSampleChars = 2;  // the length of an entry's line, in characters

}  // namespace

// Takes SharedDataLock itself, so a caller must not already hold it; DrawLegend then needs only
// the copy.
PlotLegend TakeLegend() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  PlotLegend legend;
  if (ShowLegend == 0) return legend;
  const int series = std::clamp(SeriesCount, 0, kMaxSeries);
  for (int s = 1; s <= series; ++s) {
    if (SeriesNames[s - 1][0] == '\0') continue;
    // Entries are packed: with only series 1 and 3 named, entries 0 and 1 hold series 1 and 3, so
    // the drawn list has no gaps.
    const int k = legend.entries++;
    legend.series[k] = s;
    legend.colors[k] = ColorTable[s];
    std::memcpy(legend.names[k], SeriesNames[s - 1], kSeriesNameChars);
  }
  return legend;
}

void DrawLegend(HPS hps, const PlotLegend& legend, int right, int top, int charWidth, int ascender) {
  if (legend.entries == 0) return;
  int widest = 0;
  for (int k = 0; k < legend.entries; ++k)
    widest = std::max(widest, static_cast<int>(strnlen(legend.names[k], kShownChars)));
  const int margin = charWidth;
  const int lineHeight = ascender + ascender / 2;
  // Names start at a common x that fits the widest: right 600, charWidth 8 and widest 10 give 600
  // - 8 - 80 = 512, with the sample lines from 488 to 508.
  const int textX = right - margin - widest * charWidth;
  for (int k = 0; k < legend.entries; ++k) {
    // y grows upwards, so later entries subtract more: top 400, charWidth 8 and ascender 12 give
    // baselines 380, 362 and so on.
    const int baseline = top - margin - ascender - k * lineHeight;
    GpiSetColor(hps, legend.colors[k]);
    POINTL from{textX - (kSampleChars + 1) * charWidth, baseline + ascender / 3};
    POINTL to{textX - charWidth / 2, baseline + ascender / 3};
    GpiMove(hps, &from);
    GpiLine(hps, &to);
    POINTL at{textX, baseline};
    // The same cut as in the width measurement, so a long name cannot run past the margin reserved
    // for it.
    GpiCharStringAt(hps, &at, static_cast<LONG>(strnlen(legend.names[k], kShownChars)), legend.names[k]);
  }
}
