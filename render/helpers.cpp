// Rounding and tick-step helpers.
#include "render/helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

double NiceStep(double x, int nearest) {
  if (!(x > 0.0) || !std::isfinite(x)) return 1.0;
  // Within [-324, 308]; held at -307 so that the power stays a normal
  // number and the quotient finite for the tiniest x.
  const int e = std::max(-307, static_cast<int>(std::floor(std::log10(x))));
  const double scale = std::pow(10.0, e);
  const double f = x / scale;
  double m;
  if (nearest == 0) {
    if (f <= 1.0)
      m = 1.0;
    else if (f <= 2.0)
      m = 2.0;
    else if (f <= 5.0)
      m = 5.0;
    else
      m = 10.0;
  } else {
    if (f < 1.5)
      m = 1.0;
    else if (f < 3.0)
      m = 2.0;
    else if (f < 7.0)
      m = 5.0;
    else
      m = 10.0;
  }
  return m * scale;
}
