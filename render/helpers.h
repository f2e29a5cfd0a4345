// Rounding and tick-step helpers; pure functions, safe on any thread.
#pragma once

#include "data/numeric.h"  // RoundToInt, AbsDouble

// A nice value (1, 2, 5 or 10 times a power of ten) near x > 0: the
// smallest not below x when nearest is 0, the nearest by the thresholds
// 1.5, 3 and 7 otherwise. Zero, negative, infinite or NaN x give 1.0; the
// powers of ten stop at 1e-307, so a smaller x gives 1e-307.
double NiceStep(double x, int nearest);
