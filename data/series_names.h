// The names of the series, from an imported file's header, whether the
// legend shows them, and whether x holds times. Both are read by the render thread [R], so they
// change only under SharedDataLock, like the tables they describe.
#pragma once

#include "data/shared.h"

constexpr int kSeriesNameChars = 64;  // a name's characters and its terminator

extern char SeriesNames[kMaxSeries][kSeriesNameChars];  // [R] series 1..9; "" for none
extern int ShowLegend;                                  // [R] View > Legend
// [R] x holds times, seconds since 1970-01-01 UTC: set by an import whose x
// were all dates, cleared by every other load; tools keep it (their x stay
// times) and the pass ignores it in spectrum mode.
extern int XHoldsTimes;

// Every name empty; the caller holds SharedDataLock.
void ClearSeriesNamesLocked();

// True when series 1..series has a name; the caller holds SharedDataLock.
bool AnySeriesNameLocked(int series);
