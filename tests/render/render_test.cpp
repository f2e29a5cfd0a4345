// The drawing pass and its helpers: rounding and tick steps, then what a
// pass records (labels, tick marks, axes, band, polylines) for the start-up
// data and for the edge cases of ranges, spectra, Y Log and bad values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "render/draw_plot.h"
#include "render/helpers.h"
#include "render/view.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
struct RoundCase {
  double x;
  int expected;
};

TEST(RoundToInt, NearestWithHalvesAwayFromZeroAndHeldToTheIntRange) {
  const RoundCase cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {2.4999, 2},
      {0.5, 1},
      {-0.5, -1},
      {-0.49, 0},
      {0.0, 0},
      {-0.0, 0},
      {7.0, 7},
      {10.5, 11},
      {-10.5, -11},
      {0.49999999999999994, 0},
      {1e-300, 0},
      {2147483646.4, 2147483646},
      {2147483646.5, kIntMax},
      {2147483647.0, kIntMax},
      {-2147483647.5, kIntMin},
      {-2147483648.0, kIntMin},
      {3e9, kIntMax},
      {-3e9, kIntMin},
      {4503599627370497.0, kIntMax},
      {1e300, kIntMax},
      {kInf, kIntMax},
      {-kInf, kIntMin},
      {kNaN, 0},
  };
  for (const RoundCase& c : cases) EXPECT_EQ(RoundToInt(c.x), c.expected) << "x = " << c.x;
}

TEST(AbsDouble, NegatesOnlyBelowZero) {
  EXPECT_EQ(AbsDouble(-2.5), 2.5);
  EXPECT_EQ(AbsDouble(3.0), 3.0);
  EXPECT_EQ(AbsDouble(-kInf), kInf);
  EXPECT_TRUE(std::signbit(AbsDouble(-0.0)));  // -0.0 is not below zero
  EXPECT_TRUE(std::isnan(AbsDouble(kNaN)));
}

struct NiceCase {
  double x;
  int nearest;
  double expected;
};

TEST(NiceStep, CeilingAndNearestModes) {
  const NiceCase cases[] = {
      // Ceiling: the smallest of 1, 2, 5, 10 times 10^e not below x.
      {4.0 * std::numbers::pi, 0, 20.0},
      {1.0, 0, 1.0},
      {1.2, 0, 2.0},
      {2.0, 0, 2.0},
      {0.73, 0, 1.0},
      {1000.0, 0, 1000.0},
      {2047.0, 0, 5000.0},
      {9e307, 0, 1e308},
      // Nearest: thresholds 1.5, 3 and 7.
      {4.0, 1, 5.0},
      {1.2, 1, 1.0},
      {3.0, 1, 5.0},
      {7.0, 1, 10.0},
      {15.0, 1, 20.0},
      {0.4, 1, 0.5},
      // Arguments without a logarithm, and the tiniest ones.
      {0.0, 0, 1.0},
      {-5.0, 1, 1.0},
      {kInf, 0, 1.0},
      {kNaN, 1, 1.0},
      {5e-324, 0, 1e-307},
      {1e-310, 1, 1e-307},
  };
  for (const NiceCase& c : cases)
    EXPECT_DOUBLE_EQ(NiceStep(c.x, c.nearest), c.expected) << "x = " << c.x << ", nearest = " << c.nearest;
  // The x tick spacing of the start-up data: a fifth of 20, made nice.
  EXPECT_DOUBLE_EQ(NiceStep(NiceStep(4.0 * std::numbers::pi, 0) / 5.0, 1), 5.0);
}

// ---------------------------------------------------------------------------
// What a pass records, in drawing order
// ---------------------------------------------------------------------------

// One recorded item: a fill, a label or a line, with the colour in effect.
struct Item {
  enum Kind { Fill, Label, Line } kind;
  std::string text;  // Label
  POINTL a;          // Fill: lower left; Label: baseline start; Line: from
  POINTL b;          // Fill: upper right; Line: to
  LONG color;
};

bool operator==(POINTL l, POINTL r) { return l.x == r.x && l.y == r.y; }

std::ostream& operator<<(std::ostream& os, const Item& i) {
  static const char* kinds[] = {"Fill", "Label", "Line"};
  os << kinds[i.kind] << " ";
  if (i.kind == Item::Label) os << '"' << i.text << "\" ";
  os << "(" << i.a.x << "," << i.a.y << ")";
  if (i.kind != Item::Label) os << "-(" << i.b.x << "," << i.b.y << ")";
  return os << " colour " << i.color;
}

// The recorded primitives as items, and each polyline (a move and the lines
// that follow it) as its points.
struct Drawing {
  std::vector<Item> items;
  std::vector<std::vector<POINTL>> polylines;

  std::vector<std::string> Labels() const { return LabelsBefore(nullptr); }
  // Labels of the x axis: those followed by a vertical tick mark.
  std::vector<std::string> XLabels() const {
    return LabelsBefore([](const Item& t) { return t.a.x == t.b.x; });
  }
  // Labels of the y axis: those followed by a horizontal tick mark.
  std::vector<std::string> YLabels() const {
    return LabelsBefore([](const Item& t) { return t.a.y == t.b.y; });
  }

 private:
  std::vector<std::string> LabelsBefore(bool (*tick)(const Item&)) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind != Item::Label) continue;
      if (tick == nullptr || (i + 1 < items.size() && items[i + 1].kind == Item::Line && tick(items[i + 1])))
        out.push_back(items[i].text);
    }
    return out;
  }
};

