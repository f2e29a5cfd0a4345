// Drawing per device column against drawing every segment: the pictures
// must be the same pixel for pixel, on random data, long flat runs, spikes
// and a real recording, up to 10^6 rows, plain, Y Log, Scale Each Col,
// zoomed and at odd widths; and the block index against a plain scan.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/core/presentation_space.h"
#include "render/draw_plot.h"
#include "render/plot_index.h"
#include "render/view.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Data sets
// ---------------------------------------------------------------------------
struct Columns {
  std::vector<double> x;
  std::vector<std::vector<double>> series;
};

PlotSource SourceOf(const Columns& c, const PlotIndex* index) {
  PlotSource s{};
  s.column[0] = c.x.data();
  for (std::size_t j = 0; j < c.series.size(); ++j) s.column[j + 1] = c.series[j].data();
  for (std::size_t j = c.series.size() + 1; j < kColumns; ++j) s.column[j] = c.series[0].data();
  s.rows = c.x.size();
  s.series = static_cast<int>(c.series.size());
  s.index = index;
  return s;
}

// x at an even step with now and then a few rows at one x.
std::vector<double> EvenX(std::size_t rows, std::mt19937& random) {
  std::vector<double> x(rows);
  double at = -3.0;
  for (std::size_t r = 0; r < rows; ++r) {
    x[r] = at;
    if (random() % 7 != 0) at += 0.001;
  }
  return x;
}

Columns Noise(std::size_t rows) {
  std::mt19937 random(11);
  std::normal_distribution<double> n(0.0, 1.0);
  Columns c{EvenX(rows, random), {std::vector<double>(rows), std::vector<double>(rows)}};
  for (std::size_t r = 0; r < rows; ++r) {
    c.series[0][r] = n(random) + 0.5;
    c.series[1][r] = 3.0 * n(random) * n(random);
  }
  return c;
}

// Levels held for long runs, on a grid that meets the zoomed views' edges.
Columns FlatRuns(std::size_t rows) {
  std::mt19937 random(12);
  Columns c{EvenX(rows, random), {std::vector<double>(rows), std::vector<double>(rows)}};
  double a = 1.0, b = -1.0;
  for (std::size_t r = 0; r < rows; ++r) {
    if (random() % 5000 == 0) a = static_cast<double>(random() % 9) * 0.25;
    if (random() % 20000 == 0) b = -static_cast<double>(random() % 5);
    c.series[0][r] = a;
    c.series[1][r] = b;
  }
  return c;
}

// A quiet signal with rare spikes of both signs, some of them infinite,
// and NaN and values that are not positive here and there.
Columns Spikes(std::size_t rows) {
  std::mt19937 random(13);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Columns c{EvenX(rows, random), {std::vector<double>(rows), std::vector<double>(rows)}};
  for (std::size_t r = 0; r < rows; ++r) {
    double v = 0.2 + 0.01 * u(random), w = 1.0 + 0.1 * u(random);
    const auto k = random() % 3000;
    if (k == 0) v = 50.0 * u(random);
    if (k == 1) v = -20.0 * u(random);
    if (k == 2) w = kInf;
    if (k == 3) w = -kInf;
    if (k == 4) w = kNaN;
    if (k == 5) v = kNaN;
    if (k == 6) w = 0.0;
    c.series[0][r] = v;
    c.series[1][r] = w;
  }
  return c;
}

