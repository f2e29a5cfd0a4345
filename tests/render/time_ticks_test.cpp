// x labels of times: the calendar step chosen for a range and its room, the
// ticks' alignment and labels; and the pass drawing them for an imported
// file of dates, in place of numbers only while x holds times.
#include "render/time_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "data/series_names.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/import.h"
#include "files/import_load.h"
#include "files/reader.h"
#include "platform/core/presentation_space.h"
#include "render/draw_plot.h"

namespace {

constexpr double kMarch1Noon = 1709294400.0;  // 2024-03-01T12:00:00Z
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

struct AxisCase {
  const char* what;
  double t0, t1, pixels;
  TimeStep step;
  const char* first;  // the ends' labels
  const char* last;
  std::vector<std::string> inner;  // the ticks between, in order
  double firstInner;               // the time of the first of them
};

const AxisCase kAxes[] = {
    // Ticks whose label would cover an end's are left out (12:00:10, 12:00:50).
    {"a minute in seconds",
     kMarch1Noon,
     kMarch1Noon + 60,
     600,
     {TimeUnit::kSecond, 10},
     "2024-03-01 12:00:00",
     "2024-03-01 12:01:00",
     {"12:00:20", "12:00:30", "12:00:40"},
     kMarch1Noon + 20},
    {"an hour in minutes",
     kMarch1Noon,
     kMarch1Noon + kHour,
     600,
     {TimeUnit::kMinute, 10},
     "2024-03-01 12:00",
     "2024-03-01 13:00",
     {"12:10", "12:20", "12:30", "12:40", "12:50"},
     kMarch1Noon + 600},
    {"hours over midnight: the date where it changes",
     kMarch1Noon + 6 * kHour,
     kMarch1Noon + 18 * kHour,
     600,
     {TimeUnit::kHour, 3},
     "2024-03-01 18:00",
     "2024-03-02 06:00",
     {"21:00", "2024-03-02", "03:00"},
     kMarch1Noon + 9 * kHour},
    {"days over a leap day",
     1708905600,
     1709510400,
     800,
     {TimeUnit::kDay, 1},
     "2024-02-26",
     "2024-03-04",
     {"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02", "2024-03-03"},
     1708992000},
    {"weeks from Mondays",
     kMarch1Noon - 12 * kHour,
     1711929600,
     600,
     {TimeUnit::kWeek, 1},
     "2024-03-01",
     "2024-04-01",
     {"2024-03-11", "2024-03-18", "2024-03-25"},
     1710115200},
    {"months over a year end",
     1696118400 - 10 * kDay,
     1712707200,
     600,
     {TimeUnit::kMonth, 1},
     "2023-09",
     "2024-04",
     {"2023-11", "2023-12", "2024-01", "2024-02", "2024-03"},
     1698796800},
    {"half years from January and July",
     1640995200,
     1704067200,
     400,
     {TimeUnit::kMonth, 6},
     "2022-01",
     "2024-01",
     {"2022-07", "2023-01", "2023-07"},
     1656633600},
    {"decades before and after 1970",
     -2208988800,
     1704067200,
     500,
     {TimeUnit::kYear, 20},
     "1900",
     "2024",
     {"1920", "1940", "1960", "1980", "2000"},
     -1577923200},
};

TEST(TimeTicks, StepAlignmentAndLabelsFollowTheCalendar) {
  for (const AxisCase& c : kAxes) {
    SCOPED_TRACE(c.what);
    TimeAxis axis;
    ASSERT_TRUE(TimeAxisTicks(c.t0, c.t1, c.pixels, 8, axis));
    EXPECT_EQ(axis.step, c.step);
    ASSERT_GE(axis.ticks.size(), 2u);
    EXPECT_EQ(axis.ticks[0].label, c.first);
    EXPECT_EQ(axis.ticks[1].label, c.last);
    EXPECT_EQ(axis.ticks[0].at, c.t0);
    EXPECT_EQ(axis.ticks[1].at, c.t1);
    std::vector<std::string> inner;
    for (std::size_t k = 2; k < axis.ticks.size(); ++k) inner.push_back(axis.ticks[k].label);
    EXPECT_EQ(inner, c.inner);
    if (axis.ticks.size() > 2) {
      EXPECT_EQ(axis.ticks[2].at, c.firstInner);
    }
    // Neighbouring labels keep apart: centres at least half of both widths.
    const double scale = c.pixels / (c.t1 - c.t0);
    for (std::size_t k = 3; k < axis.ticks.size(); ++k)
      EXPECT_GE((axis.ticks[k].at - axis.ticks[k - 1].at) * scale,
                8.0 * static_cast<double>(axis.ticks[k].label.size() + axis.ticks[k - 1].label.size()) / 2.0);
  }
}

TEST(TimeTicks, LessRoomTakesACoarserStep) {
  TimeAxis wide, narrow;
  ASSERT_TRUE(TimeAxisTicks(kMarch1Noon, kMarch1Noon + kHour, 1200, 8, wide));
  ASSERT_TRUE(TimeAxisTicks(kMarch1Noon, kMarch1Noon + kHour, 200, 8, narrow));
  EXPECT_EQ(wide.step, (TimeStep{TimeUnit::kMinute, 5}));
  EXPECT_EQ(narrow.step, (TimeStep{TimeUnit::kMinute, 30}));
}

TEST(TimeTicks, RangesThatAreNoDatesAreRefused) {
  const double nan = std::nan("");
  struct Refused {
    double t0, t1, pixels;
    int charWidth;
  };
  const Refused cases[] = {
      {kMarch1Noon, kMarch1Noon, 600, 8},
      {kMarch1Noon, kMarch1Noon - 1, 600, 8},
      {nan, kMarch1Noon, 600, 8},
      {0, INFINITY, 600, 8},
      {kTimeFirst - 1, 0, 600, 8},
      {0, kTimeLast + 1, 600, 8},
      {-1.7976931348623157e308, 0, 600, 8},
      {0, kMarch1Noon, 0, 8},
      {0, kMarch1Noon, 600, 0},
  };
  for (const Refused& c : cases) {
    TimeAxis axis;
    EXPECT_FALSE(TimeAxisTicks(c.t0, c.t1, c.pixels, c.charWidth, axis)) << c.t0 << " " << c.t1;
  }
  TimeAxis all;  // years 1 to 9999 are dates
  ASSERT_TRUE(TimeAxisTicks(kTimeFirst, kTimeLast, 600, 8, all));
  EXPECT_EQ(all.ticks[0].label, "0001");
  EXPECT_EQ(all.ticks[1].label, "9999");
}

TEST(TimeTicks, LabelsOfTheCivilCalendar) {
  struct LabelCase {
    double t;
    TimeStep step;
    bool withDate;
    const char* label;
  };
  const LabelCase cases[] = {
      {951782400, {TimeUnit::kDay, 1}, false, "2000-02-29"},           // 2000 is a leap year
      {-2203891200 - kDay, {TimeUnit::kDay, 1}, false, "1900-02-28"},  // 1900 is none
      {-2203891200, {TimeUnit::kDay, 1}, false, "1900-03-01"},
      {1704067199.9, {TimeUnit::kSecond, 1}, true, "2023-12-31 23:59:59"},  // truncated
      {1704067200, {TimeUnit::kMinute, 15}, false, "00:00"},
      {-0.5, {TimeUnit::kSecond, 1}, true, "1969-12-31 23:59:59"},
      {kMarch1Noon, {TimeUnit::kMonth, 3}, true, "2024-03"},
      {kMarch1Noon, {TimeUnit::kYear, 10}, true, "2024"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(TimeLabel(c.t, c.step, c.withDate), c.label) << c.t;
  EXPECT_EQ(TimeReadout(kMarch1Noon + 30.5), "2024-03-01 12:00:30.5");
  EXPECT_EQ(TimeReadout(kMarch1Noon + 30.96), "2024-03-01 12:00:31");
  EXPECT_EQ(TimeReadout(1e20), "");
  EXPECT_EQ(TimeReadout(std::nan("")), "");
}

// ---------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------
std::string Fixture(const std::string& name) { return std::string(TESSARY_FIXTURE_DIR) + "/" + name; }

// The texts of the pass drawn on the x labels' row: that of its first text,
// the x axis' left end.
std::vector<std::string> XLabels() {
  HPS hps = GpiCreateMemoryPS(600, 400);
  DrawPlot(hps);
  const PsRecording& r = PsRecorded(hps);
  std::vector<std::string> labels;
  LONG row = 0;
  bool first = true;
  for (const PsPrimitive& op : r.ops) {
    if (op.op != PsOp::Text) continue;
    if (first) row = op.p.y;
    first = false;
    if (op.p.y == row) labels.push_back(r.TextOf(op));
  }
  WinReleasePS(hps);
  return labels;
}

class TimeAxisPass : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ClientWidth = 600;
    ClientHeight = 400;
    CharHeight = 12;
    CharWidth = 8;
  }
  static void Import(const char* name) {
    ImportSettings used;
    const ImportResult result = ImportFile(Fixture(std::string("import/") + name).c_str(), nullptr, used);
    ASSERT_FALSE(result.error) << *result.error;
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ImportCommitLocked(result);
  }
};

TEST_F(TimeAxisPass, AnImportedFileOfDatesIsLabelledWithDates) {
  Import("blanks_datetime.txt");
  ASSERT_EQ(XHoldsTimes, 1);
  // The full view holds x = 0, 1970: decades.
  const std::vector<std::string> full = XLabels();
  ASSERT_GE(full.size(), 3u);
  EXPECT_EQ(full[0], "1970");
  EXPECT_EQ(full[1], "2024");
  EXPECT_EQ(full[2], "1980");
  // Zoomed to the hour of the file: times, the ends with their date; 12:10
  // and 12:50 would cover the ends' labels in the 510 pixels of the plot.
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = PlotView{1, kMarch1Noon, kMarch1Noon + kHour, 0.0, 4.0, 0};
  }
  const std::vector<std::string> hour = XLabels();
  const std::vector<std::string> expected = {"2024-03-01 12:00", "2024-03-01 13:00", "12:20", "12:30",
                                             "12:40"};
  EXPECT_EQ(hour, expected);
}

TEST_F(TimeAxisPass, NumbersElsewhere) {
  Import("blanks_datetime.txt");
  const std::vector<std::string> dates = XLabels();
  // In spectrum mode x is the bins: numbers, as without the flag.
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    Transformed = 1;
  }
  const std::vector<std::string> spectrum = XLabels();
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    XHoldsTimes = 0;
  }
  EXPECT_EQ(spectrum, XLabels());
  EXPECT_NE(spectrum, dates);
  // An import whose x are numbers, and a plain load after dates, clear it.
  Import("tab_crlf_missing.tsv");
  EXPECT_EQ(XHoldsTimes, 0);
  Import("header_comments_dates.csv");
  EXPECT_EQ(XHoldsTimes, 1);
  ASSERT_TRUE(ReaderReadFile(Fixture("import/one_column.txt").c_str()));
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    CommitLoadLocked(true);
  }
  EXPECT_EQ(XHoldsTimes, 0);
}

}  // namespace
