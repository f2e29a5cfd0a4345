// The legend: the series' names in their colours inside the plot's top
// right corner, when View > Legend is on and the data have names.
#pragma once

#include "data/series_names.h"
#include "platform/types.h"

// What the legend draws, copied under SharedDataLock.
struct PlotLegend {
  int entries = 0;  // named series shown, in series order
  int series[kMaxSeries] = {};
  int colors[kMaxSeries] = {};
  char names[kMaxSeries][kSeriesNameChars] = {};
};

// The legend of the current data: no entries when it is off or no series
// shown has a name.
PlotLegend TakeLegend();

// Draws the entries, each a short line and its name, one under the other
// from (right, top), the plot's top right corner in device pixels.
void DrawLegend(HPS hps, const PlotLegend& legend, int right, int top, int charWidth, int ascender);
