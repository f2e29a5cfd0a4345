// The drawing pass of the plot.
#pragma once

#include "data/shared.h"
#include "platform/types.h"
#include "render/legend.h"
#include "render/plot_index.h"

// How the series are drawn. Per column: each device column of x from the
// first, last, lowest and highest point of its rows, which covers exactly
// the pixels of every segment. Every segment: one line per pair of rows,
// the slow reference.
enum class PlotPath { PerColumn, EverySegment };

// What a pass reads of the shared state besides the data.
struct PlotSettings {
  int transformed;
  int pointCount;
  int transformLength;
  int lowFreq, hiFreq, threshold;
  int yLog, scaleEachCol;
  int colors[kColumns];
  int background;
  int cx, cy, ascender, charWidth;
  PlotView view;
  int magnitude;      // the bins show magnitudes (applied by the snapshot)
  double binStep;     // x of one bin in spectrum mode; 1 where not above 0
  int xTimes;         // x holds seconds since 1970 UTC: labelled as dates outside spectrum mode
  PlotLegend legend;  // drawn over the series; none without entries
};

// One complete pass into `hps`: clear, snapshot, ranges, layout, x ticks,
// y ticks, axes, filter band, series. The shared state is copied once,
// under SharedDataLock, at the start; the rest works on the copy.
void DrawPlot(HPS hps, PlotPath path = PlotPath::PerColumn);

// The same pass from data and settings given: the steps after the snapshot.
void DrawPlotSource(HPS hps, const PlotSettings& settings, const PlotSource& data,
                    PlotPath path = PlotPath::PerColumn);

// CharHeight and CharWidth, which place the labels, from the font of `hps`;
// set under SharedDataLock.
void TakeCharMetrics(HPS hps);
