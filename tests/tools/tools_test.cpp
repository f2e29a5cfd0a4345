// The numeric tools: derivative and integral, spline resampling, the FFT and
// its inverse, the frequency filter. The tools run on the shared tables, so
// every test starts from the start-up state; message boxes go to a scripted
// host that records them and answers as the test says.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/shared.h"
#include "platform/core/dialog.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"
#include "resources/resources.h"
#include "tests/tools/spline_reference.h"
#include "tools/transforms.h"

namespace {

// Compared exactly: the FFT tests expect SpectrumScale to equal this constant and a shown bin to
// equal the real part divided by it, bit for bit. Fewer digits here would fail those checks
// although the tool had not changed.
constexpr double kPi = 3.141592653589793;
// The style of a refusal, which ExpectNotice requires. It differs from kQuestion in its buttons
// alone, so the style is what tells a notice from Smooth's question.
constexpr ULONG kNotice = MB_OK | MB_ICONHAND;
constexpr ULONG kQuestion = MB_YESNO | MB_ICONHAND;

// ---------------------------------------------------------------------------
// Scripted message boxes
// ---------------------------------------------------------------------------
struct Box {
  HWND owner;
  // The texts are copied into strings, so a record stays readable after the caller reuses its
  // buffer, as may happen with the shared MessageText.
  std::string title;
  std::string text;
  ULONG style;
};

// Replaces the real dialogs while a test runs. A box returns at once with the scripted answer, so
// a command that asks a question runs through in a single call, and the test looks at the recorded
// boxes afterwards, in the order they were shown.
class ScriptedHost : public DialogHost {
 public:
  // The same answer goes to notices and to questions. The title and the text are turned into
  // std::string here, so neither may be null.
  ULONG MessageBox(HWND owner, PCSZ title, PCSZ text, ULONG style) override {
    boxes.push_back({owner, title, text, style});
    return answer;
  }
  // ADD_FAILURE marks the test as failed but does not stop it; the dialog structure is left as the
  // caller filled it.
  void FileDialog(HWND, FILEDLG*) override { ADD_FAILURE() << "no tool asks for a file"; }
  std::vector<Box> boxes;
  // Yes by default, so Smooth carries out its edit unless a test sets another answer before the
  // command.
  ULONG answer = MBID_YES;
};

// Stands in for the main window as the owner of the boxes.
WindowRec FakeFrame;

// ---------------------------------------------------------------------------
// State helpers
// ---------------------------------------------------------------------------
// Everything a tool may change, for "nothing changes" checks (bitwise, so
// NaN compares equal to itself).
struct Snapshot {
  // Row r of column c is element c * kMaxRows + r. The Smooth fixture relies on this layout: its
  // series 1 starts at element kMaxRows.
  std::vector<double> data;
  // Slot i of column c is element c * kWorkRows + i. A spectrum is stored as pairs, so bin r of
  // series 1 has its real part at kWorkRows + 2 * r and its imaginary part one further.
  std::vector<double> work;
  // Integers without names: a mismatch prints two lists, which are read by the order in which
  // Capture fills them.
  std::vector<int> counts;
  std::vector<double> spectrum;
};

// Copies whole columns and not just the rows up to RowCount, so a write behind the data shows up
// as a change too. It takes no lock, so it belongs in tests where no other thread is writing the
// tables.
Snapshot Capture() {
  Snapshot s;
  // The columns one after another, kMaxRows cells each.
  for (int c = 0; c < kColumns; ++c)
    s.data.insert(s.data.end(), DataTable.Column(c), DataTable.Column(c) + kMaxRows);
  // Reads the table as one block of kColumns * kWorkRows doubles, which needs its columns to lie
  // one after another without gaps.
  s.work.assign(&WorkTable[0][0], &WorkTable[0][0] + kColumns * kWorkRows);
  s.counts = {RowCount,    SeriesCount, PointCount, SavedRowCount, TransformLength,
              Transformed, LowFreq,     HiFreq,     Threshold};
  s.spectrum = {SpectrumMax, SpectrumScale};
  return s;
}

// The sizes are compared first, so memcmp does not read past the shorter vector. Unlike ==, this
// tells 0.0 from -0.0 and accepts a NaN as equal to the same NaN.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Takes a second snapshot and compares it part by part, so a failure names the table that changed.
// View, DataEdits and MessageText are not in the snapshot; a test that cares about them has to
// check them itself.
void ExpectUnchanged(const Snapshot& before) {
  const Snapshot now = Capture();
  EXPECT_TRUE(SameBits(before.data, now.data)) << "DataTable changed";
  EXPECT_TRUE(SameBits(before.work, now.work)) << "WorkTable changed";
  EXPECT_EQ(before.counts, now.counts) << "counts or parameters changed";
  EXPECT_TRUE(SameBits(before.spectrum, now.spectrum)) << "SpectrumMax or SpectrumScale changed";
}

// Rows of x and of each series; PointCount follows RowCount as after a load.
void SetData(const std::vector<double>& x, const std::vector<std::vector<double>>& series) {
  // Covers the counts and the cells together, so a thread that reads under the lock does not see
  // the new RowCount with the old cells.
  std::lock_guard<std::mutex> guard(SharedDataLock);
  // Room has to be made before the loop below writes, since x may be longer than what the table
  // holds so far.
  DataTable.Reserve(x.size());
  RowCount = static_cast<int>(x.size());
  SeriesCount = static_cast<int>(series.size());
  PointCount = RowCount;
  // Column 0 is x and series s goes to column s + 1. A series shorter than x would be read past
  // its end. Cells behind the new rows and series keep their old values, and Transformed is not
  // touched, so after an FFT a test must leave spectrum mode itself before it loads new data for
  // another one.
  for (std::size_t i = 0; i < x.size(); ++i) {
    DataTable[0][i] = x[i];
    for (std::size_t s = 0; s < series.size(); ++s) DataTable[s + 1][i] = series[s][i];
  }
}

// Returns a copy, which a test needs as the "before" values because the tools overwrite the table
// in place. rows may exceed RowCount, to look at cells behind the data.
std::vector<double> Column(int c, int rows) { return std::vector<double>(DataTable[c], DataTable[c] + rows); }

// Sorted, unevenly spaced x values in [lo, hi].
std::vector<double> UnevenX(int count, double lo, double hi, unsigned seed) {
  // A fixed seed gives the same grid on each run, so a failure can be repeated.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> step(0.2, 1.8);
  std::vector<double> x(count);
  double at = 0.0;
  // The steps are at least 0.2 and below 1.8, so the values strictly increase, and neighbouring
  // gaps can differ by a factor of up to nine. That is what makes the grid unsuitable for code
  // that assumes one step.
  for (double& v : x) v = (at += step(gen));
  const double first = x.front();
  const double last = x.back();
  // Maps the first value to lo exactly, as its offset is 0, and the last to hi up to rounding.
  // count must be at least 2: with a single value, last - first is 0 and the result is 0 / 0.
  for (double& v : x) v = lo + (v - first) * (hi - lo) / (last - first);
  return x;
}

// Base of the tests that run commands on the shared tables. Those tables, the frame window and the
// dialog host are global, so SetUp puts them into a known state and TearDown takes back the two
// pointers that refer to objects of the test.
class Tools : public ::testing::Test {
 protected:
  // The reset comes first, because the default data set and the frame window are then placed into
  // the state it leaves. The sine of 2048 rows is what a test finds unless it calls SetData.
  void SetUp() override {
    ResetSharedState();
    LoadDefaultDataSet();
    App.FrameWindow = RegisterWindowRec(&FakeFrame);
    previous_ = SetDialogHost(&host);
  }
  // The old host goes back before the fixture is destroyed, since the installed one is a member of
  // it and the global pointer would otherwise outlive its object.
  void TearDown() override {
    SetDialogHost(previous_);
    RetireWindowRec(App.FrameWindow);
    App.FrameWindow = nullptr;
  }
  // The only box shown, which must be a notice of the main window.
  void ExpectNotice(const char* title, const char* text) {
    // A fatal check, so boxes[0] is not read when no box came up. It returns from this helper
    // alone; the calling test goes on.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].owner, App.FrameWindow);
    EXPECT_EQ(host.boxes[0].title, title);
    EXPECT_EQ(host.boxes[0].text, text);
    EXPECT_EQ(host.boxes[0].style, kNotice);
  }
  ScriptedHost host;