Drawing Parse(const PsRecording& rec) {
  Drawing d;
  LONG color = 0;
  POINTL pos{0, 0};
  for (const PsPrimitive& op : rec.ops) {
    switch (op.op) {
      case PsOp::Fill:
        d.items.push_back({Item::Fill, "", op.p, op.q, op.a});
        break;
      case PsOp::Color:
        color = op.a;
        break;
      case PsOp::Move:
        d.polylines.push_back({op.p});
        pos = op.p;
        break;
      case PsOp::Line:
        EXPECT_TRUE(op.q == pos) << "a line starts at the current position";
        d.items.push_back({Item::Line, "", op.q, op.p, color});
        if (!d.polylines.empty()) d.polylines.back().push_back(op.p);
        pos = op.p;
        break;
      case PsOp::Text:
        d.items.push_back({Item::Label, rec.TextOf(op), op.p, op.p, color});
        pos = op.p;
        break;
    }
  }
  return d;
}

// One pass into a memory presentation space of the client size, drawing
// every segment, so that the recorded lines are those of the rows. The
// picture drawn per column (as the program draws) must have the same pixels.
Drawing Draw() {
  LONG cx, cy;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    cx = ClientWidth;
    cy = ClientHeight;
  }
  HPS hps = GpiCreateMemoryPS(cx, cy);
  DrawPlot(hps, PlotPath::EverySegment);
  Drawing d = Parse(PsRecorded(hps));
  PsPresentPS(hps);  // and it rasterises
  const std::vector<std::uint32_t> every = PsLastImage(hps).pixels;
  DrawPlot(hps, PlotPath::PerColumn);
  PsPresentPS(hps);
  EXPECT_TRUE(PsLastImage(hps).pixels == every) << "the picture drawn per column differs";
  WinReleasePS(hps);
  return d;
}

Item Label(const char* text, LONG x, LONG y, LONG color = 1) {
  return {Item::Label, text, {x, y}, {x, y}, color};
}
Item Line(LONG x0, LONG y0, LONG x1, LONG y1, LONG color = 1) {
  return {Item::Line, "", {x0, y0}, {x1, y1}, color};
}

void ExpectItems(const Drawing& d, std::size_t from, const std::vector<Item>& expected) {
  ASSERT_GE(d.items.size(), from + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Item& got = d.items[from + i];
    const Item& want = expected[i];
    EXPECT_TRUE(got.kind == want.kind && got.text == want.text && got.a == want.a && got.b == want.b &&
                got.color == want.color)
        << "item " << from + i << ": got " << got << ", expected " << want;
  }
}

// Start-up data in a 600 x 400 client with a 12-pixel ascender and a
// 10-pixel widest character; the window handle stays null so the clear
// covers the client metrics.
class DrawPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    LoadDefaultDataSet();
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ClientWidth = 600;
    ClientHeight = 400;
    CharHeight = 12;
    CharWidth = 10;
  }

  // Replaces the data by one x column and series (rows = x.size()).
  static void SetData(const std::vector<double>& x, const std::vector<std::vector<double>>& series) {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    RowCount = PointCount = static_cast<int>(x.size());
    SeriesCount = static_cast<int>(series.size());
    for (std::size_t r = 0; r < x.size(); ++r) {
      DataTable[0][r] = x[r];
      for (std::size_t s = 0; s < series.size(); ++s) DataTable[s + 1][r] = series[s][r];
    }
  }

  static void SetOption(int* option, int value) {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    *option = value;
  }
};

TEST_F(DrawPlotTest, StartUpDataIn600By400) {
  const Drawing d = Draw();
  ExpectItems(d, 0, {{Item::Fill, "", {0, 0}, {600, 400}, CLR_DARKGRAY}});
  // x labels and ticks: the ends first, then the multiples of 5 between.
  ExpectItems(d, 1,
              {
                  Label("-6.283", 15, 28),
                  Line(45, 212, 45, 202),
                  Label("6.283", 530, 28),
                  Line(555, 212, 555, 202),
                  Label("-5.000", 67, 28),
                  Line(97, 212, 97, 202),
                  Label("0.000", 275, 28),
                  Line(300, 212, 300, 202),
                  Label("5.000", 478, 28),
                  Line(503, 212, 503, 202),
              });
  // y labels and ticks, multiples of 0.5; labels may start left of the client.
  ExpectItems(d, 11,
              {
                  Label("-1.000", -21, 38),
                  Line(305, 42, 295, 42),
                  Label("1.000", -10, 368),
                  Line(305, 372, 295, 372),
                  Label("-0.500", -21, 120),
                  Line(305, 124, 295, 124),
                  Label("0.000", -10, 203),
                  Line(305, 207, 295, 207),
                  Label("0.500", -10, 285),
                  Line(305, 289, 295, 289),
              });
  // The axes over the full plot.
  ExpectItems(d, 21, {Line(300, 42, 300, 372), Line(45, 207, 555, 207)});

  // Series 1 in red: one open polyline through all 2048 rows.
  ASSERT_EQ(d.items.size(), 23u + 2047u);
  for (std::size_t i = 23; i < d.items.size(); ++i) ASSERT_EQ(d.items[i].color, CLR_RED) << "item " << i;
  const std::vector<POINTL>& sine = d.polylines.back();
  ASSERT_EQ(sine.size(), 2048u);
  EXPECT_TRUE(sine.front() == (POINTL{45, 207}));
  EXPECT_TRUE(sine.back() == (POINTL{555, 207}));
  // The crest of sin x at x = -3 pi / 2 reaches the top edge.
  LONG top = 0;
  for (POINTL pt : sine) top = std::max(top, pt.y);
  EXPECT_EQ(top, 372);
}

