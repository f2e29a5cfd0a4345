// Rounding and tick-step helpers; pure functions, safe on any thread.
#pragma once

// x rounded to the nearest integer, halves away from zero. NaN gives 0;
// values beyond the 32-bit range give its nearest end.
int RoundToInt(double x);

// -x when x < 0.0, otherwise x itself (-0.0 and NaN come back unchanged).
double AbsDouble(double x);

// A nice value (1, 2, 5 or 10 times a power of ten) near x > 0: the
// smallest not below x when nearest is 0, the nearest by the thresholds
// 1.5, 3 and 7 otherwise. Zero, negative, infinite or NaN x give 1.0.
double NiceStep(double x, int nearest);