 private:
  DialogHost* previous_ = nullptr;
};

// ===========================================================================
// Derivative and integral
// ===========================================================================
TEST_F(Tools, DerivOfStartupDataIsTheChordSlopeAtMidpoints) {
  // x and y are copied before the command, which writes midpoints and slopes over the very cells
  // they come from.
  const std::vector<double> x = Column(0, 2048);
  const std::vector<double> y = Column(1, 2048);
  DerivCommand();
  EXPECT_EQ(RowCount, 2047);
  EXPECT_EQ(PointCount, 2047);
  double worst = 0.0;
  for (int k = 0; k < 2047; ++k) {
    // Exact equality holds because the test uses the same expression in the same order as it
    // expects of the tool. Writing the midpoint as x[k] + dx / 2 could round differently.
    ASSERT_EQ(DataTable[0][k], (x[k + 1] + x[k]) / 2.0) << k;
    ASSERT_EQ(DataTable[1][k], (y[k + 1] - y[k]) / (x[k + 1] - x[k])) << k;
    worst = std::max(worst, std::fabs(DataTable[1][k] - std::cos(DataTable[0][k])));
  }
  // The chord slope of a sine misses the cosine at the midpoint by about h * h / 24. Here h = 4 pi
  // / 2047, about 0.00614, which gives 1.6e-6, well inside the limit.
  EXPECT_LT(worst, 1e-5);
  // The dropped row keeps its old values behind RowCount.
  EXPECT_EQ(DataTable[0][2047], x[2047]);
  EXPECT_EQ(DataTable[1][2047], y[2047]);
  EXPECT_TRUE(host.boxes.empty());
}

// A line's chord slope does not depend on the spacing, so a derivative that used one common step
// for the table would fail here. The small tolerance is for the rounding of y, which the division
// by a small dx enlarges.
TEST_F(Tools, DerivOfLinesIsTheirSlopesOnUnevenX) {
  const std::vector<double> x = UnevenX(300, -5.0, 11.0, 7);
  std::vector<double> a, b;
  for (double v : x) {
    a.push_back(3.0 * v - 2.0);
    b.push_back(-0.5 * v + 7.0);
  }
  SetData(x, {a, b});
  DerivCommand();
  ASSERT_EQ(RowCount, 299);
  for (int k = 0; k < 299; ++k) {
    EXPECT_NEAR(DataTable[1][k], 3.0, 1e-11) << k;
    EXPECT_NEAR(DataTable[2][k], -0.5, 1e-11) << k;
  }
}

TEST_F(Tools, EqualXGiveSlopeZeroAndAFlatIntegral) {
  SetData({0.0, 1.0, 1.0, 2.0}, {{0.0, 1.0, 5.0, 7.0}});
  IntegCommand();
  // Running trapezoids: 0, then (0 + 1) / 2 * 1 = 0.5, then a step of width 0 that adds nothing,
  // then (5 + 7) / 2 * 1 = 6 on top, giving 6.5.
  EXPECT_EQ(Column(1, 4), (std::vector<double>{0.0, 0.5, 0.5, 6.5}));
  EXPECT_EQ(PointCount, 4);

  // The data are set again because Integ has replaced the series with its integral.
  SetData({0.0, 1.0, 1.0, 2.0}, {{0.0, 1.0, 5.0, 7.0}});
  DerivCommand();
  ASSERT_EQ(RowCount, 3);
  EXPECT_EQ(Column(0, 3), (std::vector<double>{0.5, 1.0, 1.5}));
  // Slopes 1 / 1 = 1, then 0 by rule for the pair with dx = 0, where a division would give
  // infinity, then (7 - 5) / 1 = 2. The pair of equal x still yields a row, at their common x of
  // 1.
  EXPECT_EQ(Column(1, 3), (std::vector<double>{1.0, 0.0, 2.0}));
}

TEST_F(Tools, DerivOnFewRows) {
  // Two rows become one: x = (1 + 3) / 2 = 2 and slope (10 - 4) / (3 - 1) = 3. The following calls
  // then run on what the previous one left, down to the empty table.
  SetData({1.0, 3.0}, {{4.0, 10.0}});
  DerivCommand();
  EXPECT_EQ(RowCount, 1);
  EXPECT_EQ(PointCount, 1);
  EXPECT_EQ(DataTable[0][0], 2.0);
  EXPECT_EQ(DataTable[1][0], 3.0);

  DerivCommand();  // one row: none left
  EXPECT_EQ(RowCount, 0);
  EXPECT_EQ(PointCount, 0);

  const Snapshot before = Capture();
  DerivCommand();  // no rows: nothing to do
  ExpectUnchanged(before);
  EXPECT_TRUE(host.boxes.empty());
}

// A long table's derivative is shared among threads; every value is the
// one a single pass gives, also where the pieces meet, and equal x still
// give slope 0.
TEST_F(Tools, DerivOfALongTableIsThatOfOnePass) {
  // Seven rows more than 2^20, so the length is not a power of two and an even split into pieces
  // cannot be taken for granted.
  const int rows = (1 << 20) + 7;
  std::vector<double> x = UnevenX(rows, -3.0, 5.0, 11), y(rows), z(rows);
  for (int i = 0; i < rows; ++i) {
    y[i] = std::sin(0.001 * i) * (1.0 + 0.1 * (i % 7));
    z[i] = std::cos(0.003 * i);
  }
  // 174763 is about a sixth of 2^20. The loop reaches i = 1000, 175763 and so on up to 874815, six
  // pairs of equal x, and x stays in ascending order.
  for (int i = 1000; i < rows; i += 174763) x[i] = x[i - 1];  // near some piece boundaries
  {
    // The block ends the guard before the command runs: SharedDataLock is a plain std::mutex,
    // which one thread may not lock a second time.
    std::lock_guard<std::mutex> guard(SharedDataLock);
    DataTable.Reserve(static_cast<std::size_t>(rows));
    std::copy(x.begin(), x.end(), DataTable[0]);
    std::copy(y.begin(), y.end(), DataTable[1]);
    std::copy(z.begin(), z.end(), DataTable[2]);
    RowCount = PointCount = rows;
    SeriesCount = 2;
  }
  DerivCommand();
  ASSERT_EQ(RowCount, rows - 1);
  for (int i = 0; i + 1 < rows; ++i) {
    const double dx = x[i + 1] - x[i];
    // Compared exactly against the untouched copies. A piece that read its neighbour's first row
    // after that had been overwritten would give a wrong value in the last row of the piece, which
    // this check finds.
    ASSERT_EQ(DataTable[1][i], dx == 0.0 ? 0.0 : (y[i + 1] - y[i]) / dx) << i;
    ASSERT_EQ(DataTable[2][i], dx == 0.0 ? 0.0 : (z[i + 1] - z[i]) / dx) << i;
    ASSERT_EQ(DataTable[0][i], (x[i + 1] + x[i]) / 2.0) << i;
  }
  EXPECT_EQ(DataTable[1][rows - 1], y[rows - 1]);  // the row behind is left alone
}

// Two exact answers: the trapezoid rule integrates a constant without error on any spacing, giving
// 2.5 * (x - x[0]), and the start-up sine has a known integral.
TEST_F(Tools, IntegOfAConstantAndOfStartupData) {
  const std::vector<double> x = UnevenX(500, -3.0, 4.0, 11);
  SetData(x, {std::vector<double>(x.size(), 2.5)});
  IntegCommand();
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(DataTable[1][i], 2.5 * (x[i] - x[0]), 1e-12) << i;

  ResetSharedState();
  LoadDefaultDataSet();
  IntegCommand();
  EXPECT_EQ(RowCount, 2048);
  EXPECT_EQ(PointCount, 2048);
  EXPECT_EQ(DataTable[1][0], 0.0);
  double worst = 0.0;
  // The integral of the sine from -2 pi to x is cos(-2 pi) - cos(x) = 1 - cos(x). With the step 4
  // pi / 2047 the trapezoid rule is off by at most about h * h / 6 = 6.3e-6, so the limit leaves
  // room.
  for (int i = 0; i < 2048; ++i)
    worst = std::max(worst, std::fabs(DataTable[1][i] - (1.0 - std::cos(DataTable[0][i]))));
  EXPECT_LT(worst, 1e-4);
}

// An integral starts at 0 in the first row, whatever the value there, so a single row turns into
// zeros while its x stays.
TEST_F(Tools, IntegOfOneRowIsZero) {
  SetData({3.0}, {{8.0}, {-1.0}});
  IntegCommand();
  EXPECT_EQ(RowCount, 1);
  EXPECT_EQ(DataTable[1][0], 0.0);
  EXPECT_EQ(DataTable[2][0], 0.0);
  EXPECT_EQ(DataTable[0][0], 3.0);
}

// Each series depends on itself alone, and nothing behind RowCount or
// SeriesCount is written.
TEST_F(Tools, SeriesAreIndependentAndCellsBehindStay) {
  const std::vector<double> x = UnevenX(64, 0.0, 9.0, 3);
  std::vector<std::vector<double>> series(3, std::vector<double>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) {
    series[0][i] = std::sin(x[i]);
    series[1][i] = x[i] * x[i];
    series[2][i] = std::exp(-x[i]);
  }
  // Both commands take no arguments and return nothing, so one loop serves them. For each, the
  // three series are first run alone as column 1, then together, and the two results must agree
  // exactly.
  for (auto command : {DerivCommand, IntegCommand}) {
    std::vector<std::vector<double>> alone;
    for (const auto& s : series) {
      SetData(x, {s});
      command();
      // RowCount is read after the command: 63 rows for Deriv, 64 for Integ.
      alone.push_back(Column(1, RowCount));
    }
    SetData(x, series);
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      // Marks row 64 in each column, and the next line marks the fourth series column over the
      // data rows. With three series of 64 rows both lie just outside the data, where a loop
      // running one too far would write first.
      for (int c = 0; c < kColumns; ++c) DataTable[c][64] = 42.0;  // first row behind
      for (int r = 0; r < 64; ++r) DataTable[4][r] = 43.0;         // first column behind
    }
    command();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(Column(s + 1, RowCount), alone[s]) << "series " << s + 1;
    for (int c = 0; c < kColumns; ++c) EXPECT_EQ(DataTable[c][64], 42.0) << c;
    for (int r = 0; r < 64; ++r) EXPECT_EQ(DataTable[4][r], 43.0) << r;
    EXPECT_EQ(PointCount, RowCount);
  }
}

// ===========================================================================
// Spline routines against a dense solve of the same system
// ===========================================================================
// Second derivatives of the cubic spline by Gaussian elimination with
// partial pivoting on the full n x n matrix; a boundary derivative above
// 9.9e29 is a natural end.
std::vector<long double> DenseSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y,
                                                double yp1, double ypn) {
  const std::size_t n = x.size();
  // Fewer than two knots have no interval to solve for. Above 4097 knots the full matrix is not
  // built and zeros come back, so a comparison case has to stay within that size.
  if (n < 2 || n > 4097) return std::vector<long double>(n, 0.0L);
  // One column more than the matrix needs: column n holds the right-hand side, so the row
  // operations below carry it along.
  std::vector<std::vector<long double>> a(n, std::vector<long double>(n + 1, 0.0L));
  auto h = [&](std::size_t i) { return static_cast<long double>(x[i + 1]) - x[i]; };
  auto slope = [&](std::size_t i) { return (static_cast<long double>(y[i + 1]) - y[i]) / h(i); };
  // A natural end is the equation m[0] = 0. Otherwise the row fixes the first derivative at the
  // first knot: 2 h m[0] + h m[1] = 6 (slope - yp1). The comparison is strict, as in SplineFit, so
  // 9.9e29 itself counts as a given derivative.
  if (yp1 > 9.9e29) {
    a[0][0] = 1.0L;
  } else {
    a[0][0] = 2.0L * h(0);
    a[0][1] = h(0);
    a[0][n] = 6.0L * (slope(0) - yp1);
  }
  // An inner row states that the cubics on both sides of knot i have the same first derivative
  // there. With two knots the loop does not run and the end rows are the whole system.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    a[i][i - 1] = h(i - 1);
    a[i][i] = 2.0L * (h(i - 1) + h(i));
    a[i][i + 1] = h(i);
    a[i][n] = 6.0L * (slope(i) - slope(i - 1));
  }
  if (ypn > 9.9e29) {
    a[n - 1][n - 1] = 1.0L;
  } else {
    a[n - 1][n - 2] = h(n - 2);
    a[n - 1][n - 1] = 2.0L * h(n - 2);
    a[n - 1][n] = 6.0L * (ypn - slope(n - 2));
  }
  // Takes the largest entry left in the column as pivot and swaps whole rows, right-hand side
  // included. This is a different path to the solution from SplineFit's two sweeps, so an error in
  // one is unlikely to be repeated in the other.
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const long double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<long double> m(n);
  // Counts down from n - 1 to 0 with an unsigned index: the test comes before the decrement, so
  // the loop ends at 0 without wrapping into the body.
  for (std::size_t r = n; r-- > 0;) {
    long double sum = a[r][n];
    for (std::size_t k = r + 1; k < n; ++k) sum -= a[r][k] * m[k];
    m[r] = sum / a[r][r];
  }
  return m;
}