TEST_F(DrawPlotTest, SpectrumLabelsAndFilterBand) {
  std::vector<double> x(2048), bins(2048);
  for (int r = 0; r < 2048; ++r) {
    x[r] = -1000.0 + r;  // ignored: the bin number is x
    bins[r] = r == 7 ? 10.0 : (r == 9 ? -3.0 : 0.0);
  }
  SetData(x, {bins});
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    Transformed = 1;
    LowFreq = 409;
    HiFreq = 1024;
    Threshold = 5;
    for (int i = 0; i < kColumns; ++i) ColorTable[i] = i + 1;
  }
  const Drawing d = Draw();
  // x: 0 to 2047 in steps of 1000; y made symmetric, from -10 to 10.
  EXPECT_EQ(d.XLabels(), (std::vector<std::string>{"0.000", "2047.000", "1000.000", "2000.000"}));
  const std::vector<std::string> y = d.YLabels();
  ASSERT_GE(y.size(), 2u);
  EXPECT_EQ(y[0], "-10.000");
  EXPECT_EQ(y[1], "10.000");

  // The band: bins 409 to 1024 and 1024 to 1639, between -5 and +5.
  // X(409) = 147, X(1024) = 300, X(1639) = 453; Y(-5) = 124, Y(5) = 289.
  ASSERT_GE(d.polylines.size(), 3u);
  const std::size_t band = d.polylines.size() - 3;
  EXPECT_EQ(d.polylines[band].size(), 5u);
  const std::vector<POINTL> low{{147, 124}, {147, 289}, {300, 289}, {300, 124}, {147, 124}};
  const std::vector<POINTL> mirror{{300, 124}, {300, 289}, {453, 289}, {453, 124}, {300, 124}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(d.polylines[band][i] == low[i]) << "corner " << i;
    EXPECT_TRUE(d.polylines[band + 1][i] == mirror[i]) << "corner " << i;
  }
  // The spectrum itself runs over the bins, row r at X(r).
  const std::vector<POINTL>& spectrum = d.polylines.back();
  ASSERT_EQ(spectrum.size(), 2048u);
  EXPECT_EQ(spectrum.front().x, 45);
  EXPECT_EQ(spectrum.back().x, 555);
}

struct RangeCase {
  const char* name;
  int transformed;
  std::vector<double> y;
  const char* low;   // the label of ymin
  const char* high;  // the label of ymax
};

TEST_F(DrawPlotTest, YRangeOfSeriesOne) {
  const RangeCase cases[] = {
      {"constant 5 gets 0 to 5", 0, {5, 5, 5}, "0.000", "5.000"},
      {"constant -2 gets -2 to 0", 0, {-2, -2, -2}, "-2.000", "0.000"},
      {"spectrum -0.3..0.8 becomes symmetric", 1, {-0.3, 0.8, 0.1}, "-0.800", "0.800"},
      {"spectrum -0.9..0.2 becomes symmetric", 1, {-0.9, 0.2, 0.1}, "-0.900", "0.900"},
      {"all zero widens to a unit interval", 0, {0, 0, 0}, "-0.500", "0.500"},
  };
  for (const RangeCase& c : cases) {
    SetData({1, 2, 3}, {c.y});
    SetOption(&Transformed, c.transformed);
    const std::vector<std::string> y = Draw().YLabels();
    ASSERT_GE(y.size(), 2u) << c.name;
    EXPECT_EQ(y[0], c.low) << c.name;
    EXPECT_EQ(y[1], c.high) << c.name;
  }
}

TEST_F(DrawPlotTest, YLogLabelsStepByPowersOfE) {
  SetData({0, 1, 2}, {{1, 10, 100}});
  SetOption(&YLog, 1);
  // y runs from log 1 = 0 to log 100 with a tick every natural-log unit.
  EXPECT_EQ(Draw().YLabels(),
            (std::vector<std::string>{"1.0e+00", "1.0e+02", "2.7e+00", "7.4e+00", "2.0e+01", "5.5e+01"}));
}

TEST_F(DrawPlotTest, YLogBelowOneKeepsOneAtTheTop) {
  SetData({0, 1, 2}, {{0.01, 0.2, 0.5}});
  SetOption(&YLog, 1);
  const std::vector<std::string> y = Draw().YLabels();
  ASSERT_GE(y.size(), 2u);
  EXPECT_EQ(y[0], "1.0e-02");
  EXPECT_EQ(y[1], "1.0e+00");  // the zero rule puts log 1 at the top
}

TEST_F(DrawPlotTest, YLogWithoutPositiveValuesDrawsAtLogOne) {
  SetData({0, 1, 2}, {{0, -1, -2}});
  SetOption(&YLog, 1);
  const Drawing d = Draw();
  // All values sit at log 1 = 0, a range of zero width widened to +-0.5.
  const std::vector<std::string> y = d.YLabels();
  ASSERT_GE(y.size(), 2u);
  EXPECT_EQ(y[0], "6.1e-01");
  EXPECT_EQ(y[1], "1.6e+00");
  const std::vector<POINTL>& series = d.polylines.back();
  ASSERT_EQ(series.size(), 3u);
  const LONG axis = d.items[d.items.size() - 3].a.y;  // the horizontal axis, drawn last before the series
  for (POINTL pt : series) EXPECT_EQ(pt.y, axis);
}

