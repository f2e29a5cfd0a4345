// Conversions of doubles to ints shared by the tools and the drawing pass;
// pure functions, safe on any thread. Every double that becomes an int goes
// through TruncToInt or RoundToInt, so no conversion leaves the int range.
#pragma once

#include <cmath>
#include <limits>

// x truncated toward zero and held to the int range; NaN gives 0.
inline int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

// x rounded to the nearest integer, halves away from zero, and held to the
// int range; NaN gives 0. Inline because the drawing pass maps every point
// through it.
inline int RoundToInt(double x) {
  const int i = TruncToInt(x);
  if (i == std::numeric_limits<int>::max() || i == std::numeric_limits<int>::min()) return i;
  // In range, x - i is exactly the fractional part that fmod would give;
  // only that part decides the direction.
  const double f = x - i;
  return i + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

// A wide integer held to the int range.
inline int ClampToInt(long long r) {
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// -x when x < 0.0, otherwise x itself (-0.0 and NaN come back unchanged).
inline double AbsDouble(double x) { return x < 0.0 ? -1.0 * x : x; }
