// The drawing pass of the plot.
#pragma once

#include "platform/types.h"

// One complete pass into `hps`: clear, snapshot, ranges, layout, x ticks,
// y ticks, axes, filter band, series. The shared state is copied once,
// under SharedDataLock, at the start; the rest works on the copy.
void DrawPlot(HPS hps);

// CharHeight and CharWidth, which place the labels, from the font of `hps`;
// set under SharedDataLock.
void TakeCharMetrics(HPS hps);