TEST_F(DrawPlotTest, SecondSeriesHeldToTheEdgesOrScaledOnItsOwn) {
  std::vector<double> x(2048), y1(2048), y2(2048);
  for (int r = 0; r < 2048; ++r) {
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      x[r] = DataTable[0][r];
      y1[r] = DataTable[1][r];
    }
    y2[r] = 2.0 * y1[r];
  }
  SetData(x, {y1, y2});

  // Without Scale Each Col the part above series 1's maximum runs along the top edge.
  Drawing d = Draw();
  ASSERT_EQ(d.polylines.size(), 14u);  // 10 tick marks, 2 axes, 2 series
  const std::vector<POINTL>& held = d.polylines.back();
  int onTop = 0, onBottom = 0;
  for (POINTL pt : held) {
    EXPECT_LE(pt.y, 372);
    EXPECT_GE(pt.y, 42);
    onTop += pt.y == 372;
    onBottom += pt.y == 42;
  }
  EXPECT_GT(onTop, 500);  // 2 sin x > 1 over a third of each period
  EXPECT_GT(onBottom, 500);

  // With it, 2 sin x on its own range traces the same points as sin x,
  // while the labels still show series 1's range.
  SetOption(&ScaleEachCol, 1);
  d = Draw();
  const std::vector<POINTL>& first = d.polylines[d.polylines.size() - 2];
  const std::vector<POINTL>& second = d.polylines.back();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_TRUE(first[i] == second[i]) << "row " << i;
  const std::vector<std::string> y = d.YLabels();
  ASSERT_GE(y.size(), 2u);
  EXPECT_EQ(y[0], "-1.000");
  EXPECT_EQ(y[1], "1.000");
}

// Only NaN is left out; infinities run along the edges, and none of them
// changes the ranges.
TEST_F(DrawPlotTest, NaNBreaksThePolylineAndInfinitiesRunAlongTheEdges) {
  const Drawing clean = Draw();
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    DataTable[1][100] = kNaN;
    DataTable[1][200] = kInf;
    DataTable[1][300] = -kInf;
    DataTable[0][400] = kNaN;    // an x that is not a number drops its row
    DataTable[0][1000] = -kInf;  // an infinite x stands at the left edge
  }
  const Drawing d = Draw();
  EXPECT_EQ(d.Labels(), clean.Labels());
  // The series breaks at rows 100 and 400 into three polylines.
  const std::size_t before = clean.polylines.size() - 1;
  ASSERT_EQ(d.polylines.size(), before + 3);
  const std::size_t sizes[] = {100, 299, 1647};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(d.polylines[before + i].size(), sizes[i]) << "piece " << i;
  const std::vector<POINTL>& middle = d.polylines[before + 1];
  EXPECT_TRUE(middle.front() == clean.polylines.back()[101]);
  EXPECT_TRUE(middle[200 - 101] == (POINTL{clean.polylines.back()[200].x, 372}));
  EXPECT_TRUE(middle[300 - 101] == (POINTL{clean.polylines.back()[300].x, 42}));
  EXPECT_TRUE(d.polylines.back()[1000 - 401] == (POINTL{45, clean.polylines.back()[1000].y}));
}

// Every series of rows 0 to 5, x = row: which rows each one draws, and where
// its infinities go, without and with Y Log and Scale Each Col.
TEST_F(DrawPlotTest, InfinitiesInLaterSeriesRunAlongTheEdges) {
  const std::vector<double> x{0, 1, 2, 3, 4, 5};
  SetData(x, {{1, 1, 2, 1, 1, 2}, {1, 2, kInf, 1, -kInf, 2}, {1, kNaN, 1, 2, kInf, 1}});
  struct Case {
    const char* name;
    int yLog, scaleEachCol;
    std::vector<std::size_t> pieces;  // polyline sizes of series 2 and 3
  };
  const Case cases[] = {
      {"plain", 0, 0, {6, 1, 4}},
      {"Y Log: NaN is not positive", 1, 0, {6, 6}},
      {"Scale Each Col", 0, 1, {6, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOption(&YLog, c.yLog);
    SetOption(&ScaleEachCol, c.scaleEachCol);
    const Drawing d = Draw();
    ASSERT_GE(d.polylines.size(), c.pieces.size() + 1);
    const std::size_t first = d.polylines.size() - c.pieces.size();
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      EXPECT_EQ(d.polylines[first + i].size(), c.pieces[i]) << "piece " << i;
    // Series 2: +inf at the top edge, -inf at the bottom one (under Y Log
    // at log 1, the bottom of series 1's range there).
    const std::vector<POINTL>& second = d.polylines[first];
    EXPECT_EQ(second[2].y, 372);
    EXPECT_EQ(second[4].y, 42);
  }
}

TEST_F(DrawPlotTest, DegenerateDataFinishAndDrawSomething) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    int transformed;
  };
  const Case cases[] = {
      {"a single row", {4}, {4}, 0},
      {"one spectrum bin", {0}, {0.5}, 1},
      {"no rows", {}, {}, 0},
      {"extreme values", {-1e308, 1e308}, {-1e308, 1e308}, 0},
      {"only bad values", {kNaN, kInf}, {kNaN, -kInf}, 0},
  };
  for (const Case& c : cases) {
    SetData(c.x, {c.y});
    SetOption(&Transformed, c.transformed);
    const Drawing d = Draw();
    const std::vector<std::string> labels = d.Labels();
    EXPECT_GE(labels.size(), 4u) << c.name;  // both ends of both axes at least
    EXPECT_LE(labels.size(), 40u) << c.name;
    for (const std::string& text : labels) {
      EXPECT_EQ(text.find("nan"), std::string::npos) << c.name;
      EXPECT_EQ(text.find("inf"), std::string::npos) << c.name;
    }
    // Two axes are always there.
    int lines = 0;
    for (const Item& i : d.items) lines += i.kind == Item::Line;
    EXPECT_GE(lines, 2) << c.name;
  }
}

