// Small helpers shared by the numeric tools.
#pragma once

#include "platform/types.h"

// Shows a notice box (OK, hand icon) over the main window.
void ToolNotice(PCSZ text, PCSZ title);

// |value| truncated toward zero to a 32-bit int; magnitudes of 2^31 or
// more, infinities and NaN count as 2^31 - 1.
int TruncatedMagnitude(double value);

// The series the tools work on: SeriesCount within 0..9 (it is -1 after a
// file without values).
int ToolSeries();

// True while the data show a spectrum whose complex values are kept in
// WorkTable, TransformLength points per series.
bool SpectraKept();