// The spline with second derivatives m at t, by a linear search for the
// interval (the end intervals extend outward).
long double DenseEvaluate(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<long double>& m, double t) {
  // i stops at size - 2, so i + 1 stays a valid knot and points beyond the last one use the last
  // interval. At least two knots are needed. A point that equals an inner knot belongs to the
  // interval on its right.
  std::size_t i = 0;
  while (i + 2 < x.size() && t >= x[i + 1]) ++i;
  const long double h = static_cast<long double>(x[i + 1]) - x[i];
  const long double a = (x[i + 1] - static_cast<long double>(t)) / h;
  const long double b = (t - static_cast<long double>(x[i])) / h;
  return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6.0L;
}

struct SplineCase {
  const char* name;
  int knots;
  // The end derivatives are handed to SplineFit as they are. 5e30 lies above the limit of 9.9e29
  // and so asks for a natural end.
  double yp1;
  double ypn;
};

class SplineRoutines : public ::testing::TestWithParam<SplineCase> {};

// Fits the same knots with SplineFit and with the dense solver, then compares second derivatives
// and values. The spline tests further down use these routines to predict the command's output, so
// they must be shown to be right here.
TEST_P(SplineRoutines, MatchADenseSolveOfTheSameSystem) {
  const SplineCase& c = GetParam();
  const std::vector<double> x = UnevenX(c.knots, -2.0, 5.0, 19);
  std::vector<double> y;
  for (double v : x) y.push_back(std::sin(2.0 * v) + 0.1 * v * v);
  std::vector<double> y2(x.size());
  SplineFit(x.data(), y.data(), c.knots, c.yp1, c.ypn, y2.data());
  const std::vector<long double> m = DenseSecondDerivatives(x, y, c.yp1, c.ypn);

  // Differences relative to the largest reference magnitude (at least 1).
  long double y2Size = 1.0L;
  // Dividing by the largest magnitude, and not by each value, keeps a reference value near zero
  // from turning a tiny rounding error into a large relative one.
  for (long double v : m) y2Size = std::max(y2Size, std::fabs(v));
  double y2Error = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k)
    y2Error = std::max(y2Error, static_cast<double>(std::fabs(y2[k] - m[k]) / y2Size));
  std::vector<double> at, got;
  std::vector<long double> want;
  long double valueSize = 1.0L;
  for (int i = 0; i <= 2000; ++i) {
    // From -3 to 6 while the knots span -2 to 5, so the end cubics are checked where they
    // extrapolate.
    at.push_back(-3.0 + 9.0 * i / 2000.0);  // one unit beyond either end
    double out = 0.0;
    SplineEvaluate(x.data(), y.data(), y2.data(), c.knots, at.back(), &out);
    got.push_back(out);
    want.push_back(DenseEvaluate(x, y, m, at.back()));
    valueSize = std::max(valueSize, std::fabs(want.back()));
  }
  double valueError = 0.0;
  for (std::size_t i = 0; i < at.size(); ++i)
    valueError = std::max(valueError, static_cast<double>(std::fabs(got[i] - want[i]) / valueSize));
  for (std::size_t k = 0; k < x.size(); ++k) {
    double out = 0.0;
    SplineEvaluate(x.data(), y.data(), y2.data(), c.knots, x[k], &out);
    // Exact even after the fit: at a knot one of a and b is h / h = 1 and the other 0, so a * a *
    // a - a and its counterpart vanish and the knot's y is left.
    EXPECT_EQ(out, y[k]) << "knot " << k + 1;
  }
  std::printf("[ spline  ] %s: largest relative difference %.3g in y2, %.3g in values\n", c.name, y2Error,
              valueError);
  RecordProperty("y2_error", std::to_string(y2Error));
  RecordProperty("value_error", std::to_string(valueError));
  EXPECT_LT(y2Error, 1e-10);
  EXPECT_LT(valueError, 1e-11);
}

// The last argument builds the test names from the cases. googletest needs them unique and made of
// letters, digits and underscores, which holds for the other name functions here as well.
INSTANTIATE_TEST_SUITE_P(Tools, SplineRoutines,
                         ::testing::Values(SplineCase{"Natural", 60, 5e30, 5e30},
                                           SplineCase{"Clamped", 60, 1.5, -2.0},
                                           SplineCase{"MixedEnds", 25, 5e30, 0.25},
                                           // 9.9e29 itself is a given derivative, not a natural end.
                                           SplineCase{"ThresholdIsStrict", 8, 9.9e29, 5e30},
                                           SplineCase{"TwoKnots", 2, 5e30, 5e30}),
                         [](const auto& p) { return std::string(p.param.name); });

// ===========================================================================
// Splines command
// ===========================================================================
TEST_F(Tools, SplinesOnStartupDataKeepsTheSine) {
  const double first = DataTable[1][0];
  const double last = DataTable[1][2047];
  SplinesCommand();
  EXPECT_EQ(RowCount, 2048);
  // The count of intermediate points is 0.8 * 2048 = 1638.4, truncated. RowCount does not follow
  // it: the second pass goes back to the original number of rows.
  EXPECT_EQ(PointCount, 1638);
  EXPECT_TRUE(host.boxes.empty());
  double worstX = 0.0;
  double worstY = 0.0;
  for (int i = 0; i < 2048; ++i) {
    worstX = std::max(worstX, std::fabs(DataTable[0][i] - (-2.0 * kPi + 4.0 * kPi * i / 2047)));
    worstY = std::max(worstY, std::fabs(DataTable[1][i] - std::sin(DataTable[0][i])));
  }
  EXPECT_LT(worstX, 1e-13);
  EXPECT_LT(worstY, 1e-9);
  // The first grid point is lo itself, a knot, so its value comes back exactly. The last one is
  // computed as i * range / (count - 1) + lo and may round, so it gets a tolerance.
  EXPECT_EQ(DataTable[1][0], first);
  EXPECT_NEAR(DataTable[1][2047], last, 1e-12);
}

// A line has second derivatives of 0, which natural ends allow, so both passes must reproduce it
// while the uneven x become an even grid with steps of 13 / 699. PointCount drops to 0.8 * 700 =
// 560.
TEST_F(Tools, SplinesKeepLinesAndEvenTheGrid) {
  const std::vector<double> x = UnevenX(700, -4.0, 9.0, 5);
  std::vector<double> a, b;
  for (double v : x) {
    a.push_back(2.0 * v + 1.0);
    b.push_back(-v);
  }
  SetData(x, {a, b});
  SplinesCommand();
  EXPECT_EQ(RowCount, 700);
  EXPECT_EQ(PointCount, 560);
  for (int i = 0; i < 700; ++i) {
    const double t = DataTable[0][i];
    ASSERT_NEAR(t, -4.0 + 13.0 * i / 699.0, 1e-12) << i;
    ASSERT_NEAR(DataTable[1][i], 2.0 * t + 1.0, 1e-10) << i;
    ASSERT_NEAR(DataTable[2][i], -t, 1e-10) << i;
  }
  EXPECT_EQ(DataTable[0][0], -4.0);
  EXPECT_EQ(DataTable[1][0], a[0]);
}

// Spacings whose squares leave the doubles (1e160 squared overflows, 1e-170
// squared underflows while the slopes' differences divided by it overflow):
// a straight line stays that line, on even and on uneven x.
TEST_F(Tools, SplinesKeepLinesAtExtremeSpacings) {
  for (double spacing : {1e160, 1e-170}) {
    for (bool even : {true, false}) {
      SCOPED_TRACE(testing::Message() << "spacing " << spacing << (even ? ", even" : ", uneven"));
      std::vector<double> x = UnevenX(40, 0.0, 39.0, 3);
      if (even)
        for (int i = 0; i < 40; ++i) x[i] = i;
      std::vector<double> a, b;
      for (double& v : x) {
        // The series are computed from v before it is scaled two lines down. Their values so stay
        // of ordinary size, and only x reaches the extreme range.
        a.push_back(3.0 + 2.0 * v);
        b.push_back(-0.5 * v);
        v *= spacing;
      }
      SetData(x, {a, b});
      SplinesCommand();
      ASSERT_TRUE(host.boxes.empty());
      for (int i = 0; i < 40; ++i) {
        const double t = DataTable[0][i] / spacing;
        ASSERT_NEAR(t, i, 1e-12) << i;
        ASSERT_NEAR(DataTable[1][i], 3.0 + 2.0 * t, 1e-10) << i;
        ASSERT_NEAR(DataTable[2][i], -0.5 * t, 1e-10) << i;
      }
    }
  }
}

// A press truncates 0.8 times the previous PointCount: 1638 gives 1310.4 and so 1310, and 536
// gives 428.8 and so 428. The count shrinks from its own last value and not from RowCount, which
// stays at 2048.
TEST_F(Tools, RepeatedSplinesCoarsenByFourFifths) {
  std::vector<int> counts;
  for (int press = 0; press < 8; ++press) {
    SplinesCommand();
    counts.push_back(PointCount);
    EXPECT_EQ(RowCount, 2048);
  }
  EXPECT_EQ(counts, (std::vector<int>{1638, 1310, 1048, 838, 670, 536, 428, 342}));
}

// The command's two passes spelled out with SplineFit and SplineEvaluate,
// one series and one point at a time: x and the series afterwards, rows
// 0..max(rows, n) - 1.
std::vector<std::vector<double>> SplinesByTheRoutines(int rows, int n, int series) {
  auto evenGrid = [](int count, double lo, double hi) {
    std::vector<double> g(count);
    // The order of operations matters for the bitwise comparison: multiply by the range, divide,
    // then add lo. It is also why large ranges are refused, as i * (hi - lo) can overflow while
    // the grid point itself would be finite. count must be at least 2.
    for (int i = 0; i < count; ++i) g[i] = (i * (hi - lo)) / (count - 1) + lo;
    return g;
  };
  auto extend = [](const std::vector<double>& x, double& lo, double& hi) {
    for (double v : x) {
      if (v > hi)
        hi = v;
      else if (v < lo)
        lo = v;
    }
  };
  auto resample = [](const std::vector<double>& kx, const std::vector<double>& ky,
                     const std::vector<double>& at) {
    std::vector<double> y2(kx.size());
    std::vector<double> out(at.size());
    SplineFit(kx.data(), ky.data(), static_cast<int>(kx.size()), 5e30, 5e30, y2.data());
    for (std::size_t i = 0; i < at.size(); ++i)
      SplineEvaluate(kx.data(), ky.data(), y2.data(), static_cast<int>(kx.size()), at[i], &out[i]);
    return out;
  };
  // Reads the shared table, so it has to be called before SplinesCommand overwrites the rows.
  const std::vector<double> x = Column(0, rows);
  double lo = x[0];
  double hi = x[0];
  extend(x, lo, hi);
  const std::vector<double> middle = evenGrid(n, lo, hi);
  // The rounded last point of the middle grid can lie slightly outside lo..hi. The final grid
  // takes its range from both, so it does not stop short of that point.
  extend(middle, lo, hi);
  const std::vector<double> final = evenGrid(rows, lo, hi);
  std::vector<std::vector<double>> result(series + 1);
  result[0] = final;
  // With more middle points than rows, the rows from rows to n - 1 are not covered by the final
  // grid and keep the first pass. For 3000 rows and 4096 points n is 3276, so rows 3000 to 3275
  // hold middle points.
  if (n > rows) result[0].insert(result[0].end(), middle.begin() + rows, middle.end());
  for (int s = 1; s <= series; ++s) {
    // The second pass takes the first pass's values as its knots and not the original data.
    // Resampling directly onto the final grid would give different numbers.
    const std::vector<double> first = resample(x, Column(s, rows), middle);
    result[s] = resample(middle, first, final);
    if (n > rows) result[s].insert(result[s].end(), first.begin() + rows, first.end());
  }
  return result;
}

