// The textbook cubic spline as a slow, obvious reference for the spline
// tool: second derivatives by one forward sweep and one back substitution,
// values by bisection and the interval's cubic. Knot k is element k - 1.
#pragma once

#include <vector>

constexpr double kNaturalEnd = 9.9e29;  // boundary derivatives above this ask for a natural end

// Second derivatives of the cubic spline through n knots; x strictly
// ascending. yp1 and ypn are the first derivatives wanted at knots 1 and n;
// a value above 9.9e29 asks for a natural end. n < 2 gives y2 = 0.
// ===========================================================================
// SplineFit: the tridiagonal system of the cubic spline, one forward sweep
// and one back substitution. u is addressed 1..n-1 (std::vector<double>(static_cast<std::size_t>(n + 1), 0.0)
// puts u[i] at element i).
// ===========================================================================
inline void SplineFit(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
  if (n < 2) {
    if (n == 1) y2[0] = 0.0;
    return;
  }
  auto X = [x](int i) { return x[i - 1]; };
  auto Y = [y](int i) { return y[i - 1]; };
  auto Y2 = [y2](int i) -> double& { return y2[i - 1]; };

  std::vector<double> u = std::vector<double>(static_cast<std::size_t>(n + 1), 0.0);
  if (yp1 > kNaturalEnd) {
    Y2(1) = 0.0;
    u[1] = 0.0;
  } else {
    Y2(1) = -0.5;
    u[1] = (3.0 / (X(2) - X(1))) * ((Y(2) - Y(1)) / (X(2) - X(1)) - yp1);
  }
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (X(i) - X(i - 1)) / (X(i + 1) - X(i - 1));
    const double p = sig * Y2(i - 1) + 2.0;
    Y2(i) = (sig - 1.0) / p;
    const double d = (Y(i + 1) - Y(i)) / (X(i + 1) - X(i)) - (Y(i) - Y(i - 1)) / (X(i) - X(i - 1));
    u[i] = (6.0 * d / (X(i + 1) - X(i - 1)) - sig * u[i - 1]) / p;
  }
  double qn = 0.0;
  double un = 0.0;
  if (!(ypn > kNaturalEnd)) {
    qn = 0.5;
    un = (3.0 / (X(n) - X(n - 1))) * (ypn - (Y(n) - Y(n - 1)) / (X(n) - X(n - 1)));
  }
  Y2(n) = (un - qn * u[n - 1]) / (qn * Y2(n - 1) + 1.0);
  for (int k = n - 1; k >= 1; --k) Y2(k) = Y2(k) * Y2(k + 1) + u[k];
}

// *out := the spline through knots 1..n at x; outside the knots the end
// cubic extrapolates. A single knot, or a zero-width interval, gives the
// knot value.
inline void SplineEvaluate(const double* xa, const double* ya, const double* y2a, int n, double x,
                           double* out) {
  auto XA = [xa](int i) { return xa[i - 1]; };
  auto YA = [ya](int i) { return ya[i - 1]; };
  auto Y2A = [y2a](int i) { return y2a[i - 1]; };
  if (n < 2) {
    *out = n == 1 ? YA(1) : 0.0;
    return;
  }
  int klo = 1;
  int khi = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    // Written as selects so the search compiles without branches.
    const bool right = XA(k) > x;
    khi = right ? k : khi;
    klo = right ? klo : k;
  }
  const double h = XA(khi) - XA(klo);
  if (!(h > 0.0)) {
    *out = YA(klo);
    return;
  }
  const double a = (XA(khi) - x) / h;
  const double b = (x - XA(klo)) / h;
  *out =
      ((a * a * a - a) * Y2A(klo) + (b * b * b - b) * Y2A(khi)) * (h * h) / 6.0 + (a * YA(klo) + b * YA(khi));
}
