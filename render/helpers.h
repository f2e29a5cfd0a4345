// Rounding and tick-step helpers; pure functions, safe on any thread.
#pragma once

#include <cmath>
#include <limits>

// x rounded to the nearest integer, halves away from zero. NaN gives 0;
// values beyond the 32-bit range give its nearest end. Inline because the
// drawing pass maps every point through it.
inline int RoundToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int>::min();
  // In range the truncation is defined, and x - i is exactly the fractional
  // part that fmod would give; only that part decides the direction.
  const int i = static_cast<int>(x);
  const double f = x - i;
  return i + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

// -x when x < 0.0, otherwise x itself (-0.0 and NaN come back unchanged).
double AbsDouble(double x);

// A nice value (1, 2, 5 or 10 times a power of ten) near x > 0: the
// smallest not below x when nearest is 0, the nearest by the thresholds
// 1.5, 3 and 7 otherwise. Zero, negative, infinite or NaN x give 1.0; the
// powers of ten stop at 1e-307, so a smaller x gives 1e-307.
double NiceStep(double x, int nearest);
