// The names of the series, from an imported file's header, and whether
// the legend shows them. Both are read by the render thread [R], so they
// change only under SharedDataLock, like the tables they describe.
#pragma once

#include "data/shared.h"

constexpr int kSeriesNameChars = 64;  // a name's characters and its terminator

extern char SeriesNames[kMaxSeries][kSeriesNameChars];  // [R] series 1..9; "" for none
extern int ShowLegend;                                  // [R] View > Legend

// Every name empty; the caller holds SharedDataLock.
void ClearSeriesNamesLocked();

// True when series 1..series has a name; the caller holds SharedDataLock.
bool AnySeriesNameLocked(int series);
