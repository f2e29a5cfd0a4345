// Cubic-spline resampling of every series onto evenly spaced x.
//
//   AllocVector, FreeVector   the fit's temporary vector
//   SplinesPass               the natural spline of several series at once,
//                             evaluated on an ascending grid
//   SplinesCommand            two passes: all rows onto N = 0.8 PointCount
//                             even points, then those back onto RowCount
//
// The routines keep the 1-based knot numbering of the formulas; the small
// accessors below turn knot k into element k - 1 of a 0-based array.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "data/shared.h"
#include "tools/tool_common.h"
#include "tools/transforms.h"

// ===========================================================================
// Temporary vector
// ===========================================================================
std::vector<double> AllocVector(int lo, int hi) {
  const int size = hi >= lo ? hi - lo + 2 : 1;
  return std::vector<double>(static_cast<std::size_t>(size), 0.0);
}

void FreeVector(std::vector<double>& v, int, int) { std::vector<double>().swap(v); }

// ===========================================================================
// SplinesCommand
// ===========================================================================
namespace {

// A pass's even grid (column 0) and its results (column s for series s),
// `rows` slots a column, at least kMaxRows. Kept out of WorkTable, whose
// slots beyond the knots may still hold a spectrum that the FFT left there.
struct SplinesOutput {
  std::size_t rows;
  std::vector<double> cells;
  SplinesOutput(int series, std::size_t rowsNeeded)
      : rows(std::max<std::size_t>(rowsNeeded, kMaxRows)),
        cells(static_cast<std::size_t>(series + 1) * rows) {}
  double* Column(int c) { return cells.data() + static_cast<std::size_t>(c) * rows; }
};

// One pass for series first..last at once: the natural spline through the
// knots x[0..knots-1] and work slots 0..knots-1 of each series,
// evaluated at grid[0..points-1] into out's series columns, so that no
// DataTable cell changes before both passes are done.
//
// Each series gets the numbers of the textbook routine pair (a forward
// sweep and back substitution for the second derivatives, then bisection
// and the interval's cubic for each point), from the same operations in
// the same order. What depends on the knot x alone
// (the forward sweep's sig, p and y2, each grid point's interval and
// weights) is computed once for all series, and the series' recurrences run
// side by side instead of one after another. The grid ascends, so the
// interval is found by walking on from the last one; with strictly
// increasing knots that is the interval the bisection finds.
// Each of its three loops checks for a cancel every kSplinesCheck rows and
// makes one step of `progress` at its end.
constexpr int kSplinesCheck = 1 << 16;

bool SplinesCancelled(const ToolProgress& progress, int i) {
  return (i & (kSplinesCheck - 1)) == 0 && progress.Cancelled();
}

void SplinesPass(WorkColumns& work, const double* x, const double* grid, int knots, int points, int first,
                 int last, SplinesOutput& out, ToolProgress& progress) {
  const double* knots_y[kColumns];
  for (int s = first; s <= last; ++s) knots_y[s] = work[s];
  auto X = [x](int i) { return x[i - 1]; };
  auto Y = [&knots_y](int s, int i) { return knots_y[s][i - 1]; };
  const int n = knots;
  const int width = last >= first ? last - first + 1 : 1;

  // m: u of every series, later its second derivatives, knot k of series s
  // at (k - 1) * width + s - 1. sweep: sig, p and the forward y2 of knot k
  // at 3 (k - 1), 3 (k - 1) + 1, 3 (k - 1) + 2.
  std::vector<double> m = AllocVector(1, n * width);
  std::vector<double> sweep = AllocVector(1, 3 * n);
  auto M = [&m, width, first](int s, int k) -> double& {
    return m[static_cast<std::size_t>((k - 1) * width + (s - first + 1))];
  };
  auto Sig = [&sweep](int k) -> double& { return sweep[static_cast<std::size_t>(3 * (k - 1) + 1)]; };
  auto P = [&sweep](int k) -> double& { return sweep[static_cast<std::size_t>(3 * (k - 1) + 2)]; };
  auto Y2 = [&sweep](int k) -> double& { return sweep[static_cast<std::size_t>(3 * (k - 1) + 3)]; };
  double slope[kMaxSeries + 1];  // (y[i] - y[i-1]) / (x[i] - x[i-1]) of the interval before knot i

  // Forward sweep; natural end at knot 1.
  Y2(1) = 0.0;
  for (int s = first; s <= last; ++s) {
    M(s, 1) = 0.0;
    slope[s] = (Y(s, 2) - Y(s, 1)) / (X(2) - X(1));
  }
  for (int i = 2; i <= n - 1; ++i) {
    if (SplinesCancelled(progress, i)) return;
    Sig(i) = (X(i) - X(i - 1)) / (X(i + 1) - X(i - 1));
    P(i) = Sig(i) * Y2(i - 1) + 2.0;
    Y2(i) = (Sig(i) - 1.0) / P(i);
    for (int s = first; s <= last; ++s) {
      const double next = (Y(s, i + 1) - Y(s, i)) / (X(i + 1) - X(i));
      const double d = next - slope[s];
      slope[s] = next;
      M(s, i) = (6.0 * d / (X(i + 1) - X(i - 1)) - Sig(i) * M(s, i - 1)) / P(i);
    }
  }
  // Natural end at knot n, then the back substitution, in place over u.
  const double qn = 0.0;
  const double un = 0.0;
  for (int s = first; s <= last; ++s) M(s, n) = (un - qn * M(s, n - 1)) / (qn * Y2(n - 1) + 1.0);
  progress.Step();
  for (int k = n - 1; k >= 1; --k) {
    if (SplinesCancelled(progress, k)) return;
    for (int s = first; s <= last; ++s) M(s, k) = Y2(k) * M(s, k + 1) + M(s, k);
  }
  progress.Step();

  int klo = 1;
  for (int i = 0; i < points; ++i) {
    if (SplinesCancelled(progress, i)) return;
    const double at = grid[i];
    if (!(X(klo) <= at)) klo = 1;
    while (klo < n - 1 && X(klo + 1) <= at) ++klo;
    const int khi = klo + 1;
    const double h = X(khi) - X(klo);
    const double a = (X(khi) - at) / h;
    const double b = (at - X(klo)) / h;
    const double a3 = a * a * a - a;
    const double b3 = b * b * b - b;
    const double hh = h * h;
    for (int s = first; s <= last; ++s)
      out.Column(s)[i] = (a3 * M(s, klo) + b3 * M(s, khi)) * hh / 6.0 + (a * Y(s, klo) + b * Y(s, khi));
  }
  progress.Step();
  FreeVector(sweep, 1, 3 * n);
  FreeVector(m, 1, n * width);
}

// A pass redone for series s alone, in x measured from the first knot in
// units of a power of two near the mean spacing. A natural spline does not depend on the unit of x, but
// where spacings are near 1e155 or below 1e-155 their squares leave the
// doubles and the plain pass gives infinities or NaN even for a straight
// line; in these units spacings are about 1.
void SplinesPassRescaled(WorkColumns& work, int knots, SplinesOutput& out, int points, int s,
                         ToolProgress& progress) {
  const double* x = work[0];
  const double origin = x[0];
  const double spacing = (x[knots - 1] - origin) / (knots - 1);
  if (!(spacing > 0.0) || !std::isfinite(spacing)) return;  // no unit to take: keep the plain results
  const int exponent = std::ilogb(spacing);
  auto unit = [origin, exponent](double v) { return std::ldexp(v - origin, -exponent); };
  std::vector<double> xs(static_cast<std::size_t>(knots));
  for (int k = 0; k < knots; ++k) xs[k] = unit(x[k]);
  std::vector<double> grid(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) grid[i] = unit(out.Column(0)[i]);
  SplinesPass(work, xs.data(), grid.data(), knots, points, s, s, out, progress);
}

bool AllFinite(const double* v, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// One pass; a series whose knots are finite but whose results are not is
// redone in units where its spacings are about 1.
void SplinesPassChecked(WorkColumns& work, int knots, SplinesOutput& out, int points, int series,
                        ToolProgress& progress) {
  SplinesPass(work, work[0], out.Column(0), knots, points, 1, series, out, progress);
  for (int s = 1; s <= series && !progress.Cancelled(); ++s)
    if (!AllFinite(out.Column(s), points) && AllFinite(work[s], knots))
      SplinesPassRescaled(work, knots, out, points, s, progress);
}

// x[i] := (i * range) / (count - 1) + xmin for i < count.
void SplinesEvenGrid(double* x, int count, double xmin, double xmax) {
  const double range = xmax - xmin;
  for (int i = 0; i < count; ++i) x[i] = (i * range) / (count - 1) + xmin;
}

// Extends [xmin, xmax] by x[0..count-1], as the passes keep it.
void SplinesExtremes(const double* x, int count, double& xmin, double& xmax) {
  for (int i = 0; i < count; ++i) {
    if (x[i] > xmax)
      xmax = x[i];
    else if (x[i] < xmin)
      xmin = x[i];
  }
}

bool StrictlyIncreasing(const double* x, int count) {
  for (int i = 1; i < count; ++i)
    if (!(x[i] > x[i - 1])) return false;
  return true;
}

// Both passes from the version `data` into `work` and `out`.
void SplinesCompute(const DataBlock& data, int rows, int n, int series, WorkColumns& work, SplinesOutput& out,
                    ToolProgress& progress) {
  // First pass: all rows as knots, results on n even points.
  work.Reserve(static_cast<std::size_t>(std::max(rows, n)), series + 1);
  for (int c = 0; c <= series; ++c) {
    if (data.Holds(c))
      std::copy(data.columns[c].data(), data.columns[c].data() + rows, work[c]);
    else
      std::fill(work[c], work[c] + rows, MissingValue());
  }
  double xmin = work[0][0];
  double xmax = work[0][0];
  SplinesExtremes(work[0], rows, xmin, xmax);
  SplinesEvenGrid(out.Column(0), n, xmin, xmax);
  SplinesPassChecked(work, rows, out, n, series, progress);
  if (progress.Cancelled()) return;

  // Second pass: the n points as knots, results on `rows` even points.
  for (int c = 0; c <= series; ++c) std::copy(out.Column(c), out.Column(c) + n, work[c]);
  SplinesExtremes(work[0], n, xmin, xmax);
  SplinesEvenGrid(out.Column(0), rows, xmin, xmax);
  SplinesPassChecked(work, n, out, rows, series, progress);
}

// Whether every point of the even grid of `count` points is finite.
bool SplinesGridFinite(double xmin, double xmax, int count) {
  const double range = xmax - xmin;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite((i * range) / (count - 1) + xmin)) return false;
  return true;
}

// Why the data cannot be resampled, or nullptr when they can. Both passes
// need at least two knots, strictly increasing, and both even grids must
// be finite; the knots of the second pass are the first pass's even grid,
// whose points can still collapse when the x range is tiny against the x
// values themselves.
PCSZ SplinesRefusal(int rows, int n) {
  if (rows < 2) return "Splines need at least 2 rows!";
  if (n < 2) return "Too few points left for Splines: at least 2 are needed!";
  const double* x0 = DataTable.Column(0);
  if (!StrictlyIncreasing(x0, rows)) return "Splines need strictly increasing x values!";
  constexpr PCSZ kTooWide = "The x range is too wide for Splines!";
  double xmin = x0[0];
  double xmax = x0[0];
  SplinesExtremes(x0, rows, xmin, xmax);
  const double range = xmax - xmin;
  bool collapses = false;
  double previous = xmin;
  double gridMin = xmin;
  double gridMax = xmax;
  for (int i = 0; i < n; ++i) {
    const double x = (i * range) / (n - 1) + xmin;
    if (!std::isfinite(x)) return kTooWide;
    if (i > 0 && !(x > previous)) collapses = true;
    previous = x;
    SplinesExtremes(&x, 1, gridMin, gridMax);
  }
  // The second pass's grid spans the extremes as the first pass leaves them.
  if (!SplinesGridFinite(gridMin, gridMax, rows)) return kTooWide;
  if (collapses) return "The x range is too narrow for Splines!";
  return nullptr;
}

}  // namespace

