// The series' names and the legend flag.
#include "data/series_names.h"

#include <cstring>

// Holds names in fixed slots, series n at index n - 1; a zero first byte marks a nameless series.
char SeriesNames[kMaxSeries][kSeriesNameChars] = {};
int ShowLegend = 0;
int XHoldsTimes = 0;

void ClearSeriesNamesLocked() { std::memset(SeriesNames, 0, sizeof SeriesNames); }

bool AnySeriesNameLocked(int series) {
  for (int s = 0; s < series && s < kMaxSeries; ++s)
    if (SeriesNames[s][0] != '\0') return true;
  return false;
}