// Fewer points in the middle than rows, and (after an FFT and IFFT of 3000
// rows, say) more: the rows between RowCount and N hold the first pass.
// Longer data sets take grids of more than 4097 points.
TEST_F(Tools, SplinesGiveTheRoutinesResultsBitForBit) {
  for (const auto& [rows, points] : {std::pair{2048, 2048}, std::pair{3000, 4096}, std::pair{40, 40},
                                     std::pair{6000, 7000}, std::pair{4000, 6500}}) {
    const std::vector<double> x = UnevenX(rows, -3.0, 17.0, static_cast<unsigned>(rows));
    std::vector<std::vector<double>> series(kMaxSeries, std::vector<double>(rows));
    std::mt19937 gen(9);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (int s = 0; s < kMaxSeries; ++s)
      for (int i = 0; i < rows; ++i) series[s][i] = std::sin((s + 1) * 0.3 * x[i]) + noise(gen);
    SetData(x, series);
    // Set after SetData, which makes PointCount equal to the number of rows. The pairs cover n
    // below rows, such as 5600 against 6000, and above, such as 5200 against 4000.
    PointCount = points;
    const int n = static_cast<int>(points * 0.8);
    const auto expected = SplinesByTheRoutines(rows, n, kMaxSeries);
    SplinesCommand();
    EXPECT_EQ(PointCount, n);
    EXPECT_EQ(RowCount, rows);
    for (int c = 0; c <= kMaxSeries; ++c)
      ASSERT_TRUE(SameBits(Column(c, std::max(rows, n)), expected[c])) << "rows " << rows << " column " << c;
  }
}

// N = 2: the intermediate grid is the two ends, so the result is the line
// between the values at the smallest and the largest x.
TEST_F(Tools, SplinesThroughTwoPointsGiveTheLine) {
  SetData({1.0, 3.0}, {{5.0, 9.0}});
  // 0.8 * 3 = 2.4 truncates to 2, the smallest count that still gives a grid.
  PointCount = 3;
  SplinesCommand();
  EXPECT_EQ(PointCount, 2);
  EXPECT_EQ(Column(0, 2), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(Column(1, 2), (std::vector<double>{5.0, 9.0}));

  SetData({0.0, 1.0, 2.5, 3.0, 4.0}, {{1.0, 7.0, -2.0, 4.0, 5.0}});
  PointCount = 3;
  SplinesCommand();
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(DataTable[1][i], 1.0 + i, 1e-12) << i;
}

// ===========================================================================
// Refusals: one notice, and nothing changes
// ===========================================================================
struct RefusalCase {
  const char* name;
  // Runs on the start-up data set, so an empty function means the command meets the plain sine of
  // 2048 rows.
  std::function<void()> setup;
  // A plain function pointer. FftCommand returns a value and does not match this type, so the
  // cases wrap it in a lambda without captures, which converts.
  void (*command)();
  const char* title;
  const char* text;
};

// Tools already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ToolRefusals : public Tools, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ToolRefusals, ShowOneNoticeAndChangeNothing) {
  // The setup may run commands of its own. The boxes are cleared and the snapshot is taken after
  // it, so the checks see the effect of the one command under test.
  GetParam().setup();
  host.boxes.clear();
  const Snapshot before = Capture();
  GetParam().command();
  ExpectNotice(GetParam().title, GetParam().text);
  ExpectUnchanged(before);
}

// Changes the counts alone and leaves the cells, so a tool that ignored RowCount would still find
// data to work on and fail the check that nothing changes.
void Rows(int rows) {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  RowCount = rows;
  PointCount = rows;
}

// Three reasons, told apart by the cases below: an even grid whose points would repeat, x that do
// not increase, and a grid that is not finite.
const char* const kTooNarrow = "The x range is too narrow for Splines!";
const char* const kNotIncreasing = "Splines need strictly increasing x values!";
const char* const kTooWide = "The x range is too wide for Splines!";

// The silent run returns the refusal that the command shows, and shows
// nothing; a question declined is no refusal.
TEST_F(Tools, ASilentRunReturnsTheRefusalTheCommandShows) {
  const ToolOutcome refused = RunToolSilently(IDD_IFFT);
  ASSERT_TRUE(refused.has_value());
  EXPECT_STREQ(refused->title, "Warning");
  EXPECT_STREQ(refused->text, "Not Transformed Yet!");
  EXPECT_EQ(refused->style, kNotice);
  EXPECT_TRUE(host.boxes.empty());

  EXPECT_FALSE(RunToolCommand(IDD_IFFT));
  ExpectNotice("Warning", "Not Transformed Yet!");

  // The earlier notice is cleared so that the counts of boxes that follow start from zero.
  host.boxes.clear();
  // Does the transform that Smooth needs. Without it the next call would be refused before it came
  // to its question.
  EXPECT_FALSE(RunToolSilently(IDD_FFT).has_value());
  EXPECT_TRUE(host.boxes.empty());
  host.answer = MBID_NO;
  const Snapshot before = Capture();
  // The question is still put to the host in a silent run. Answered with no, it changes nothing
  // and returns no refusal, so a caller cannot read the empty result as proof of an edit.
  EXPECT_FALSE(RunToolSilently(IDD_SMOOTH).has_value());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].style, MB_YESNO | MB_ICONHAND);
  ExpectUnchanged(before);
}

// Integ and Smooth keep the counts: a press resets the view and counts as
// an edit only when it gives a cell of the rows other bits (the sign of a
// zero included), with no copy of the data taken to tell.
TEST_F(Tools, ToolsThatKeepTheCountsResetTheViewOnlyWhenACellChanges) {
  // Presses a tool on a zoomed view and returns whether the zoom survived. On the way it checks
  // that DataEdits stood still exactly when the zoom did, and that column 1 is still at the same
  // address.
  const auto pressKeepsView = [](USHORT id) {
    View.zoomed = 1;
    const unsigned long edits = DataEdits;
    const double* cells = DataTable.Column(1);
    EXPECT_FALSE(RunToolSilently(id).has_value());
    EXPECT_EQ(DataEdits == edits, View.zoomed == 1);
    EXPECT_EQ(DataTable.Column(1), cells) << "the data were copied";
    return View.zoomed == 1;
  };
  SetData({0.0, 1.0, 2.0, 3.0}, {{0.0, 0.0, 0.0, 0.0}});
  EXPECT_TRUE(pressKeepsView(IDD_INTEG));
  // The integral starts with 0.0 where the data held -0.0. The two compare equal as numbers, so
  // only a comparison of bits sees this as an edit.
  SetData({0.0, 1.0, 2.0, 3.0}, {{-0.0, 0.0, 0.0, 0.0}});
  EXPECT_FALSE(pressKeepsView(IDD_INTEG));
  SetData({0.0, 1.0, 2.0, 3.0}, {{1.0, 1.0, 1.0, 1.0}});
  EXPECT_FALSE(pressKeepsView(IDD_INTEG));

  LoadDefaultDataSet();
  ASSERT_TRUE(FftCommand());
  Threshold = 0;  // no magnitude is below it: Smooth edits nothing
  EXPECT_TRUE(pressKeepsView(IDD_SMOOTH));
  Threshold = 1000;
  EXPECT_FALSE(pressKeepsView(IDD_SMOOTH));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolRefusals,
    ::testing::Values(RefusalCase{"SplinesOneRow", [] { Rows(1); }, SplinesCommand, "Warning",
                                  "Splines need at least 2 rows!"},
                      RefusalCase{"SplinesNoRows", [] { Rows(0); }, SplinesCommand, "Warning",
                                  "Splines need at least 2 rows!"},
                      RefusalCase{"SplinesNBelowTwo", [] { PointCount = 2; }, SplinesCommand, "Warning",
                                  "Too few points left for Splines: at least 2 are needed!"},
                      RefusalCase{"SplinesEqualX",
                                  [] {
                                    SetData({0.0, 1.0, 1.0, 2.0}, {{0.0, 1.0, 5.0, 7.0}});
                                  },
                                  SplinesCommand, "Warning", kNotIncreasing},
                      RefusalCase{"SplinesAfterDerivOfEqualX",
                                  [] {
                                    // The midpoints of 0, 1, 1, 1, 2 are 0.5, 1, 1, 1.5: after
                                    // Deriv two equal x remain, and Splines must refuse the result
                                    // of another tool like any other data.
                                    SetData({0.0, 1.0, 1.0, 1.0, 2.0}, {{0.0, 1.0, 5.0, 6.0, 7.0}});
                                    DerivCommand();
                                  },
                                  SplinesCommand, "Warning", kNotIncreasing},
                      RefusalCase{"SplinesDescendingX",
                                  [] {
                                    SetData({3.0, 2.0, 1.0}, {{0.0, 1.0, 5.0}});
                                  },
                                  SplinesCommand, "Warning", kNotIncreasing},
                      RefusalCase{"SplinesNaNX",
                                  [] {
                                    // Comparisons with NaN are false, so a check written as "the
                                    // next x is smaller or equal" would let this pass. The case
                                    // expects the refusal for x that do not increase.
                                    SetData({0.0, NAN, 2.0}, {{0.0, 1.0, 5.0}});
                                  },
                                  SplinesCommand, "Warning", kNotIncreasing},
                      // Distinct x, but the even grid of 1638 points between them
                      // collapses at this offset: its knots would repeat.
                      RefusalCase{"SplinesGridCollapses",
                                  [] {
                                    // Near 1e17 neighbouring doubles are 16 apart, so the range of
                                    // 32 holds just three different values for the 1638 points.
                                    SetData({1e17, 1e17 + 16.0, 1e17 + 32.0}, {{0.0, 1.0, 5.0}});
                                    PointCount = 2048;
                                  },
                                  SplinesCommand, "Warning", kTooNarrow},
                      // Even grids that are not finite: i * range overflows, the range
                      // itself does, or an x is infinite.
                      RefusalCase{"SplinesGridOverflows",
                                  [] {
                                    // Four rows give trunc(3.2) = 3 grid points, and for the last
                                    // one i * range is 2 * 1e308, beyond the largest double of
                                    // about 1.8e308.
                                    SetData({0.0, 1.0, 2.0, 1e308}, {{0.0, 1.0, 5.0, 6.0}});
                                  },
                                  SplinesCommand, "Warning", kTooWide},
                      RefusalCase{"SplinesRangeOverflows",
                                  [] {
                                    SetData({-1e308, 0.0, 1.0, 1e308}, {{0.0, 1.0, 5.0, 6.0}});
                                  },
                                  SplinesCommand, "Warning", kTooWide},
                      RefusalCase{"SplinesInfiniteX",
                                  [] {
                                    // Infinity is greater than 1, so these x do increase strictly
                                    // and pass the check of their order. The range is what rules
                                    // them out.
                                    SetData({0.0, 1.0, INFINITY}, {{0.0, 1.0, 5.0}});
                                  },
                                  SplinesCommand, "Warning", kTooWide},
                      // N = 2: the first grid, 0 and 5e307, is finite; the second one's
                      // point 4 is 4 * 5e307.
                      RefusalCase{"SplinesSecondGridOverflows",
                                  [] {
                                    SetData({0.0, 1.0, 2.0, 3.0, 5e307}, {{0.0, 1.0, 5.0, 6.0, 7.0}});
                                    PointCount = 3;
                                  },
                                  SplinesCommand, "Warning", kTooWide},
                      // In spectrum mode a refused Splines keeps the spectra too.
                      RefusalCase{"SplinesInSpectrumMode",
                                  [] {
                                    FftCommand();
                                    PointCount = 2;
                                  },
                                  SplinesCommand, "Warning",
                                  "Too few points left for Splines: at least 2 are needed!"},
                      RefusalCase{"FftTwice", [] { FftCommand(); }, [] { FftCommand(); }, "Warning",
                                  "Already Transformed!"},
                      RefusalCase{"FftOneRow", [] { SetData({1.0}, {{2.0}}); }, [] { FftCommand(); },
                                  "Warning", "FFT needs at least 2 rows!"},
                      RefusalCase{"FftNoRows", [] { Rows(0); }, [] { FftCommand(); }, "Warning",
                                  "FFT needs at least 2 rows!"},
                      RefusalCase{"IfftFirst", [] {}, IfftCommand, "Warning", "Not Transformed Yet!"},
                      RefusalCase{"IfftTwice",
                                  [] {
                                    FftCommand();
                                    IfftCommand();
                                  },
                                  IfftCommand, "Warning", "Not Transformed Yet!"},
                      RefusalCase{"SmoothFirst", [] {}, SmoothCommand, "Informational", "Perform FFT first"},
                      RefusalCase{"SmoothAfterIfft",
                                  [] {
                                    FftCommand();
                                    IfftCommand();
                                  },
                                  SmoothCommand, "Informational", "Perform FFT first"}),
    [](const auto& p) { return std::string(p.param.name); });