TEST_F(DrawPlotTest, ZeroWidthXRangeIsAUnitIntervalAroundZero) {
  SetData({0, 0, 0}, {{1, 2, 3}});
  const Drawing d = Draw();
  const std::vector<std::string> x = d.XLabels();
  ASSERT_GE(x.size(), 2u);
  EXPECT_EQ(x[0], "-0.500");
  EXPECT_EQ(x[1], "0.500");
  // Every point stands on the vertical axis.
  for (POINTL pt : d.polylines.back()) EXPECT_EQ(pt.x, 300);
}

// Ranges whose width is not a normal number, or so narrow that the scale
// overflows, are widened as zero width is: nothing lands far outside the
// client and the labels are those of a unit interval.
TEST_F(DrawPlotTest, TinyRangesAreWidenedLikeZeroWidth) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    bool tinyX;
  };
  const Case cases[] = {
      {"subnormal y", {1, 2, 3}, {1e-310, 2e-310, 3e-310}, false},
      {"normal y, overflowing scale", {1, 2, 3}, {0, 5e-308, 1e-307}, false},
      {"subnormal x", {1e-310, 2e-310, 3e-310}, {1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetData(c.x, {c.y});
    const Drawing d = Draw();
    const std::vector<std::string> labels = c.tinyX ? d.XLabels() : d.YLabels();
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "-0.500");
    EXPECT_EQ(labels[1], "0.500");
    for (const Item& i : d.items) {
      if (i.kind != Item::Line) continue;
      for (POINTL pt : {i.a, i.b}) {
        EXPECT_TRUE(pt.x >= 0 && pt.x <= 600 && pt.y >= 0 && pt.y <= 400) << i;
      }
    }
    ASSERT_EQ(d.polylines.back().size(), 3u);
  }
}

// After FFT and Deriv (or Splines) PointCount is no longer the transform
// length; the band's mirror is still the one Smooth edits. 15 rows (x 0 to
// 14, X(v) = 45 + RoundToInt(v * 510 / 14)) of a spectrum of 16 points,
// band 3 to 8: the mirror runs from X(8) = 336 to X(13) = 519.
TEST_F(DrawPlotTest, FilterBandMirrorUsesTheKeptTransformLength) {
  SetData(std::vector<double>(15, 0.0), {std::vector<double>(15, 1.0)});
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    Transformed = 1;
    TransformLength = 16;
    PointCount = 15;
    LowFreq = 3;
    HiFreq = 8;
    Threshold = 1;
  }
  const Drawing d = Draw();
  ASSERT_GE(d.polylines.size(), 3u);
  const std::vector<POINTL>& mirror = d.polylines[d.polylines.size() - 2];
  ASSERT_EQ(mirror.size(), 5u);
  EXPECT_EQ(mirror[0].x, 336);
  EXPECT_EQ(mirror[2].x, 519);
}

TEST_F(DrawPlotTest, TinyClientDrawsWithoutFault) {
  for (LONG size : {0, 1, 13}) {
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ClientWidth = ClientHeight = size;
    }
    const Drawing d = Draw();
    ASSERT_FALSE(d.items.empty());
    EXPECT_EQ(d.items[0].kind, Item::Fill);
  }
}

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------
// In 600 x 400 with a 12-pixel ascender the plot spans device x 45 to 555
// and y 42 to 372: X(v) = 45 + RoundToInt((v - xmin) * 510 / (xmax - xmin)),
// Y(v) = 42 + RoundToInt((v - ymin) * 329.8 / (ymax - ymin)).
class ViewTest : public DrawPlotTest {
 protected:
  static void SetView(double x0, double x1, double y0, double y1) {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = PlotView{1, x0, x1, y0, y1, YLog};
  }
  // The axes: the last two lines before the first series' colour.
  static std::vector<Item> AxesOf(const Drawing& d) {
    std::vector<Item> lines;
    for (const Item& i : d.items) {
      if (i.kind == Item::Line && i.color == CLR_BLUE) lines.push_back(i);
    }
    return {lines.end() - 2, lines.end()};
  }
};

TEST_F(ViewTest, NotZoomedIsTheFullPicture) {
  const Drawing full = Draw();
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = PlotView{0, 1, 2, 3, 4, 0};  // ranges kept, but not zoomed
  }
  const Drawing again = Draw();
  ASSERT_EQ(again.items.size(), full.items.size());
  for (std::size_t i = 0; i < full.items.size(); ++i) {
    const Item& a = full.items[i];
    const Item& b = again.items[i];
    ASSERT_TRUE(a.kind == b.kind && a.text == b.text && a.a == b.a && a.b == b.b && a.color == b.color) << i;
  }
}