// The ECG that Debian's python3-scipy ships (5 minutes at 360 Hz, a zip of
// one .npy of uint16 samples), in millivolts as scipy reads it; empty when
// it is not installed.
std::vector<double> ReadEcg() {
  for (const char* path : {"/usr/lib/python3/dist-packages/scipy/misc/ecg.dat",
                           "/usr/lib/python3/dist-packages/scipy/datasets/ecg.dat"}) {
    std::ifstream in(path, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (zip.size() < 30 || zip.compare(0, 4, "PK\3\4") != 0) continue;
    const auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(zip[at])) |
             static_cast<unsigned>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    const std::size_t data = 30 + u16(26) + u16(28);
    std::string npy(1 << 20, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    z.avail_in = static_cast<uInt>(zip.size() - data);
    z.next_out = reinterpret_cast<Bytef*>(npy.data());
    z.avail_out = static_cast<uInt>(npy.size());
    const int rc = inflate(&z, Z_FINISH);
    npy.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || npy.compare(0, 6, "\x93NUMPY") != 0 || npy.find("<u2") == std::string::npos)
      continue;
    const std::size_t start =
        10 + (static_cast<unsigned char>(npy[8]) | static_cast<unsigned char>(npy[9]) << 8);
    std::vector<double> mv;
    for (std::size_t at = start; at + 1 < npy.size(); at += 2)
      mv.push_back((static_cast<double>(static_cast<unsigned char>(npy[at]) |
                                        static_cast<unsigned char>(npy[at + 1]) << 8) -
                    1024.0) /
                   200.0);
    return mv;
  }
  return {};
}

// The recording as x in seconds, and a second series its square.
Columns Ecg(const std::vector<double>& mv) {
  Columns c{std::vector<double>(mv.size()), {mv, std::vector<double>(mv.size())}};
  for (std::size_t r = 0; r < mv.size(); ++r) {
    c.x[r] = static_cast<double>(r) / 360.0;
    c.series[1][r] = mv[r] * mv[r];
  }
  return c;
}

// ---------------------------------------------------------------------------
// Drawing both ways
// ---------------------------------------------------------------------------
struct Look {
  const char* name;
  int cx, cy;
  int yLog, scaleEachCol, transformed;
  // A view as fractions of the full x range and of series 1's y range;
  // not zoomed when x1 <= x0.
  double x0, x1, y0, y1;
};

PlotSettings SettingsOf(const Look& l, const PlotSource& src) {
  PlotSettings s{};
  s.transformed = l.transformed;
  s.yLog = l.yLog;
  s.scaleEachCol = l.scaleEachCol;
  for (int i = 0; i < kColumns; ++i) s.colors[i] = i + 1;
  s.background = 0;
  s.cx = l.cx;
  s.cy = l.cy;
  s.ascender = 12;
  s.charWidth = 8;
  if (l.x1 > l.x0) {
    const PlotStats xs = PlotWholeColumn(src, 0), ys = PlotWholeColumn(src, 1);
    const double xlo = l.transformed ? 0.0 : xs.lo,
                 xhi = l.transformed ? static_cast<double>(src.rows) : xs.hi;
    double ylo = ys.lo, yhi = ys.hi;
    if (l.yLog) ylo = std::log(ys.posLo), yhi = std::log(ys.posHi);
    s.view = PlotView{1,
                      xlo + l.x0 * (xhi - xlo),
                      xlo + l.x1 * (xhi - xlo),
                      ylo + l.y0 * (yhi - ylo),
                      ylo + l.y1 * (yhi - ylo),
                      l.yLog};
  }
  return s;
}

std::vector<std::uint32_t> Picture(HPS hps, const PlotSettings& s, const PlotSource& src, PlotPath path) {
  DrawPlotSource(hps, s, src, path);
  PsPresentPS(hps);
  return PsLastImage(hps).pixels;
}

