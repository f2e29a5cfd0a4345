// Small helpers shared by the numeric tools.
#pragma once

#include <optional>

#include "platform/types.h"

// The box a tool that refuses to run shows, over the main window.
struct ToolRefusal {
  PCSZ text;
  PCSZ title;
  ULONG style;
};
// What a tool did: refused, with its box, or ran (nullopt).
using ToolOutcome = std::optional<ToolRefusal>;

// The refusal of a notice box (OK, hand icon).
ToolRefusal ToolNotice(PCSZ text, PCSZ title);
// Shows the box of a refusal; nothing for a tool that ran.
void ShowToolRefusal(const ToolOutcome& outcome);

// |value| truncated toward zero to a 32-bit int; magnitudes of 2^31 or
// more, infinities and NaN count as 2^31 - 1.
int TruncatedMagnitude(double value);

// The series the tools work on: SeriesCount within 0..9 (it is -1 after a
// file without values).
int ToolSeries();

// True while the data show a spectrum whose complex values are kept in
// WorkTable, TransformLength points per series.
bool SpectraKept();