// ===========================================================================
// FftInPlace against a direct transform
// ===========================================================================
// X[k] = sum_j x[j] e^(sign 2 pi i jk / n) in long double, with the exact
// angle of every jk mod n.
std::vector<std::complex<long double>> DirectTransform(const std::vector<double>& data, unsigned n,
                                                       int sign) {
  // Looking the factors up by jk mod n keeps each angle within one turn, so large products jk do
  // not lose accuracy.
  std::vector<std::complex<long double>> roots(n);
  for (unsigned m = 0; m < n; ++m) {
    const long double angle = sign * 2.0L * 3.14159265358979323846264338327950288L * m / n;
    roots[m] = {std::cos(angle), std::sin(angle)};
  }
  std::vector<std::complex<long double>> out(n);
  // n * n complex products, nearly 17 million for n = 4096, so this reference is meant for small
  // lengths. The data are pairs of real and imaginary part.
  for (unsigned k = 0; k < n; ++k) {
    std::complex<long double> sum = 0.0L;
    for (unsigned j = 0; j < n; ++j)
      sum += std::complex<long double>(data[2 * j], data[2 * j + 1]) *
             roots[(static_cast<unsigned long>(j) * k) % n];
    out[k] = sum;
  }
  return out;
}

std::vector<double> RandomComplex(unsigned n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> data(2 * n);
  for (double& v : data) v = value(gen);
  return data;
}

TEST(FftInPlace, MatchesADirectTransformFor2To4096) {
  double worst = 0.0;
  for (unsigned n = 2; n <= 4096; n *= 2) {
    for (int sign : {+1, -1}) {
      // The seed is n + 2 for the forward sign and n for the inverse, so the two directions are
      // tested on different numbers.
      const std::vector<double> input = RandomComplex(n, n + static_cast<unsigned>(sign + 1));
      std::vector<double> data = input;
      FftInPlace(data.data(), n, sign);
      const auto reference = DirectTransform(input, n, sign);
      long double error = 0.0L;
      long double size = 0.0L;
      for (unsigned k = 0; k < n; ++k) {
        error =
            std::max(error, std::abs(std::complex<long double>(data[2 * k], data[2 * k + 1]) - reference[k]));
        size = std::max(size, std::abs(reference[k]));
      }
      // Measured against the largest bin of the reference, since rounding errors spread over the
      // transform and a bin that happens to be small cannot be accurate relative to itself.
      const double relative = static_cast<double>(error / size);
      EXPECT_LT(relative, 1e-13) << "n " << n << " sign " << sign;
      worst = std::max(worst, relative);
    }
  }
  std::printf("[ fft     ] largest relative error against the direct transform: %.3g\n", worst);
  RecordProperty("relative_error", std::to_string(worst));
}