// The per-column picture, with and without the index, against every segment.
void ExpectSamePictures(const Columns& c, const Look& l) {
  SCOPED_TRACE(l.name);
  const PlotIndex index = PlotBuildIndex(SourceOf(c, nullptr));
  const PlotSource indexed = SourceOf(c, &index), plain = SourceOf(c, nullptr);
  const PlotSettings s = SettingsOf(l, plain);
  HPS hps = GpiCreateMemoryPS(l.cx, l.cy);
  const std::vector<std::uint32_t> every = Picture(hps, s, plain, PlotPath::EverySegment);
  const std::size_t everyOps = PsRecorded(hps).ops.size();
  for (const PlotSource* src : {&indexed, &plain}) {
    const std::vector<std::uint32_t> column = Picture(hps, s, *src, PlotPath::PerColumn);
    ASSERT_EQ(column.size(), every.size());
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < every.size(); ++i)
      if (column[i] != every[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << (src->index ? "with" : "without") << " the index; first at column "
                          << first % static_cast<std::size_t>(l.cx) << ", row from the top "
                          << first / static_cast<std::size_t>(l.cx);
    // At most four points a device column and series, whatever the rows,
    // and a few more where a NaN breaks the line.
    const std::size_t bound = c.series.size() * (4 * static_cast<std::size_t>(l.cx) + 8) + 1000;
    EXPECT_LE(PsRecorded(hps).ops.size(), std::max(bound, everyOps));
    if (c.x.size() > 100000) {
      EXPECT_LE(PsRecorded(hps).ops.size(), bound);
    }
  }
  WinReleasePS(hps);
}

const Look kLooks[] = {
    {"plain", 600, 400, 0, 0, 0, 0, 0, 0, 0},
    {"plain at an odd size", 1279, 777, 0, 0, 0, 0, 0, 0, 0},
    {"Y Log", 641, 401, 1, 0, 0, 0, 0, 0, 0},
    {"Scale Each Col", 533, 311, 0, 1, 0, 0, 0, 0, 0},
    {"spectrum", 600, 400, 0, 0, 1, 0, 0, 0, 0},
    {"zoomed inside", 601, 409, 0, 0, 0, 0.3, 0.45, 0.25, 0.6},
    {"zoomed past the data's ends", 777, 333, 0, 0, 0, -0.2, 1.3, -0.1, 0.5},
    {"zoomed deep", 600, 400, 0, 0, 0, 0.5, 0.5003, 0.0, 1.0},
    {"zoomed under Y Log", 611, 401, 1, 0, 0, 0.1, 0.7, 0.2, 0.9},
    {"zoomed with Scale Each Col", 599, 401, 0, 1, 0, 0.2, 0.8, 0.0, 0.3},
    {"zoomed spectrum", 600, 400, 0, 0, 1, 0.1, 0.2, 0.1, 0.9},
};

TEST(DrawExact, RandomData) {
  const Columns c = Noise(200000);
  for (const Look& l : kLooks) ExpectSamePictures(c, l);
}

TEST(DrawExact, LongFlatRuns) {
  const Columns c = FlatRuns(300000);
  for (const Look& l : kLooks) ExpectSamePictures(c, l);
}

TEST(DrawExact, SpikesInfinitiesAndNaN) {
  const Columns c = Spikes(250000);
  for (const Look& l : kLooks) ExpectSamePictures(c, l);
}

TEST(DrawExact, RealRecording) {
  const std::vector<double> mv = ReadEcg();
  if (mv.empty()) GTEST_SKIP() << "python3-scipy's ecg.dat is not installed (scripts/setup.sh installs it)";
  ASSERT_EQ(mv.size(), 108000u);
  const Columns c = Ecg(mv);
  for (const Look& l : kLooks) ExpectSamePictures(c, l);
  // A few heartbeats, where every row has a column of its own or nearly.
  ExpectSamePictures(c, Look{"three seconds", 1920, 1080, 0, 0, 0, 0.5, 0.51, 0.2, 0.8});
}

TEST(DrawExact, AMillionRows) {
  const Columns c = Noise(1000000);
  for (const Look& l : {kLooks[1], kLooks[2], kLooks[5], kLooks[9]}) ExpectSamePictures(c, l);
}

// A tool may leave x out of order: the index says so, and the pass reads
// every row (still drawing per column where rows share one).
TEST(DrawExact, XOutOfOrderAndNaN) {
  Columns c = Noise(50000);
  std::swap(c.x[100], c.x[40000]);
  c.x[2000] = kNaN;
  c.x[3000] = -kInf;
  c.x.back() = kInf;
  EXPECT_FALSE(PlotBuildIndex(SourceOf(c, nullptr)).xOrdered);
  for (const Look& l : kLooks) ExpectSamePictures(c, l);
}

// Short data too: a few rows, and rows at a few x only.
TEST(DrawExact, ShortAndCrowded) {
  Columns few{{0, 1, 2, 3, 4, 5}, {{1, 2, kInf, 1, -kInf, 2}, {1, kNaN, 1, 2, kInf, 1}}};
  for (const Look& l : kLooks) ExpectSamePictures(few, l);
  Columns crowded = Noise(40000);
  for (std::size_t r = 0; r < crowded.x.size(); ++r) crowded.x[r] = static_cast<double>(r / 10000);
  for (const Look& l : kLooks) ExpectSamePictures(crowded, l);
}

// Many small random cases: values on a coarse grid (so that points fall on
// the views' edges), repeated x, NaN and infinities, random views, sizes
// and options, with and without the index.
TEST(DrawExact, RandomSmallCases) {
  std::mt19937 random(99);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const double values[] = {-2, -1, -0.5, 0, 0.25, 0.5, 1, 1.5, 2, 3, kInf, -kInf, kNaN};
  for (int round = 0; round < 200; ++round) {
    const std::size_t rows = 2 + pick(3000);
    const std::size_t repeat = pick(2) == 0 ? 3 : 60;  // a few rows a column, or many
    Columns c{std::vector<double>(rows), {std::vector<double>(rows), std::vector<double>(rows)}};
    double at = 0.0;
    for (std::size_t r = 0; r < rows; ++r) {
      c.x[r] = at;
      at += pick(repeat) != 0 ? 0.0 : 0.01 * static_cast<double>(1 + pick(5));
      for (auto& col : c.series)
        col[r] = pick(8) == 0 ? values[pick(13)] : values[pick(10)] + 0.01 * static_cast<double>(pick(50));
    }
    const double v0 = 0.1 * static_cast<double>(pick(10)),
                 v1 = v0 + 0.05 + 0.1 * static_cast<double>(pick(10));
    const double w0 = 0.1 * static_cast<double>(pick(8)) - 0.2,
                 w1 = w0 + 0.05 + 0.1 * static_cast<double>(pick(10));
    const bool zoomed = pick(3) != 0;
    const Look l{"random",
                 static_cast<int>(200 + pick(900)),
                 static_cast<int>(150 + pick(600)),
                 static_cast<int>(pick(3) == 0),
                 static_cast<int>(pick(4) == 0),
                 static_cast<int>(pick(8) == 0),
                 zoomed ? v0 : 0.0,
                 zoomed ? v1 : 0.0,
                 w0,
                 w1};
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSamePictures(c, l);
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------------------
// The index
// ---------------------------------------------------------------------------
bool SameStats(const PlotStats& a, const PlotStats& b) {
  const auto same = [](double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; };
  return same(a.lo, b.lo) && same(a.hi, b.hi) && same(a.posLo, b.posLo) && same(a.posHi, b.posHi) &&
         a.flags == b.flags;
}

TEST(PlotIndex, RangesAgreeWithAScanOfTheRows) {
  // Four levels, a partial block at the end, and enough rows for the
  // first level to be built by several threads.
  const std::size_t rows = 4 * 64 * 64 * 64 + 12345;
  std::mt19937 random(5);
  std::vector<double> v(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const auto k = random() % 10000;
    v[r] = k == 0   ? kNaN
           : k == 1 ? kInf
           : k == 2 ? -kInf
           : k == 3 ? -0.0
           : k == 4 ? 0.0
                    : static_cast<double>(random() % 2001) - 1000.0;
  }
  Columns c{v, {v}};
  const PlotIndex index = PlotBuildIndex(SourceOf(c, nullptr));
  const PlotSource src = SourceOf(c, &index);
  EXPECT_FALSE(index.xOrdered);  // NaN in x
  EXPECT_TRUE(SameStats(index.whole[1], PlotStatsOfRows(v.data(), 0, rows)));
  // Without an index, millions of rows are read in pieces on several threads.
  EXPECT_TRUE(SameStats(PlotWholeColumn(SourceOf(c, nullptr), 1), PlotStatsOfRows(v.data(), 0, rows)));
  EXPECT_TRUE(SameStats(PlotColumnStats(SourceOf(c, nullptr), 1, 7, rows - 3),
                        PlotStatsOfRows(v.data(), 7, rows - 3)));
  std::vector<std::pair<std::size_t, std::size_t>> spans{
      {0, rows}, {0, 0}, {5, 6}, {63, 65}, {64, 128}, {4095, 4097 * 64}, {rows - 1, rows}};
  for (int i = 0; i < 300; ++i) {
    const std::size_t a = random() % (rows + 1), b = random() % (rows + 1);
    spans.emplace_back(std::min(a, b), std::max(a, b));
  }
  for (auto [from, to] : spans)
    ASSERT_TRUE(SameStats(PlotColumnStats(src, 1, from, to), PlotStatsOfRows(v.data(), from, to)))
        << "rows " << from << " to " << to;
}

TEST(PlotIndex, XInOrderWithInfinitiesAtTheEnds) {
  Columns c{{-kInf, 1, 2, 2, 3, kInf}, {{1, 2, 3, 4, 5, 6}}};
  EXPECT_TRUE(PlotBuildIndex(SourceOf(c, nullptr)).xOrdered);
  c.x[2] = 5;
  EXPECT_FALSE(PlotBuildIndex(SourceOf(c, nullptr)).xOrdered);
}

// Long x, its order checked in pieces: a step back or a NaN anywhere,
// also where one piece meets the next, is found.
TEST(PlotIndex, XOrderOfLongDataInPieces) {
  const std::size_t rows = 1500000;
  Columns c{std::vector<double>(rows), {std::vector<double>(rows, 1.0)}};
  for (std::size_t r = 0; r < rows; ++r) c.x[r] = static_cast<double>(r);
  EXPECT_TRUE(PlotBuildIndex(SourceOf(c, nullptr)).xOrdered);
  const std::size_t blocks = (rows + 63) / 64;
  std::vector<std::size_t> at{1, rows - 1};
  for (std::size_t jobs = 2; jobs <= 16; ++jobs)
    for (std::size_t j = 1; j < jobs; ++j) at.push_back(blocks * j / jobs * 64);
  for (const std::size_t r : at) {
    for (const double bad : {-1.0, kNaN}) {
      const double keep = c.x[r];
      c.x[r] = bad;
      EXPECT_FALSE(PlotBuildIndex(SourceOf(c, nullptr)).xOrdered) << "row " << r << " " << bad;
      c.x[r] = keep;
    }
  }
}

void ExpectSameIndex(const PlotIndex& a, const PlotIndex& b) {
  ASSERT_EQ(a.rows, b.rows);
  ASSERT_EQ(a.columns, b.columns);
  EXPECT_EQ(a.xOrdered, b.xOrdered);
  for (int c = 0; c < a.columns; ++c) {
    ASSERT_EQ(a.levels[c].size(), b.levels[c].size()) << "column " << c;
    for (std::size_t k = 0; k < a.levels[c].size(); ++k) {
      ASSERT_EQ(a.levels[c][k].size(), b.levels[c][k].size()) << "column " << c << " level " << k;
      for (std::size_t i = 0; i < a.levels[c][k].size(); ++i)
        ASSERT_TRUE(SameStats(a.levels[c][k][i], b.levels[c][k][i]))
            << "column " << c << " level " << k << " block " << i;
    }
    EXPECT_TRUE(SameStats(a.whole[c], b.whole[c])) << "column " << c;
  }
}

// Rows appended to indexed data: the index extended over them is the one
// built over all the rows, block for block, and the order of x is checked
// where the new rows meet the old.
TEST(PlotIndex, ExtendedOverAppendedRowsAsIfBuiltWhole) {
  struct Case {
    const char* name;
    std::size_t before, after;
    double xAtJoin;  // x of the first new row, less the last old one's
  };
  const Case cases[] = {
      {"one row more", 20000, 20001, 0.5},
      {"within the last partial block", 20001, 20010, 0.5},
      {"a level more on top", 64 * 64 * 64 - 3, 64 * 64 * 64 + 70, 0.5},
      {"many blocks, built on several threads before", 1200000, 1300000, 0.5},
      {"nothing appended", 30000, 30000, 0.5},
      {"x equal at the join", 20000, 25000, 0.0},
      {"x back at the join", 20000, 25000, -1.0},
      {"x NaN at the join", 20000, 25000, kNaN},
  };
  std::mt19937 random(9);
  const std::size_t most = 1300000;
  Columns c{std::vector<double>(most), {std::vector<double>(most), std::vector<double>(most)}};
  for (std::size_t r = 0; r < most; ++r) {
    c.x[r] = static_cast<double>(r / 2);
    const auto k = random() % 5000;
    c.series[0][r] = k == 0   ? kNaN
                     : k == 1 ? kInf
                     : k == 2 ? -0.0
                              : static_cast<double>(random() % 201) - 100.0;
    c.series[1][r] = k == 3 ? -kInf : k == 4 ? 0.0 : static_cast<double>(random() % 1000) * 0.01;
  }
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Columns d = c;
    for (auto* column : {&d.x, &d.series[0], &d.series[1]}) column->resize(t.after);
    if (t.after > t.before) d.x[t.before] = d.x[t.before - 1] + t.xAtJoin;
    for (std::size_t r = t.before + 1; r < t.after; ++r) d.x[r] = d.x[r - 1] + 1.0;
    PlotSource shorter = SourceOf(d, nullptr);
    shorter.rows = t.before;
    const PlotIndex old = PlotBuildIndex(shorter);
    ASSERT_TRUE(old.xOrdered);
    const PlotIndex whole = PlotBuildIndex(SourceOf(d, nullptr));
    ExpectSameIndex(PlotExtendIndex(old, SourceOf(d, nullptr)), whole);
    EXPECT_EQ(whole.xOrdered, t.xAtJoin >= 0.0);
  }
}

// Data that grew in one lineage: the index kept for it answers for the
// longer data (the rows behind it read one by one) and is extended by the
// next pass, which reads only the new rows; another lineage is built anew.
TEST(PlotIndex, KeptForALineageAndExtendedAsItGrows) {
  Columns c = Noise(50000);
  const std::uint64_t lineage = DataSerialNext(), other = DataSerialNext();
  PlotSource shorter = SourceOf(c, nullptr);
  shorter.rows = 40000;
  const std::shared_ptr<const PlotIndex> old = PlotIndexOf(lineage, shorter);
  EXPECT_EQ(PlotIndexBuilt(lineage, 50000), old);
  EXPECT_EQ(PlotIndexBuilt(lineage, 39999), nullptr);
  EXPECT_EQ(PlotIndexBuilt(other, 50000), nullptr);

  const PlotSource longer = SourceOf(c, old.get());
  const std::vector<double>& v = c.series[1];
  EXPECT_TRUE(SameStats(PlotWholeColumn(longer, 2), PlotStatsOfRows(v.data(), 0, 50000)));
  for (auto [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 50000}, {100, 39990}, {39000, 41000}, {40000, 50000}, {45000, 45001}, {0, 60000}})
    EXPECT_TRUE(SameStats(PlotColumnStats(longer, 2, from, to),
                          PlotStatsOfRows(v.data(), from, std::min(to, std::size_t{50000}))))
        << "rows " << from << " to " << to;

  // A lineage's rows never change; one changed here shows that they are
  // not read again.
  c.series[1][10] = 1.0e9;
  const std::shared_ptr<const PlotIndex> grown = PlotIndexOf(lineage, SourceOf(c, nullptr));
  EXPECT_EQ(grown->rows, 50000u);
  EXPECT_EQ(old->rows, 40000u);  // a pass that holds the old one keeps it
  EXPECT_LT(grown->whole[2].hi, 1.0e9);
  EXPECT_EQ(PlotIndexOf(other, SourceOf(c, nullptr))->whole[2].hi, 1.0e9);
}

// A version's index is built once and kept while passes draw that version.
TEST(PlotIndex, OneIndexPerVersion) {
  const Columns c = Noise(20000);
  const std::shared_ptr<const PlotIndex> first = PlotIndexOf(41, SourceOf(c, nullptr));
  EXPECT_EQ(PlotIndexOf(41, SourceOf(c, nullptr)), first);
  const Columns d = Noise(30000);
  const std::shared_ptr<const PlotIndex> next = PlotIndexOf(42, SourceOf(d, nullptr));
  EXPECT_NE(next, first);
  EXPECT_EQ(next->rows, 30000u);
  EXPECT_EQ(first->rows, 20000u);  // a pass that holds the old one keeps it
}

}  // namespace