// Ticks, labels and axes of views of the start-up sine: through 0 when it
// lies in the view, else along the left and lower edges with the ticks.
TEST_F(ViewTest, LabelsTicksAndAxesOfAView) {
  struct Case {
    const char* name;
    double x0, x1, y0, y1;
    std::vector<std::string> xLabels, yLabels;
    Item vertical, horizontal;  // the axes
    LONG firstXTick;            // x of the first x tick mark (at xmin)
    LONG xTickY, yTickX;        // where the tick marks cross: yZero + 5, xZero + 5
  };
  const Case cases[] = {
      {"0 inside",
       -1,
       1,
       -0.5,
       0.5,
       {"-1.000", "1.000", "-0.500", "0.000", "0.500"},
       {"-0.500", "0.500", "-0.400", "-0.200", "0.000", "0.200", "0.400"},
       Line(300, 42, 300, 372),
       Line(45, 207, 555, 207),
       45,
       212,
       305},
      {"0 outside: the axes along the edges",
       1,
       3,
       0.2,
       0.8,
       {"1.000", "3.000", "1.500", "2.000", "2.500"},
       {"0.200", "0.800", "0.400", "0.600"},
       Line(45, 42, 45, 372),
       Line(45, 42, 555, 42),
       45,
       47,
       50},
      {"deep: the labels take the step's decimals",
       1,
       1.001,
       0.84,
       0.8405,
       {"1.0000", "1.0010", "1.0002", "1.0004", "1.0006", "1.0008"},
       {"0.8400", "0.8405", "0.8402", "0.8404"},
       Line(45, 42, 45, 372),
       Line(45, 42, 555, 42),
       45,
       47,
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetView(c.x0, c.x1, c.y0, c.y1);
    const Drawing d = Draw();
    EXPECT_EQ(d.XLabels(), c.xLabels);
    EXPECT_EQ(d.YLabels(), c.yLabels);
    ExpectItems(d, 2, {Line(c.firstXTick, c.xTickY, c.firstXTick, c.xTickY - 10)});
    const std::vector<Item> axes = AxesOf(d);
    ExpectItems({axes, {}}, 0, {c.vertical, c.horizontal});
    const std::size_t yFirst = 1 + 2 * c.xLabels.size() + 1;
    ASSERT_GT(d.items.size(), yFirst);
    EXPECT_EQ(d.items[yFirst].a.x, c.yTickX);
  }
}

// One series through a few points, in the view x 2..4, y 0..3 (or 2..4):
// cut where it leaves the view at any edge, so that a peak above the view
// is not drawn as a plateau; only an infinite value runs along the edge.
// X(2) = 45, X(3) = 300, X(4) = 555; Y(v) = 42 + RoundToInt(v * 109.933)
// for y 0..3.
TEST_F(ViewTest, SeriesAreClippedWhereTheyCross) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    double y0, y1;
    std::vector<std::vector<POINTL>> pieces;
  };
  const Case cases[] = {
      {"in at the left, out at the right", {0, 10}, {0, 10}, 2, 4, {{{45, 42}, {555, 372}}}},
      {"out at the top edge", {0, 10}, {0, 10}, 0, 3, {{{45, 262}, {300, 372}}}},
      {"down through both edges", {2, 4}, {4, -1}, 0, 3, {{{147, 372}, {453, 42}}}},
      {"a peak above the view: cut on both sides",
       {2, 3, 4},
       {1, 10, 1},
       0,
       3,
       {{{45, 152}, {102, 372}}, {{498, 372}, {555, 152}}}},
      {"an infinite value runs along the edge",
       {2, 3, 4},
       {1, kInf, 1},
       0,
       3,
       {{{45, 152}, {300, 372}, {555, 152}}}},
      {"left of the view: nothing", {0, 1}, {1, 2}, 0, 3, {}},
      {"out and back in: two pieces",
       {1.5, 2.5, 5, 3.5},
       {1, 1, 1, 2},
       0,
       3,
       {{{45, 152}, {173, 152}, {555, 152}}, {{555, 225}, {428, 262}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetData(c.x, {c.y});
    SetView(2, 4, c.y0, c.y1);
    const Drawing d = Draw();
    std::vector<std::vector<POINTL>> series;
    for (std::size_t i = 0; i < d.polylines.size(); ++i) {
      // The series' polylines follow the tick marks' moves: 2-point ones
      // with a vertical or horizontal line; skip those.
      const std::vector<POINTL>& l = d.polylines[i];
      if (i < d.polylines.size() - c.pieces.size()) continue;
      series.push_back(l);
    }
    ASSERT_EQ(series.size(), c.pieces.size());
    for (std::size_t k = 0; k < series.size(); ++k) {
      ASSERT_EQ(series[k].size(), c.pieces[k].size()) << "piece " << k;
      for (std::size_t i = 0; i < series[k].size(); ++i)
        EXPECT_TRUE(series[k][i] == c.pieces[k][i])
            << "piece " << k << " point " << i << ": (" << series[k][i].x << "," << series[k][i].y << ")";
    }
    for (const Item& i : d.items) {
      if (i.kind != Item::Line || i.color != CLR_RED) continue;
      for (POINTL pt : {i.a, i.b}) EXPECT_TRUE(pt.x >= 45 && pt.x <= 555 && pt.y >= 42 && pt.y <= 372) << i;
    }
  }
}

// Scale Each Col zooms x alone; Y Log zooms in log space.
TEST_F(ViewTest, OptionsDecideWhatTheYRangeIs) {
  SetData({1, 2, 3}, {{1, 10, 100}, {-5, 0, 5}});
  SetOption(&YLog, 1);
  SetView(1.5, 2.5, std::log(5.0), std::log(20.0));
  std::vector<std::string> y = Draw().YLabels();
  ASSERT_GE(y.size(), 2u);
  EXPECT_EQ(y[0], "5.0e+00");
  EXPECT_EQ(y[1], "2.0e+01");
  // Taken under Y Log, the y range is not used without it: y is full again.
  SetOption(&YLog, 0);
  y = Draw().YLabels();
  EXPECT_EQ(y[0], "0.000");
  EXPECT_EQ(y[1], "100.000");
  SetOption(&ScaleEachCol, 1);
  SetView(1.5, 2.5, 20, 30);
  const Drawing d = Draw();
  EXPECT_EQ(d.XLabels()[0], "1.500");
  EXPECT_EQ(d.YLabels()[0], "0.000");
  EXPECT_EQ(d.YLabels()[1], "100.000");
  // Series 2 on its own range -5..5: x 1.5..2.5 clips it to (45, Y(-2.5))..(555, Y(2.5)).
  const std::vector<POINTL>& second = d.polylines.back();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_TRUE(second[0] == (POINTL{45, 42 + RoundToInt(2.5 * 32.98)}));
  EXPECT_TRUE(second[2] == (POINTL{555, 42 + RoundToInt(7.5 * 32.98)}));
}

TEST_F(ViewTest, FilterBandIsClippedToTheView) {
  SetData(std::vector<double>(2048, 0.0), {std::vector<double>(2048, 0.0)});
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    Transformed = 1;
    LowFreq = 409;
    HiFreq = 1024;
    Threshold = 5;
  }
  SetView(300, 500, -10, 2);
  const Drawing d = Draw();
  // What shows of the band from 409 to 1024 between -5 and 5: its left
  // side from Y(-5) up to the top edge, and the lower side from X(409) to the right edge.
  const LONG left = 45 + RoundToInt(109 * 2.55), bottom = 42 + RoundToInt(5 * 329.8 / 12);
  std::vector<Item> band;
  for (const Item& i : d.items)
    if (i.kind == Item::Line && (i.a.x != i.b.x || i.a.x == left) && i.a.y != i.b.y - 10) band.push_back(i);
  bool sawLeft = false, sawBottom = false;
  for (const Item& i : d.items) {
    if (i.kind != Item::Line) continue;
    sawLeft |= i.a == (POINTL{left, bottom}) && i.b == (POINTL{left, 372});
    sawBottom |= i.a == (POINTL{555, bottom}) && i.b == (POINTL{left, bottom});
    for (POINTL pt : {i.a, i.b}) EXPECT_TRUE(pt.x >= 40 && pt.x <= 560 && pt.y >= 37 && pt.y <= 377) << i;
  }
  EXPECT_TRUE(sawLeft);
  EXPECT_TRUE(sawBottom);
}

// The views the window's commands ask for, from the shared data.
TEST_F(ViewTest, FitZoomBoxAndPan) {
  // Data around 340: the full view keeps 0 in it, Fit leaves it out.
  std::vector<double> x, y;
  for (int r = 0; r < 100; ++r) {
    x.push_back(1958 + r * 0.25);
    y.push_back(315.5 + r * 0.3);
  }
  SetData(x, {y});
  PlotGeometry g = PlotCurrentGeometry();
  EXPECT_FALSE(g.zoomed);
  EXPECT_EQ(g.frame.y.min, 0.0);
  const PlotView fit = PlotFitView(g);
  EXPECT_EQ(fit.zoomed, 1);
  EXPECT_DOUBLE_EQ(fit.xMin, 1958.0);  // a nice step near a twentieth of 24.75: 1
  EXPECT_DOUBLE_EQ(fit.xMax, 1983.0);
  EXPECT_DOUBLE_EQ(fit.yMin, 315.0);  // of 29.7: 1
  EXPECT_DOUBLE_EQ(fit.yMax, 346.0);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = fit;
  }
  g = PlotCurrentGeometry();
  EXPECT_TRUE(g.zoomed);
  EXPECT_EQ(Draw().YLabels()[0], "315.000");

  // A wheel notch keeps the data under the pointer where it was.
  const POINTL at{123, 234};
  const double dataX = PlotDataX(g.frame, at.x), dataY = PlotDataY(g.frame, at.y);
  const PlotView in = PlotZoomView(g, 1.25, dataX, dataY, true, true);
  EXPECT_NEAR(in.xMax - in.xMin, (fit.xMax - fit.xMin) / 1.25, 1e-9);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = in;
  }
  g = PlotCurrentGeometry();
  EXPECT_NEAR(PlotDataX(g.frame, at.x), dataX, 1e-9);
  EXPECT_NEAR(PlotDataY(g.frame, at.y), dataY, 1e-9);
  // x alone
  const PlotView xOnly = PlotZoomView(g, 1.25, dataX, dataY, true, false);
  EXPECT_EQ(xOnly.yMin, in.yMin);
  EXPECT_EQ(xOnly.yMax, in.yMax);

  // A box between two device points, and a box 2 pixels high zooms x alone.
  const PlotView box = PlotBoxView(g, POINTL{45, 42}, POINTL{300, 207});
  EXPECT_NEAR(box.xMin, g.frame.x.min, 1e-9);
  EXPECT_NEAR(box.xMax, PlotDataX(g.frame, 300), 1e-9);
  EXPECT_NEAR(box.yMax, PlotDataY(g.frame, 207), 1e-9);
  const PlotView flat = PlotBoxView(g, POINTL{100, 100}, POINTL{200, 102});
  EXPECT_EQ(flat.yMin, g.frame.y.min);

  // Dragging 51 pixels right moves the view a tenth of its width left.
  const PlotView pan = PlotPanView(g, 51, 0);
  EXPECT_NEAR(pan.xMin, g.frame.x.min - (g.frame.x.max - g.frame.x.min) / 10, 1e-9);

  // Zooming in without end stops where the doubles no longer tell pixels apart.
  PlotView deep = in;
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      View = deep;
    }
    deep = PlotZoomView(PlotCurrentGeometry(), 1.25, dataX, dataY, true, true);
    ASSERT_TRUE(PlotViewUsable(deep));
  }
  EXPECT_GT(deep.xMax - deep.xMin, 1e-12 * 1900);
}

}  // namespace