// The transform as its algorithm reads, loop for loop: reversed counter,
// then per stage the factor recurrence with k outside and the blocks inside.
void TextbookTransform(double* data, unsigned n, int sign) {
  unsigned j = 0;
  for (unsigned i = 0; i < n; ++i) {
    // j is i with its bits reversed. Swapping only for j > i exchanges a pair once: with n = 8,
    // point 1 is swapped with point 4 when i is 1, and left alone when i is 4.
    if (j > i) {
      std::swap(data[2 * j], data[2 * i]);
      std::swap(data[2 * j + 1], data[2 * i + 1]);
    }
    unsigned m = n >> 1;
    // Adds one to j from the top bit downward, clearing set bits as the carry passes. After the
    // last point m reaches 0, and the test m >= 1 ends the loop.
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (unsigned h = 1; h < n; h *= 2) {
    // The digits of this constant enter the factors, so a more exact 2 pi could change the last
    // bits of the results and break the comparison that this function exists for.
    const double theta = sign * (6.28318530717959 / (2.0 * h));
    const double q = std::sin(0.5 * theta);
    // This is cos(theta) - 1 in a form that keeps its digits for small angles, where subtracting 1
    // from the cosine would cancel most of them.
    const double alpha = -2.0 * q * q;
    const double beta = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    for (unsigned k = 0; k < h; ++k) {
      for (unsigned b = 0; b < n; b += 2 * h) {
        const unsigned a = 2 * (b + k);
        const unsigned p = 2 * (b + k + h);
        const double tr = wr * data[p] - wi * data[p + 1];
        const double ti = wr * data[p + 1] + wi * data[p];
        // The far element is written first, while data[a] still holds its old value; the other way
        // round the difference would use the sum.
        data[p] = data[a] - tr;
        data[p + 1] = data[a + 1] - ti;
        data[a] = data[a] + tr;
        data[a + 1] = data[a + 1] + ti;
      }
      // wr is overwritten on the next line, but the update of wi needs the old value.
      const double w = wr;
      wr = wr * alpha - wi * beta + wr;
      wi = wi * alpha + w * beta + wi;
    }
  }
}

// The displayed spectra depend on every detail of the algorithm, so the
// faster loop order must give its numbers exactly, infinities included.
TEST(FftInPlace, GivesTheTextbookLoopsBitForBit) {
  for (unsigned n = 2; n <= 65536; n *= 2) {
    for (int sign : {+1, -1}) {
      std::vector<double> input = RandomComplex(n, 5 * n);
      // Index 9 exists only from n = 8 on, as n = 4 has 8 values. The infinity is the real part of
      // point 3, and the NaNs it leads to are compared by their bits as well.
      if (n >= 8) {
        input[6] = INFINITY;
        input[9] = -0.0;
      }
      std::vector<double> fast = input;
      std::vector<double> slow = input;
      FftInPlace(fast.data(), n, sign);
      TextbookTransform(slow.data(), n, sign);
      ASSERT_TRUE(SameBits(fast, slow)) << "n " << n << " sign " << sign;
    }
  }
}

// Several series at once, in every lane width and group size, give each
// series exactly what FftInPlace gives it alone.
TEST(FftSeriesInPlace, GivesFftInPlaceBitForBit) {
  for (unsigned n = 2; n <= 16384; n *= 2) {
    for (int sign : {+1, -1}) {
      std::vector<std::vector<double>> alone(kMaxSeries);
      for (int s = 0; s < kMaxSeries; ++s) {
        alone[s] = RandomComplex(n, 7 * n + static_cast<unsigned>(s));
        if (n >= 8) {
          // Places the special value in the real part of point s, wrapped to the length: infinity
          // in even series, NaN in odd ones. If a lane took values from its neighbour, these would
          // spread into the wrong series.
          alone[s][2 * static_cast<unsigned>(s) % (2 * n)] = s % 2 == 0 ? INFINITY : NAN;
          alone[s][3] = -0.0;
        }
      }
      // Keeps the untransformed series, since the next line works in place and the loops below
      // need fresh input for each combination of lanes and count.
      const std::vector<std::vector<double>> input = alone;
      for (std::vector<double>& series : alone) FftInPlace(series.data(), n, sign);
      for (int lanes : {0, 1, 2, 4}) {
        for (int count = 1; count <= kMaxSeries; ++count) {
          std::vector<std::vector<double>> together(input.begin(), input.begin() + count);
          double* columns[kMaxSeries];
          for (int s = 0; s < count; ++s) columns[s] = together[s].data();
          FftSeriesInPlace(columns, count, n, sign, lanes);
          for (int s = 0; s < count; ++s)
            ASSERT_TRUE(SameBits(together[s], alone[s])) << "n " << n << " sign " << sign << " lanes "
                                                         << lanes << " count " << count << " series " << s;
        }
      }
    }
  }
}

TEST(FftInPlace, ForwardThenInverseGivesNTimesTheInput) {
  for (unsigned n = 2; n <= 4096; n *= 2) {
    const std::vector<double> input = RandomComplex(n, 3 * n);
    std::vector<double> data = input;
    FftInPlace(data.data(), n, +1);
    FftInPlace(data.data(), n, -1);
    // Neither direction scales, so the round trip multiplies by n, and dividing is left to the
    // caller, as the IFFT command's result shows.
    for (unsigned i = 0; i < 2 * n; ++i)
      ASSERT_NEAR(data[i] / n, input[i], 1e-13) << "n " << n << " at " << i;
  }
}

// ===========================================================================
// FFT and IFFT commands
// ===========================================================================
TEST_F(Tools, FftOfStartupData) {
  const std::vector<double> x = Column(0, 2048);
  FftCommand();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(Transformed, 1);
  EXPECT_EQ(RowCount, 2048);
  EXPECT_EQ(PointCount, 2048);
  EXPECT_EQ(TransformLength, 2048);
  EXPECT_EQ(SavedRowCount, 2048);
  EXPECT_EQ(SpectrumScale, kPi);
  // n / 5 truncated, 2048 / 5 = 409, and the upper limit is n / 2, the middle of the spectrum.
  EXPECT_EQ(LowFreq, 409);
  EXPECT_EQ(HiFreq, 1024);
  EXPECT_EQ(Threshold, 0);
  // Every displayed value truncates to 0 and point 0 is a tiny sum, so the
  // Threshold limit RoundToInt(SpectrumMax + 1) is 1.
  EXPECT_GE(SpectrumMax, 0.0);
  EXPECT_LT(SpectrumMax, 1e-9);
  EXPECT_EQ(Column(0, 2048), x);

  // Finds the two largest magnitudes in one pass. When a new largest turns up, the old one moves
  // down to second place, so it is not lost.
  int top = 0;
  int second = 0;
  for (int r = 0; r < 2048; ++r) {
    ASSERT_EQ(DataTable[1][r], WorkTable[1][2 * r] / kPi) << r;
    if (std::fabs(DataTable[1][r]) > std::fabs(DataTable[1][top])) {
      second = top;
      top = r;
    } else if (r != top && std::fabs(DataTable[1][r]) > std::fabs(DataTable[1][second])) {
      second = r;
    }
  }
  EXPECT_EQ(std::min(top, second), 2);
  EXPECT_EQ(std::max(top, second), 2046);
  // The sine has two periods over 2047 steps, bin 2 over 2048, so the two drift apart by up to 4
  // pi / 2048, on average 2 pi / 2048. The real part is then about 1024 * 2 pi / 2048 = pi, shown
  // as nearly 1 after the division by pi. Bin 2046 is the mirror 2048 - 2.
  EXPECT_NEAR(std::fabs(DataTable[1][2]), 0.9998, 5e-5);
  EXPECT_NEAR(std::fabs(DataTable[1][2046]), 0.9998, 5e-5);
}

TEST_F(Tools, FftPadsTo4096AndIfftRestoresTheSeries) {
  // One row more than 2048, the case with the longest padding for this length: 2047 rows are
  // added.
  const int rows = 2049;
  std::vector<double> x(rows);
  std::vector<std::vector<double>> series(3, std::vector<double>(rows));
  for (int i = 0; i < rows; ++i) {
    x[i] = 0.01 * i - 3.0;
    series[0][i] = std::sin(x[i]);
    series[1][i] = std::cos(7.0 * x[i]) + 2.0;
    series[2][i] = x[i] * x[i];
  }
  SetData(x, series);
  FftCommand();
  ASSERT_EQ(RowCount, 4096);
  EXPECT_EQ(PointCount, 4096);
  EXPECT_EQ(SavedRowCount, rows);
  EXPECT_EQ(LowFreq, 819);
  EXPECT_EQ(HiFreq, 2048);
  for (int r = 0; r < rows; ++r) ASSERT_EQ(DataTable[0][r], x[r]);
  const double step = x[rows - 1] - x[rows - 2];
  // x goes on with the last step of the data, counted from the last row: row 2049 lies one step
  // beyond it.
  for (int r = rows; r < 4096; ++r) ASSERT_EQ(DataTable[0][r], step * (r - rows + 1) + x[rows - 1]) << r;
  const std::vector<double> extended = Column(0, 4096);

  IfftCommand();
  EXPECT_EQ(RowCount, rows);
  EXPECT_EQ(Transformed, 0);
  // IFFT restores RowCount but leaves PointCount at the transform's length, so a later Splines
  // works with 0.8 * 4096 points.
  EXPECT_EQ(PointCount, 4096);
  EXPECT_EQ(Column(0, 4096), extended);
  for (int s = 0; s < 3; ++s) {
    double worst = 0.0;
    for (int r = 0; r < rows; ++r) worst = std::max(worst, std::fabs(DataTable[s + 1][r] - series[s][r]));
    EXPECT_LT(worst, 1e-11) << "series " << s + 1;
    // The padded rows come back as the zeros they were, behind RowCount.
    for (int r = rows; r < 4096; ++r) ASSERT_NEAR(DataTable[s + 1][r], 0.0, 1e-11) << r;
  }
  EXPECT_TRUE(host.boxes.empty());
}

// Beyond 4096 rows the transform is the next power of two, its filter
// limits follow it, and the inverse brings the series back.
TEST_F(Tools, FftOfMoreThan4096RowsPadsToTheNextPowerOfTwo) {
  for (const auto& [rows, n] : {std::pair{4097, 8192}, std::pair{9000, 16384}}) {
    std::vector<double> x(rows), y(rows);
    for (int i = 0; i < rows; ++i) {
      x[i] = 0.5 * i;
      y[i] = std::sin(0.01 * i) + 0.25 * std::cos(0.7 * i);
    }
    SetData(x, {y});
    ASSERT_TRUE(FftCommand());
    EXPECT_EQ(RowCount, n);
    EXPECT_EQ(TransformLength, n);
    EXPECT_EQ(FilterBandLimit(), n / 2);
    EXPECT_EQ(HiFreq, n / 2);
    // The last row is n - rows steps of 0.5 beyond the last x.
    EXPECT_EQ(DataTable[0][n - 1], 0.5 * (n - rows) + x[rows - 1]);
    std::vector<double> spectrum(2 * static_cast<std::size_t>(n), 0.0);
    // Builds what the command should transform: real parts at the even slots, zeros for the
    // imaginary parts and the padding.
    for (int r = 0; r < rows; ++r) spectrum[2 * r] = y[r];
    FftInPlace(spectrum.data(), static_cast<unsigned>(n), +1);
    for (int k = 0; k < n; ++k) ASSERT_EQ(DataTable[1][k], spectrum[2 * k] / kPi) << k;
    IfftCommand();
    EXPECT_EQ(RowCount, rows);
    double worst = 0.0;
    for (int r = 0; r < rows; ++r) worst = std::max(worst, std::fabs(DataTable[1][r] - y[r]));
    EXPECT_LT(worst, 1e-11) << rows;
  }
  EXPECT_TRUE(host.boxes.empty());
}

struct LengthCase {
  int rows;
  // The expected length, the smallest power of two that is at least rows.
  int n;
};

class FftLengths : public Tools, public ::testing::WithParamInterface<LengthCase> {};

// Shown values against Re of a direct transform of the zero-padded series.
TEST_P(FftLengths, PadWithContinuedXAndShowTheRealParts) {
  const auto [rows, n] = GetParam();
  // Uneven on purpose, so that the continuation shows which step it uses: for 3 rows the last step
  // is 2 and row 3 gets x = 5, for 5 rows it is 3 and the rows go on with 10, 13, 16.
  const std::vector<double> allX = {0.0, 1.0, 3.0, 4.0, 7.0};
  const std::vector<double> allY = {1.0, 2.0, 3.0, -4.0, 0.5};
  SetData(std::vector<double>(allX.begin(), allX.begin() + rows),
          {std::vector<double>(allY.begin(), allY.begin() + rows)});
  FftCommand();
  EXPECT_EQ(PointCount, n);
  EXPECT_EQ(RowCount, n);
  EXPECT_EQ(SavedRowCount, rows);
  for (int r = rows; r < n; ++r)
    EXPECT_EQ(DataTable[0][r], (allX[rows - 1] - allX[rows - 2]) * (r - rows + 1) + allX[rows - 1]) << r;
  std::vector<double> padded(2 * n, 0.0);
  for (int r = 0; r < rows; ++r) padded[2 * r] = allY[r];
  const auto reference = DirectTransform(padded, static_cast<unsigned>(n), +1);
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(DataTable[1][k], static_cast<double>(reference[k].real()) / kPi, 1e-14) << k;
  EXPECT_EQ(LowFreq, n / 5);
  EXPECT_EQ(HiFreq, n / 2);
}

INSTANTIATE_TEST_SUITE_P(Tools, FftLengths,
                         ::testing::Values(LengthCase{2, 2}, LengthCase{3, 4}, LengthCase{4, 4},
                                           LengthCase{5, 8}),
                         [](const auto& p) { return "Rows" + std::to_string(p.param.rows); });

// Displayed magnitudes of 2^31 and more count as 2^31 - 1.
TEST_F(Tools, FftSaturatesHugeMagnitudes) {
  // Bin 0 is the sum -2e10, shown as about -6.4e9, a magnitude beyond the range of int. Bin 1 is
  // the difference, 0.
  SetData({0.0, 1.0}, {{-1e10, -1e10}});
  FftCommand();
  EXPECT_EQ(SpectrumMax, 2147483647.0);
  EXPECT_EQ(Threshold, static_cast<int>(std::lround(2147483647.0 / 4.0 / kPi)));
}

// SpectrumMax by its rule from a direct transform: the unscaled Re X_1[0]
// and every displayed magnitude truncated, only where they are finite. A
// NaN or an infinity in a series reaches every bin of it, so only series
// whose values are all finite take part; 0 when none does.
double SpectrumMaxReference(const std::vector<std::vector<double>>& series) {
  const unsigned n = static_cast<unsigned>(series[0].size());
  double max = 0.0;
  for (std::size_t s = 0; s < series.size(); ++s) {
    if (!std::all_of(series[s].begin(), series[s].end(), [](double v) { return std::isfinite(v); })) continue;
    std::vector<double> data(2 * n, 0.0);
    for (unsigned r = 0; r < n; ++r) data[2 * r] = series[s][r];
    const auto bins = DirectTransform(data, n, +1);
    // The start value is the signed, unscaled bin 0 of series 1, while the bins compared with it
    // are scaled. For 100, 200, 300, 400 it is 1000, and the same bin counts as trunc(1000 / pi) =
    // 318, so 1000 stays. A negative start gives way to the first bin, whose magnitude is at least
    // 0.
    if (s == 0) max = static_cast<double>(bins[0].real());
    for (const auto& bin : bins)
      max = std::max(max, std::trunc(std::fabs(static_cast<double>(bin.real()) / kPi)));
  }
  return max;
}

struct MaximumCase {
  const char* name;
  std::vector<double> first;
  std::vector<double> second;
};

class FftMaximum : public Tools, public ::testing::WithParamInterface<MaximumCase> {};

// NaN no longer counts as 2^31 - 1, nor seeds the maximum: the finite bins
// decide the default Threshold and its limit, and with that default Smooth
// keeps the largest finite bin (n = 4: both bands together reach every bin).
TEST_P(FftMaximum, FiniteBinsDecide) {
  const MaximumCase& c = GetParam();
  SetData({0.0, 1.0, 2.0, 3.0}, {c.first, c.second});
  FftCommand();
  const double expected = SpectrumMaxReference({c.first, c.second});
  EXPECT_EQ(SpectrumMax, expected);
  // For a maximum of 1000 this is 1000 / 4 / pi = 79.6, rounded to 80, with a limit of 1001. With
  // NaN in series 1 the maximum is 318 from series 2, and the threshold 25.
  EXPECT_EQ(Threshold, static_cast<int>(std::lround(expected / 4.0 / kPi)));
  EXPECT_EQ(FilterThresholdLimit(), static_cast<int>(std::lround(expected + 1.0)));

  // A pointer into the table, so that the same bin can be read again after Smooth. It stays null
  // when no bin is finite.
  double* largest = nullptr;
  for (int s = 1; s <= 2; ++s)
    for (double* bin = DataTable[s]; bin < DataTable[s] + 4; ++bin)
      if (std::isfinite(*bin) && (largest == nullptr || std::fabs(*bin) > std::fabs(*largest))) largest = bin;
  const double kept = largest != nullptr ? *largest : 0.0;
  SmoothCommand();
  if (largest != nullptr) {
    EXPECT_EQ(*largest, kept);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FftMaximum,
    ::testing::Values(MaximumCase{"NaNInSeries2", {100, 200, 300, 400}, {NAN, 1, 1, 1}},
                      MaximumCase{"NaNInSeries1", {1, NAN, 1, 1}, {100, 200, 300, 400}},
                      MaximumCase{"InfinityInSeries2", {100, 200, 300, 400}, {1, INFINITY, 1, 1}},
                      MaximumCase{"InfinityInSeries1", {-INFINITY, 1, 1, 1}, {100, 200, 300, 400}},
                      MaximumCase{"NoFiniteBin", {NAN, 1, 1, 1}, {1, 1, NAN, 1}},
                      MaximumCase{"AllFinite", {100, 200, 300, 400}, {-4, 3, -2, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

// The kept spectra have their own length: IFFT after another tool in
// spectrum mode inverts what WorkTable holds, over the FFT's length.
TEST_F(Tools, IfftAfterOtherToolsInSpectrumMode) {
  const std::vector<double> x = Column(0, 2048);
  const std::vector<double> y = Column(1, 2048);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    // Marks the rows behind the data. The check at the end of the test finds them unchanged after
    // three transforms and inverses.
    for (int r = 2048; r < kMaxRows; ++r) DataTable[1][r] = 42.0;
  }
  auto expectSignalBack = [&](const char* tool) {
    EXPECT_EQ(RowCount, 2048) << tool;
    EXPECT_EQ(Transformed, 0) << tool;
    double worst = 0.0;
    for (int r = 0; r < 2048; ++r) worst = std::max(worst, std::fabs(DataTable[1][r] - y[r]));
    EXPECT_LT(worst, 1e-12) << tool;
  };

  FftCommand();
  // Integ changes the shown values in DataTable, while IFFT reads the spectra in WorkTable, so the
  // original signal comes back as if Integ had not run.
  IntegCommand();
  IfftCommand();
  expectSignalBack("Integ");
  EXPECT_EQ(Column(0, 2048), x);

  FftCommand();
  DerivCommand();
  EXPECT_EQ(PointCount, 2047);
  IfftCommand();
  expectSignalBack("Deriv");
  for (int k = 0; k < 2047; ++k)
    ASSERT_EQ(DataTable[0][k], (x[k + 1] + x[k]) / 2.0) << k;  // x stays at midpoints

  // Splines rewrites WorkTable: the inverse is that of what it left there.
  FftCommand();
  SplinesCommand();
  EXPECT_EQ(PointCount, 1638);
  // Copied after Splines and before IFFT, because the expectation is the inverse of what Splines
  // left in WorkTable.
  std::vector<double> kept(WorkTable[1], WorkTable[1] + 2 * 2048);
  FftInPlace(kept.data(), 2048, -1);
  IfftCommand();
  EXPECT_EQ(RowCount, 2048);
  EXPECT_EQ(Transformed, 0);
  for (int r = 0; r < 2048; ++r) ASSERT_EQ(DataTable[1][r], kept[2 * r] / 2048) << r;
  for (int r = 2048; r < kMaxRows; ++r) ASSERT_EQ(DataTable[1][r], 42.0) << r;
  EXPECT_TRUE(host.boxes.empty());
}

// Splines in spectrum mode uses WorkTable only for its knots: the slots
// behind them keep the spectrum the FFT left there.
TEST_F(Tools, SplinesLeaveTheSpectrumBehindItsKnots) {
  std::vector<double> x(2049);
  std::vector<std::vector<double>> series(2, std::vector<double>(2049));
  for (int i = 0; i < 2049; ++i) {
    x[i] = 0.01 * i;
    series[0][i] = std::sin(x[i]);
    series[1][i] = std::cos(3.0 * x[i]);
  }
  SetData(x, series);
  FftCommand();
  ASSERT_EQ(TransformLength, 4096);
  const std::vector<double> before(&WorkTable[0][0], &WorkTable[0][0] + kColumns * kWorkRows);
  SplinesCommand();
  ASSERT_EQ(PointCount, 3276);
  for (int c = 0; c <= 2; ++c)
    for (int slot = 4096; slot < kWorkRows; ++slot)
      ASSERT_EQ(WorkTable[c][slot], before[static_cast<std::size_t>(c) * kWorkRows + slot])
          << c << " " << slot;
  EXPECT_TRUE(host.boxes.empty());
}

// ===========================================================================
// Smooth
// ===========================================================================
class Smooth : public Tools {
 protected:
  // Starts from the spectrum of the start-up sine. The snapshot is taken after the FFT, so before_
  // holds the unfiltered bins.
  void SetUp() override {
    Tools::SetUp();
    FftCommand();
    before_ = Capture();
  }
  // Bins other than those in [first, last] kept their values.
  void ExpectOnlyEdited(int first, int last) {
    // Checks the shown value and both parts of the kept bin, since IFFT works from the latter and
    // a stray edit there would not be visible on the screen. Both ends of the range count as
    // edited.
    for (int r = 0; r < TransformLength; ++r) {
      if (r >= first && r <= last) continue;
      ASSERT_EQ(DataTable[1][r], before_.data[kMaxRows + r]) << r;
      ASSERT_EQ(WorkTable[1][2 * r], before_.work[kWorkRows + 2 * r]) << r;
      ASSERT_EQ(WorkTable[1][2 * r + 1], before_.work[kWorkRows + 2 * r + 1]) << r;
    }
  }
  double ShownBefore(int r) const { return before_.data[kMaxRows + r]; }
  double ImBefore(int r) const { return before_.work[kWorkRows + 2 * r + 1]; }
  Snapshot before_;
};

TEST_F(Smooth, ZeroesTheDefaultBandsBelowTheThreshold) {
  // The largest shown magnitude is about 1, so with this threshold each bin of the bands is below
  // it and gets edited.
  Threshold = 1000;
  SmoothCommand();
  ASSERT_EQ(host.boxes.size(), 1u);
  const char* text =
      "All frequencies above 409, below 1024 with magnitudes less than 1000 will be modified!  Proceed?";
  EXPECT_EQ(host.boxes[0].title, "Caution");
  EXPECT_EQ(host.boxes[0].text, text);
  EXPECT_EQ(host.boxes[0].style, kQuestion);
  EXPECT_EQ(host.boxes[0].owner, App.FrameWindow);
  EXPECT_STREQ(MessageText, text);
  // The lower band holds bins 409 to 1023, the upper one runs from 1024 up to 2048 - 409 - 1 =
  // 1638. The two parts of the spectrum meet in the middle, so the edited bins form one run.
  for (int r = 409; r <= 1638; ++r) {
    ASSERT_EQ(DataTable[1][r], 0.0) << r;
    ASSERT_EQ(WorkTable[1][2 * r], 0.0) << r;
    ASSERT_EQ(WorkTable[1][2 * r + 1], 0.0) << r;
  }
  ExpectOnlyEdited(409, 1638);
  EXPECT_EQ(RowCount, 2048);
  EXPECT_EQ(Transformed, 1);
}

struct QuietCase {
  const char* name;
  int low;
  int high;
  int threshold;
  ULONG answer;
};

class SmoothQuiet : public Smooth, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(SmoothQuiet, ChangesNothing) {
  const QuietCase& c = GetParam();
  LowFreq = c.low;
  HiFreq = c.high;
  Threshold = c.threshold;
  host.answer = c.answer;
  // Taken after the parameters are set, so the test's own changes are not counted as the
  // command's.
  const Snapshot before = Capture();
  SmoothCommand();
  // The question comes up even when the bands or the threshold leave nothing to edit.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Caution");
  ExpectUnchanged(before);
}

// Four ways to have no bins to edit and two answers other than yes. SpinExtremes puts the bounds
// at the ends of int, where arithmetic such as n - low must not overflow into a band that is not
// empty.
INSTANTIATE_TEST_SUITE_P(Tools, SmoothQuiet,
                         ::testing::Values(QuietCase{"ThresholdZero", 409, 1024, 0, MBID_YES},
                                           QuietCase{"EqualBounds", 500, 500, 1000, MBID_YES},
                                           QuietCase{"BoundsCrossed", 900, 300, 1000, MBID_YES},
                                           QuietCase{"SpinExtremes", INT_MAX, INT_MIN, 1000, MBID_YES},
                                           QuietCase{"AnsweredNo", 409, 1024, 1000, MBID_NO},
                                           QuietCase{"NoAnswer", 409, 1024, 1000, MBID_ERROR}),
                         [](const auto& p) { return std::string(p.param.name); });

struct MagnitudeCase {
  const char* name;
  // Written straight into the table after the FFT, so the bin has exactly this value and not one
  // the transform could round.
  double shown;
  int threshold;
  bool edited;
};

class SmoothMagnitude : public Tools, public ::testing::WithParamInterface<MagnitudeCase> {};

// n = 4: bin 1 is the lower band [1, 2), bin 2 its mirror.
TEST_P(SmoothMagnitude, TruncatesAndSaturates) {
  const MagnitudeCase& c = GetParam();
  SetData({0.0, 1.0, 2.0, 3.0}, {{1.0, -2.0, 0.5, 4.0}});
  FftCommand();
  LowFreq = 1;
  HiFreq = 2;
  Threshold = c.threshold;
  DataTable[1][1] = c.shown;
  // Arbitrary marks in the real and imaginary part of bin 1; whether they are zeroed shows that
  // the kept spectrum follows the shown one.
  WorkTable[1][2] = 7.0;
  WorkTable[1][3] = 8.0;
  SmoothCommand();
  if (c.edited) {
    EXPECT_EQ(DataTable[1][1], 0.0);
    EXPECT_EQ(WorkTable[1][2], 0.0);
    EXPECT_EQ(WorkTable[1][3], 0.0);
  } else {
    // Compared by bits, because NaN is not equal to itself.
    EXPECT_EQ(std::memcmp(&DataTable[1][1], &c.shown, sizeof(double)), 0);
    EXPECT_EQ(WorkTable[1][2], 7.0);
    EXPECT_EQ(WorkTable[1][3], 8.0);
  }
}

// -2.7 has the truncated magnitude 2, which is below 3 but not below 2. -3e9 counts as INT_MAX and
// so is not below it, while 2147483646.9 truncates to one less and is. Infinity and NaN are left
// alone.
INSTANTIATE_TEST_SUITE_P(Tools, SmoothMagnitude,
                         ::testing::Values(MagnitudeCase{"BelowAfterTruncation", -2.7, 3, true},
                                           MagnitudeCase{"NotBelowAfterTruncation", -2.7, 2, false},
                                           MagnitudeCase{"HugeCountsAsLargestInt", -3e9, INT_MAX, false},
                                           MagnitudeCase{"JustBelowTwoTo31", 2147483646.9, INT_MAX, true},
                                           MagnitudeCase{"Infinity", INFINITY, INT_MAX, false},
                                           MagnitudeCase{"NaN", NAN, INT_MAX, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Over the whole spectrum (bands [0, 1024) and [1024, 2048)) each bin is
// scaled by |r - 1024| / 1024: bin 0 keeps its value, bin 1024 becomes 0.
TEST_F(Smooth, LinearSmoothingScalesTowardTheMiddle) {
  LowFreq = 0;
  HiFreq = 1024;
  Threshold = 1000;
  LinearSmoothing = 1;
  SmoothCommand();
  for (int r = 0; r < 2048; ++r) {
    // The distance from the middle bin: 1024 at bin 0, which gives a factor of 1, and 0 at bin
    // 1024. Multiplying before dividing is what makes the exact comparison below possible.
    const int f = r <= 1024 ? 1024 - r : r - 1024;
    const double shown = (f * ShownBefore(r)) / 1024;
    ASSERT_EQ(DataTable[1][r], shown) << r;
    ASSERT_EQ(WorkTable[1][2 * r], shown) << r;
    ASSERT_EQ(WorkTable[1][2 * r + 1], (f * ImBefore(r)) / 1024) << r;
  }
  EXPECT_EQ(DataTable[1][0], ShownBefore(0));
  EXPECT_EQ(DataTable[1][1024], 0.0);
}

// A long spectrum is filtered in pieces on several threads: each bin as
// one pass over them all would leave it.
TEST_F(Tools, SmoothOfALongSpectrumIsThatOfOnePass) {
  const int n = 1 << 20;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.25 * i;
    y[i] = std::sin(0.01 * i) + 0.5 * std::cos(0.37 * i);
  }
  SetData(x, {y});
  ASSERT_TRUE(FftCommand());
  ASSERT_EQ(TransformLength, n);
  // Copies of the whole spectrum from before the filter, from which each bin's expected value is
  // worked out on its own.
  const std::vector<double> shown(DataTable[1], DataTable[1] + n);
  const std::vector<double> work(WorkTable[1], WorkTable[1] + 2 * static_cast<std::size_t>(n));
  LowFreq = 0;
  HiFreq = n / 2;
  Threshold = 50;
  LinearSmoothing = 1;
  SmoothCommand();
  const int half = n / 2;
  int edited = 0;
  for (int r = 0; r < n; ++r) {
    // Written as "not below", so a NaN magnitude would count as kept.
    if (!(TruncatedMagnitude(shown[r]) < Threshold)) {
      ASSERT_EQ(DataTable[1][r], shown[r]) << r;
      continue;
    }
    ++edited;
    const int f = r <= half ? half - r : r - half;
    ASSERT_EQ(DataTable[1][r], (f * shown[r]) / half) << r;
    ASSERT_EQ(WorkTable[1][2 * r], (f * shown[r]) / half) << r;
    ASSERT_EQ(WorkTable[1][2 * r + 1], (f * work[2 * r + 1]) / half) << r;
    // The shown imaginary part must follow the kept one, or the two views of the spectrum would
    // disagree after filtering.
    ASSERT_EQ(SpectrumImag[1][r], WorkTable[1][2 * r + 1] / SpectrumScale) << r;
  }
  // Makes sure the loop above did check edited bins; with a threshold too low for the data it
  // would pass without testing the filter.
  EXPECT_GT(edited, n / 2);
}

// ===========================================================================
// Runs of the long tools
// ===========================================================================
// Every cell a long tool may change, in full.
struct LongState {
  std::vector<std::vector<double>> data, work;
  std::vector<int> counts;
  // Compares doubles by value, unlike SameBits, so a NaN in the data would make two equal states
  // differ. The series used here are finite.
  bool operator==(const LongState&) const = default;
};

LongState CaptureLong() {
  LongState s;
  for (int c = 0; c <= SeriesCount; ++c)
    s.data.emplace_back(DataTable.Column(c), DataTable.Column(c) + DataTable.Rows());
  // Of WorkTable only the spectra kept count: no tool reads the rest
  // before writing it.
  if (Transformed != 0)
    for (int c = 1; c <= SeriesCount; ++c)
      s.work.emplace_back(WorkTable[c], WorkTable[c] + 2 * TransformLength);
  s.counts = {RowCount,        SeriesCount, PointCount, SavedRowCount,
              TransformLength, Transformed, LowFreq,    HiFreq};
  return s;
}

// A run cancelled at its first step leaves every cell as it was, and the
// run after it gives what the command gives on data no cancel touched.
TEST_F(Tools, ACancelledRunChangesNothingAndAFullOneStepsToTheEnd) {
  using Start = std::unique_ptr<ToolRun> (*)(ToolOutcome&);
  // The last column says whether the run needs a spectrum to start from: IFFT would be refused
  // without one, and Splines behaves differently in that mode.
  const struct {
    const char* name;
    Start start;
    bool afterFft;
  } cases[] = {{"Splines", SplinesStart, false},
               {"FFT", FftStart, false},
               {"IFFT", IfftStart, true},
               {"Splines on a spectrum", SplinesStart, true}};
  constexpr int kRows = 20000;  // a transform of 32768 points: longer than one chunk
  std::vector<double> x(kRows), a(kRows), b(kRows);
  for (int i = 0; i < kRows; ++i) {
    x[i] = 0.25 * i;
    a[i] = std::sin(0.003 * i) + 0.1 * std::cos(1.1 * i);
    b[i] = (i % 17) - 8.0;
  }
  for (const auto& c : cases) {
    auto prepare = [&] {
      {
        std::lock_guard<std::mutex> guard(SharedDataLock);
        // Leaves spectrum mode by hand, since SetData does not: after an earlier case the next FFT
        // would be refused as already transformed.
        Transformed = 0;
        TransformLength = 0;
      }
      SetData(x, {a, b});
      if (c.afterFft) {
        ASSERT_TRUE(FftCommand());
      }
    };
    prepare();
    ToolOutcome refusal;
    // The reference: the same tool run to its end in one go. prepare then restores the data, so
    // that the cancelled run starts from the same state.
    std::unique_ptr<ToolRun> plain = c.start(refusal);
    ASSERT_NE(plain, nullptr) << c.name;
    EXPECT_FALSE(RunAtOnce(std::move(plain), refusal)) << c.name;
    const LongState expected = CaptureLong();

    prepare();
    const LongState before = CaptureLong();
    std::unique_ptr<ToolRun> cancelled = c.start(refusal);
    ASSERT_NE(cancelled, nullptr) << c.name;
    ToolProgress stopAtOnce;
    // Cancels from within the first report of progress, the earliest moment at which the run
    // itself can notice it.
    stopAtOnce.stepped = [&stopAtOnce] { stopAtOnce.Cancel(); };
    cancelled->Compute(stopAtOnce);
    // The run is destroyed without Commit before the comparison, so this also covers anything its
    // destructor might write.
    cancelled.reset();
    EXPECT_TRUE(CaptureLong() == before) << c.name;

    // Started without another prepare, so that it works on what the cancelled run left behind. A
    // leftover there would show in its result.
    std::unique_ptr<ToolRun> full = c.start(refusal);
    ASSERT_NE(full, nullptr) << c.name;
    ToolProgress progress;
    std::mutex seen;  // the transform's threads step at once
    int last = 0;
    bool monotone = true;
    progress.stepped = [&] {
      // Percent is read inside the lock, so two threads cannot store their readings in the wrong
      // order and make rising progress look like a fall.
      std::lock_guard<std::mutex> guard(seen);
      monotone = monotone && progress.Percent() >= last;
      last = progress.Percent();
    };
    full->Compute(progress);
    EXPECT_EQ(progress.Percent(), 100) << c.name;
    EXPECT_TRUE(monotone) << c.name;
    // Compute prepares the result and Commit puts it into the shared tables. No value returned
    // means the result was taken over without a refusal.
    EXPECT_FALSE(full->Commit()) << c.name;
    EXPECT_TRUE(CaptureLong() == expected) << c.name;
  }
  EXPECT_TRUE(host.boxes.empty());
}

// ===========================================================================
// Threads
// ===========================================================================
// A reader that copies what the render thread draws from, under the lock,
// while every tool runs: ThreadSanitizer reports any change made outside it.
TEST_F(Tools, ToolsChangeDrawnDataOnlyUnderTheLock) {
  std::atomic<bool> stop{false};
  std::atomic<long> copies{0};
  std::thread reader([&] {
    // Static because an array of this size could exceed the thread's stack.
    static double copy[kColumns][kMaxRows];
    while (!stop.load()) {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      // Clamped so that the copies stay within the array, whatever the counts are.
      const int rows = std::clamp(RowCount, 0, kMaxRows);
      const int series = std::clamp(SeriesCount, 0, kMaxSeries);
      for (int c = 0; c <= series; ++c) std::copy(DataTable[c], DataTable[c] + rows, copy[c]);
      // The sum has no meaning. It makes this thread read the counts and parameters, so that an
      // unlocked write to one of them is reported as a race.
      copy[0][0] = PointCount + Transformed + LowFreq + HiFreq + Threshold;
      copies.fetch_add(1);
    }
  });
  // The test's own write takes the lock as well; otherwise the sanitizer would report the test and
  // not a tool.
  auto setThreshold = [](int value) {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    Threshold = value;
  };
  for (int round = 0; round < 3; ++round) {
    FftCommand();
    setThreshold(1);
    SmoothCommand();
    IntegCommand();
    IfftCommand();
    SplinesCommand();
    DerivCommand();
    IntegCommand();
  }
  while (copies.load() < 10) std::this_thread::yield();
  // The flag is set before the join, as the reader loops until it sees it, and the join is needed
  // because destroying a running std::thread ends the program.
  stop = true;
  reader.join();
  // Deriv drops one row in each of the three rounds, 2048 - 3 = 2045, and IFFT takes back the
  // padding that FFT added to 2047 and 2046 rows.
  EXPECT_EQ(RowCount, 2045);
}

}  // namespace