namespace {

ToolRefusal SplinesMemory() { return ToolNotice("Not enough memory for Splines!", "Warning"); }

// The passes work in a scratch of their own and leave it as WorkTable: a
// spectrum kept there keeps the slots the passes did not use.
class SplinesRun final : public ToolRun {
 public:
  SplinesRun(int rows, int n, int series) : data_(HeldVersion()), rows_(rows), n_(n), series_(series) {
    if (Transformed == 0) work_ = TakeWorkScratch();
  }

  void Compute(ToolProgress& progress) override {
    progress.SetTotal(6);
    try {
      out_.emplace(series_, static_cast<std::size_t>(std::max(rows_, n_)));
      SplinesCompute(*data_, rows_, n_, series_, work_, *out_, progress);
    } catch (const std::bad_alloc&) {
      failed_ = SplinesMemory();
    }
    data_.reset();  // the commit writes the table: no copy of it for this run
  }

  // The final rows, and behind them, when n > rows, the rows that the first
  // pass leaves there.
  ToolOutcome Commit() override {
    if (failed_) return failed_;
    const std::size_t used = static_cast<std::size_t>(std::max(rows_, n_));
    std::lock_guard<std::mutex> guard(SharedDataLock);
    try {
      DataTable.Reserve(static_cast<std::size_t>(n_));
      if (Transformed != 0) WorkTable.Reserve(used, series_ + 1);
    } catch (const std::bad_alloc&) {
      return SplinesMemory();
    }
    for (int c = 0; c <= series_; ++c) {
      std::copy(out_->Column(c), out_->Column(c) + rows_, DataTable[c]);
      if (n_ > rows_) std::copy(work_[c] + rows_, work_[c] + n_, DataTable[c] + rows_);
    }
    if (Transformed != 0) {
      for (int c = 0; c <= series_; ++c) std::copy(work_[c], work_[c] + used, WorkTable[c]);
    } else {
      WorkTable = std::move(work_);  // nothing reads it before a tool writes it again
    }
    PointCount = n_;
    return std::nullopt;
  }

 private:
  std::shared_ptr<const DataBlock> data_;
  int rows_, n_, series_;
  WorkColumns work_;
  std::optional<SplinesOutput> out_;
  ToolOutcome failed_;
};

}  // namespace

std::unique_ptr<ToolRun> SplinesStart(ToolOutcome& refusal) {
  const int rows = RowCount;
  const int series = ToolSeries();
  const int n = static_cast<int>(PointCount * 0.8);
  if (PCSZ text = SplinesRefusal(rows, n)) {
    refusal = ToolNotice(text, "Warning");
    return nullptr;
  }
  return std::make_unique<SplinesRun>(rows, n, series);
}

ToolOutcome SplinesTool() {
  ToolOutcome refusal;
  std::unique_ptr<ToolRun> run = SplinesStart(refusal);
  return RunAtOnce(std::move(run), refusal);
}

void SplinesCommand() { ShowToolRefusal(SplinesTool()); }