namespace {

// x (or y, or both) from -1e308 to 1e308: the width overflows a double, so
// the picture is laid out from halves. The line runs corner to corner, the
// labels fit, and Fit, zoom, pan and the pointer's data stay finite.
TEST_F(ViewTest, RangesWiderThanTheLargestDouble) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    std::vector<POINTL> line;  // the series' points
  };
  const Case cases[] = {
      {"x", {-1e308, 1e308}, {-1, 1}, {{45, 42}, {555, 372}}},
      {"y", {-1, 1}, {1e308, -1e308}, {{45, 372}, {555, 42}}},
      {"both", {-1e308, 1e308}, {-1.7e308, 1.7e308}, {{45, 42}, {555, 372}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetData(c.x, {c.y});
    SetView(0, 0, 0, 0);
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      View.zoomed = 0;
    }
    Drawing d = Draw();
    ASSERT_FALSE(d.polylines.empty());
    const std::vector<POINTL>& line = d.polylines.back();
    ASSERT_EQ(line.size(), c.line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
      EXPECT_TRUE(line[i] == c.line[i]) << "point " << i << ": (" << line[i].x << "," << line[i].y << ")";
    for (const std::string& text : d.Labels()) {
      EXPECT_LE(text.size(), 21u) << text << " in the full view";
      EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    }
    EXPECT_GE(d.XLabels().size(), 3u);  // the ends and at least one tick between

    PlotGeometry g = PlotCurrentGeometry();
    for (const LONG at : {0, 45, 300, 555, 599}) {
      EXPECT_TRUE(std::isfinite(PlotDataX(g.frame, at))) << at;
      EXPECT_TRUE(std::isfinite(PlotDataY(g.frame, at))) << at;
    }
    const PlotView fit = PlotFitView(g);
    ASSERT_TRUE(PlotViewUsable(fit));
    EXPECT_EQ(fit.zoomed, 1);
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      View = fit;
    }
    g = PlotCurrentGeometry();
    EXPECT_TRUE(g.zoomed);
    const PlotView in = PlotZoomView(g, 1.25, 0.0, 0.0, true, true);
    ASSERT_TRUE(PlotViewUsable(in));
    EXPECT_NEAR(PlotHalfWidth({in.xMin, in.xMax}) / PlotHalfWidth({fit.xMin, fit.xMax}), 0.8, 1e-12);
    EXPECT_NEAR(PlotHalfWidth({in.yMin, in.yMax}) / PlotHalfWidth({fit.yMin, fit.yMax}), 0.8, 1e-12);
    const PlotView pan = PlotPanView(g, 51, 0);
    EXPECT_TRUE(PlotViewUsable(pan));
    EXPECT_LT(pan.xMin, fit.xMin);
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      View = in;
    }
    d = Draw();  // zoomed: cut at the view's edges, still drawn
    for (const std::string& text : d.Labels()) EXPECT_LE(text.size(), 21u) << text << " in the view";
  }
}

}  // namespace

// Data long enough for the index: the pass draws the shared version per
// column with the index built for that version, and a change in place (to
// the data, or to the imaginary parts under Spectrum Magnitude) is drawn,
// not hidden by the index or the magnitudes of the version before.
TEST_F(DrawPlotTest, ALongDataSetIsDrawnFromItsVersionAndItsIndex) {
  constexpr std::size_t kRows = 3 * kPlotIndexFrom + 17;
  std::vector<double> x(kRows), a(kRows), b(kRows);
  std::mt19937 random(7);
  std::normal_distribution<double> noise;
  for (std::size_t r = 0; r < kRows; ++r) {
    x[r] = static_cast<double>(r) * 0.01;
    a[r] = std::sin(static_cast<double>(r) * 0.001) + 0.1 * noise(random);
    b[r] = 0.5 * std::cos(static_cast<double>(r) * 0.003) + 0.1 * noise(random);
  }
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    DataTable.Reserve(kRows);
    SpectrumImag.Reserve(kRows);
  }
  SetData(x, {a, b});
  const auto pixels = [] {
    HPS hps = GpiCreateMemoryPS(600, 400);
    DrawPlot(hps, PlotPath::PerColumn);
    PsPresentPS(hps);
    std::vector<std::uint32_t> p = PsLastImage(hps).pixels;
    WinReleasePS(hps);
    return p;
  };
  const auto serial = [] {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    return DataTable.Serial();
  };
  const auto write = [](DataColumns& table, int c, double v) {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    table[static_cast<std::size_t>(c)][kRows / 2] = v;
  };

  Draw();  // per column, with the index, against every segment
  const std::uint64_t first = serial();
  EXPECT_NE(PlotIndexBuilt(first, kRows), nullptr);
  const std::vector<std::uint32_t> plain = pixels();
  write(DataTable, 2, 1.0e3);  // a spike in place: a new serial, a new index
  EXPECT_NE(serial(), first);
  Draw();
  EXPECT_NE(PlotIndexBuilt(serial(), kRows), nullptr);
  EXPECT_TRUE(pixels() != plain) << "the spike is not drawn";

  SetOption(&Transformed, 1);
  SetOption(&SpectrumMagnitude, 1);
  Draw();
  const std::vector<std::uint32_t> spectrum = pixels();
  EXPECT_LT(PlotCurrentGeometry().fullY.max, 10.0);  // the window's view of the magnitudes, kept
  write(SpectrumImag, 1, 2.0e3);                     // the imaginary part alone changes: new magnitudes
  Draw();
  EXPECT_TRUE(pixels() != spectrum) << "the magnitudes of the old imaginary parts are drawn";
  EXPECT_GE(PlotCurrentGeometry().fullY.max, 2.0e3) << "the window's view keeps the old magnitudes";

  // Short data after long: the long data's index is not kept.
  SetOption(&Transformed, 0);
  SetOption(&SpectrumMagnitude, 0);
  Draw();
  const std::uint64_t last = serial();
  ASSERT_NE(PlotIndexBuilt(last, kRows), nullptr);
  SetData({1, 2, 3}, {{1, 2, 1}});
  Draw();
  EXPECT_EQ(PlotIndexBuilt(last, kRows), nullptr);
}
