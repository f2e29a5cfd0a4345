// The import parser: the settings found from the first lines, the columns
// a file of each kind gives, its notices, ISO dates, and the same answer
// however the file is cut into pieces.
#include "files/import.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// NaN compares unequal even to itself, so expected gaps must be compared through Same and not with
// ==.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TESSARY_FIXTURE_DIR) + "/import/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The text is read straight from the buffer, which leaves the stream's own state alone, so this
  // fails when the file could not be opened and names the fixture.
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

// Equal values, gaps equal to gaps.
bool Same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

void ExpectColumn(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // Equal sizes are required before the loop indexes both vectors. A failure here leaves this
  // helper only; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(Same(got[i], want[i])) << what << " row " << i << ": " << got[i] << " vs " << want[i];
}

// Midnight UTC of a day as the seconds a date cell gives: Day(-4324) is 1958-03-01 and Day(19783)
// is 2024-03-01, or 1709251200.
double Day(int daysSince1970) { return daysSince1970 * 86400.0; }

// ---------------------------------------------------------------------------
// Files of each kind: what ImportDetect finds and the columns they give
// ---------------------------------------------------------------------------
struct FixtureCase {
  const char* name;
  ImportSettings settings;  // what ImportDetect should find
  std::vector<double> x;
  // One vector for each series, as long as x, with kGap where the file gives no value.
  std::vector<std::vector<double>> series;
  // One name for each series, without the x column's; empty strings for a file that has no header.
  std::vector<std::string> names;
};

// The settings are listed as separator, decimal comma, header and x. A file of a single column has
// nothing left to plot if that column is x, so detection should choose the row number: 5, 7, 9, 11
// become the series against 1, 2, 3, 4. In the file with times, Day(19783) + 45000 is 12:30 on
// 2024-03-01, as 45000 seconds are twelve and a half hours.
const FixtureCase kFixtures[] = {
    {"header_comments_dates.csv",
     {ImportSeparator::kComma, false, true, ImportX::kFirstColumn},
     {Day(-4324), Day(-4293), Day(-4263)},
     {{315.71, 317.45, 317.50}},
     {"co2"}},
    {"semicolon_decimal_comma_quoted.csv",
     {ImportSeparator::kSemicolon, true, true, ImportX::kFirstColumn},
     {1, 2, 3},
     {{1013.25, 1012.75, kGap}, {21.5, kGap, 22.0}},
     {"Druck (hPa)", "Temp \"innen\""}},
    {"tab_crlf_missing.tsv",
     {ImportSeparator::kTab, false, true, ImportX::kFirstColumn},
     {0, 1, 2},
     {{1.5, kGap, 2.5}, {2, 3, kGap}},
     {"y1", "y2"}},
    {"blanks_datetime.txt",
     {ImportSeparator::kBlanks, false, false, ImportX::kFirstColumn},
     {Day(19783) + 43200, Day(19783) + 45000, Day(19783) + 46800.5},
     {{1.0, 1.5, 2.0}, {2.0, kGap, 3.0}},
     {"", ""}},
    {"empty_field_keeps_columns.csv",
     {ImportSeparator::kComma, false, false, ImportX::kFirstColumn},
     {2, 3},
     {{20, 30}, {kGap, 300}, {2000, 3000}},
     {"", "", ""}},
    {"one_column.txt",
     {ImportSeparator::kBlanks, false, false, ImportX::kRowNumber},
     {1, 2, 3, 4},
     {{5, 7, 9, 11}},
     {""}},
    {"words_trailing_separator.csv",
     {ImportSeparator::kComma, false, false, ImportX::kFirstColumn},
     {1, 2, 3},
     {{10, kGap, 30}},
     {""}},
};

TEST(ImportFixtures, DetectsTheSettingsAndReadsTheColumns) {
  for (const FixtureCase& c : kFixtures) {
    SCOPED_TRACE(c.name);
    const std::string image = ReadFixture(c.name);
    const ImportSettings found = ImportDetect(image);
    EXPECT_EQ(found.separator, c.settings.separator);
    EXPECT_EQ(found.decimalComma, c.settings.decimalComma);
    EXPECT_EQ(found.header, c.settings.header);
    EXPECT_EQ(found.x, c.settings.x);
    // Parsed with the expected settings and not with those found, so a mistake in detection does
    // not also upset the columns checked below.
    const ImportResult r = ImportParse(image, c.settings);
    ASSERT_FALSE(r.error);
    ExpectColumn(r.x, c.x, "x");
    ASSERT_EQ(r.series.size(), c.series.size());
    for (std::size_t s = 0; s < c.series.size(); ++s) ExpectColumn(r.series[s], c.series[s], "series");
    EXPECT_EQ(r.names, c.names);
  }
}

// ---------------------------------------------------------------------------
// Notices
// ---------------------------------------------------------------------------
TEST(ImportNotices, NameTheKindTheCountAndTheFirstLine) {
  // The file has one bad cell and one row without x. The bad cell costs a gap in its series, while
  // the row without x is dropped whole, so the two get separate notices, in this order.
  const ImportResult words = ImportParse(ReadFixture("words_trailing_separator.csv"),
                                         ImportDetect(ReadFixture("words_trailing_separator.csv")));
  ASSERT_EQ(words.notices.size(), 2u);
  EXPECT_EQ(words.notices[0].kind, ImportNoticeKind::kNotNumber);
  EXPECT_EQ(words.notices[0].count, 1);
  // Lines are counted from 1 over the whole file.
  EXPECT_EQ(words.notices[0].firstLine, 2u);
  EXPECT_EQ(words.notices[0].example, "oops");
  EXPECT_EQ(words.notices[1].kind, ImportNoticeKind::kNoX);
  EXPECT_EQ(words.notices[1].firstLine, 4u);
  EXPECT_EQ(ImportNoticeText(words.notices[0]),
            "1 cell held no number, such as \"oops\" on line 2, and was read as gaps");

  const std::string eleven = ReadFixture("eleven_series.csv");
  const ImportResult wide = ImportParse(eleven, ImportDetect(eleven));
  // Nine series are the most an import keeps. The names stop with them, at "i", and the columns
  // beyond give a single notice instead of an error.
  ASSERT_EQ(wide.series.size(), 9u);
  EXPECT_EQ(wide.names.back(), "i");
  ExpectColumn(wide.series[8], {9, 10}, "series 9");
  ASSERT_EQ(wide.notices.size(), 1u);
  EXPECT_EQ(wide.notices[0].kind, ImportNoticeKind::kExtraColumns);
  EXPECT_EQ(wide.notices[0].count, 2);
  EXPECT_EQ(wide.notices[0].firstLine, 2u);
}

TEST(ImportNotices, LinesCountCommentsBlankLinesAndTheHeader) {
  const std::string image = "# c\n\nx,y\n1,2\n\n% c\n2,zz\n3,4\n";
  const ImportResult r = ImportParse(image, ImportDetect(image));
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].firstLine, 7u);
}

TEST(ImportErrors, ARowWhoseXIsNaNIsDropped) {
  // Only the separator is given; the other settings keep their defaults. "-nan" is read as a gap,
  // and a row with a gap for x has no place on the axis, so just the row of 2 remains.
  const ImportResult r = ImportParse("-nan,1\n2,3\n", {ImportSeparator::kComma});
  ExpectColumn(r.x, {2}, "x");
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].kind, ImportNoticeKind::kNoX);
}

TEST(ImportErrors, AFileWithoutRowsIsAnError) {
  // An empty file, comments alone, a header alone and a lone Ctrl-Z. "x,y" leaves no row whether
  // it is taken as names or as values, since "x" is no number.
  for (const char* image : {"", "# only a comment\n\n", "x,y\n", "\x1A"}) {
    SCOPED_TRACE(image);
    const ImportResult r = ImportParse(image, ImportDetect(image));
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.x.empty());
  }
}

// ---------------------------------------------------------------------------
// Fields and cells
// ---------------------------------------------------------------------------
struct LineCase {
  const char* what;
  const char* image;
  ImportSettings settings;
  std::vector<double> row;  // x and the series of the only row
};

// In the first case six marks, the empty field among them, stand between 1 and 7, so 7 must land
// in the seventh series and not move left. With a point as decimal sign the quoted "2,5" stays one
// field but is no number, hence a gap; with a decimal comma it is 2.5, and -3,25e1 is -32.5. 1e400
// is beyond the range of a double and becomes infinity.
const LineCase kLines[] = {
    {"every missing mark is a gap in its own column",
     "1,NA,NaN,nan,-,?,,7\n",
     {ImportSeparator::kComma},
     {1, kGap, kGap, kGap, kGap, kGap, kGap, 7}},
    {"any spelling of NaN is a gap",
     "2,-nan,NAN,+nan(1),inf\n",
     {ImportSeparator::kComma},
     {2, kGap, kGap, kGap, std::numeric_limits<double>::infinity()}},
    {"a separator inside quotes is text",
     "\"1\",\"2,5\",3\n",
     {ImportSeparator::kComma, false, false},
     {1, kGap, 3}},
    {"a decimal comma inside quotes",
     "1;\"2,5\";-3,25e1\n",
     {ImportSeparator::kSemicolon, true},
     {1, 2.5, -32.5}},
    {"blanks around fields and a plus sign",
     " 1 ,  +2.5 , 1e400 \n",
     {ImportSeparator::kComma},
     {1, 2.5, std::numeric_limits<double>::infinity()}},
    {"runs of blanks and tabs are one separator", "  1 \t 2\t\t3  \n", {ImportSeparator::kBlanks}, {1, 2, 3}},
    {"an empty tab field is a gap", "1\t\t3\n", {ImportSeparator::kTab}, {1, kGap, 3}},
    {"row number: every field is a series",
     "4;5\n",
     {ImportSeparator::kSemicolon, false, false, ImportX::kRowNumber},
     {1, 4, 5}},
    {"a date in a series column", "0,2024-03-01T00:00:01Z\n", {ImportSeparator::kComma}, {0, 1709251201}},
};

TEST(ImportFields, EachLineGivesItsRow) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.what);
    const ImportResult r = ImportParse(c.image, c.settings);
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.x.size(), 1u);
    // row starts with x, so it is one longer than the series, and series s is compared with row[s
    // + 1]. The size must match before anything is indexed.
    ASSERT_EQ(r.series.size() + 1, c.row.size());
    EXPECT_TRUE(Same(r.x[0], c.row[0]));
    for (std::size_t s = 0; s < r.series.size(); ++s)
      EXPECT_TRUE(Same(r.series[s][0], c.row[s + 1])) << "series " << s + 1 << ": " << r.series[s][0];
  }
}

TEST(ImportFields, ManyQuotedFieldsWithDoubledQuotesKeepTheirText) {
  // Each unescaped field has storage of its own, which later ones must not move.
  const ImportResult r =
      ImportParse("x,\"\"\"a\",\"b\"\"\",\"\"\"c\",\"\"\"d\",\"\"\"e\",\"\"\"f\"\n1,2,3,4,5,6,7\n",
                  {ImportSeparator::kComma, false, true});
  const std::vector<std::string> names = {"\"a", "b\"", "\"c", "\"d", "\"e", "\"f"};
  EXPECT_EQ(r.names, names);
}

TEST(ImportFields, AByteOrderMarkIsNoPartOfTheFirstField) {
  // The first three bytes are the UTF-8 byte order mark. Left in place, they would become part of
  // the name "time" checked below.
  const std::string image = "\xEF\xBB\xBFtime;level\n1;2\n";
  const ImportSettings s = ImportDetect(image);
  EXPECT_TRUE(s.header);
  const ImportResult r = ImportParse(image, s);
  EXPECT_EQ(r.xName, "time");
  ExpectColumn(r.x, {1}, "x");
  EXPECT_TRUE(r.notices.empty());
}

TEST(ImportFields, AShortRowHasGapsNeverValuesOfAnotherRow) {
  // The second row has no series values and the third lacks its last. Both are filled with gaps,
  // so 30 stays in row 3 of series 1 and the columns remain as long as x.
  const ImportResult r = ImportParse("1,10,100\n2\n3,30\n", {ImportSeparator::kComma});
  ExpectColumn(r.series[0], {10, kGap, 30}, "series 1");
  ExpectColumn(r.series[1], {100, kGap, kGap}, "series 2");
}

struct DateCase {
  const char* text;
  bool valid;
  // Ignored when valid is false.
  double seconds;
};

// A zone offset is taken off to reach UTC: 12:00+01:00 is 11:00, or 1709251200 + 39600, and
// 12:00-0230 is 14:30. 24:00 is midnight of the next day. 1900 was no leap year, so its 1 March
// would be a day off under a plain rule of every fourth year; 2023-02-29 is refused for the same
// kind of reason. An hour without minutes, a point without digits and a month of one digit are
// refused too.
const DateCase kDates[] = {
    {"1970-01-01", true, 0},
    {"2024-03-01", true, 1709251200},
    {"2024-02-29", true, 1709164800},
    {"1900-03-01", true, -2203891200},
    {"2024-03-01T12:00:00.5", true, 1709294400.5},
    {"2024-03-01 12:00", true, 1709294400},
    {"2024-03-01T12:00+01:00", true, 1709290800},
    {"2024-03-01T12:00:00-0230", true, 1709303400},
    {"2024-03-01T24:00", true, 1709337600},
    {"2023-02-29", false, 0},
    {"2024-13-01", false, 0},
    {"2024-03-01T12", false, 0},
    {"2024-03-01T12:00:00.", false, 0},
    {"2024-03-01X", false, 0},
    {"2024-3-1", false, 0},
};

TEST(ImportDates, IsoDatesAndTimesAreSecondsSince1970Utc) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(c.text);
    // Starts at a value no case expects. Starting at 0 would let 1970-01-01 pass even if nothing
    // were written.
    double seconds = -1;
    ASSERT_EQ(ImportDateValue(c.text, seconds), c.valid);
    if (c.valid) {
      EXPECT_EQ(seconds, c.seconds);
    }
  }
}

TEST(ImportDates, XHoldsTimesOnlyWhenEveryXIsADate) {
  struct TimesCase {
    const char* image;
    ImportX x;
    bool times;
  };
  // 1709337600 is the same moment as 2024-03-02 but written as a number, and one such x is enough
  // to make the whole column plain numbers. A row that is dropped for want of an x has no say.
  const TimesCase cases[] = {
      {"2024-03-01,1\n2024-03-02,2\n", ImportX::kFirstColumn, true},
      {"2024-03-01,1\nx,5\n2024-03-02,2\n", ImportX::kFirstColumn, true},  // a row without x is dropped
      {"2024-03-01,1\n1709337600,2\n", ImportX::kFirstColumn, false},      // a number among the dates
      {"1,1\n2,2\n", ImportX::kFirstColumn, false},
      {"2024-03-01,1\n2024-03-02,2\n", ImportX::kRowNumber, false},  // x the row number, the dates series 1
  };
  for (const TimesCase& c : cases) {
    // Set by hand and not detected, so each case depends on the x column alone.
    ImportSettings s;
    s.separator = ImportSeparator::kComma;
    s.x = c.x;
    EXPECT_EQ(ImportParse(c.image, s).xTimes, c.times) << c.image;
    // Cut into pieces, the dates and the lone number may fall in different ones, so the answer has
    // to be joined over all of them.
    for (std::size_t pieces : {2, 5})
      EXPECT_EQ(ImportParseInPieces(c.image, s, pieces).xTimes, c.times) << c.image;
  }
}

// ---------------------------------------------------------------------------
// Detection
// ---------------------------------------------------------------------------
TEST(ImportDetection, DecimalCommaOnlyWithoutPointsAndNotForCommaFiles) {
  // A comma counts as the decimal sign when something else separates the fields and no number has
  // a point. In the second line the 2.5 settles it against the comma, although 3,5 appears too.
  EXPECT_TRUE(ImportDetect("1;2,5\n2;3,5\n").decimalComma);
  EXPECT_FALSE(ImportDetect("1;2.5\n2;3,5\n").decimalComma);
  EXPECT_FALSE(ImportDetect("1,2\n3,4\n").decimalComma);
  EXPECT_TRUE(ImportDetect("1\t2,5\n").decimalComma);
  // Commas inside columns laid out with blanks are decimal commas.
  const ImportSettings blanks = ImportDetect("1,5 2,5\n3,5 4,25\n");
  EXPECT_EQ(blanks.separator, ImportSeparator::kBlanks);
  EXPECT_TRUE(blanks.decimalComma);
  // The blank inside the quotes belongs to the field, so it does not speak for columns laid out
  // with blanks.
  EXPECT_EQ(ImportDetect("\"a b\",c\n1,2\n").separator, ImportSeparator::kComma);
  // A header of numbers is no header.
  EXPECT_FALSE(ImportDetect("1,2\n3,4\n").header);
  EXPECT_TRUE(ImportDetect("\"a\",\"b\"\n3,4\n").header);
}

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

// The whole result, gaps included, bit for bit.
void ExpectSameResult(const ImportResult& a, const ImportResult& b) {
  ExpectColumn(a.x, b.x, "x");
  // The counts of series and of notices must agree before either list is walked by index.
  ASSERT_EQ(a.series.size(), b.series.size());
  for (std::size_t s = 0; s < a.series.size(); ++s) ExpectColumn(a.series[s], b.series[s], "series");
  EXPECT_EQ(a.names, b.names);
  ASSERT_EQ(a.notices.size(), b.notices.size());
  for (std::size_t k = 0; k < a.notices.size(); ++k) {
    EXPECT_EQ(a.notices[k].kind, b.notices[k].kind);
    // Counts have to add up over the pieces, while the line and the example must come from the
    // earliest one, with lines counted from the start of the file.
    EXPECT_EQ(a.notices[k].count, b.notices[k].count);
    EXPECT_EQ(a.notices[k].firstLine, b.notices[k].firstLine);
    EXPECT_EQ(a.notices[k].example, b.notices[k].example);
  }
}

// A file of random rows of every kind a line can be: comments, blanks,
// short and wide rows, gaps, words, dates, CRLF ends.
std::string RandomFile(std::mt19937& random, int lines) {
  // Nine entries; the range of cell below must follow when one is added or removed.
  static const char* kCells[] = {"1.5", "-2", "NA", "", "word", "2024-03-01T01:02:03", "7e-3", "?", "\"4\""};
  // kind makes about one line in ten a comment, one blank and one a row with a CR LF end. width
  // adds 0 to 12 cells after x, so some rows hold x alone and others run past the nine series
  // kept.
  std::uniform_int_distribution<int> kind(0, 9), cell(0, 8), width(0, 12);
  std::string text = "t,a,b,c\n";
  for (int i = 0; i < lines; ++i) {
    const int k = kind(random);
    if (k == 0) {
      text += "# comment\n";
      continue;
    }
    if (k == 1) {
      text += "\n";
      continue;
    }
    // x runs from 0 to 16 and round again. It is a number in each row, so no row is dropped, and
    // its repeated values do not mark which row they came from.
    text += std::to_string(i % 17);
    for (int w = width(random); w > 0; --w) text += std::string(",") + kCells[cell(random)];
    text += k == 2 ? "\r\n" : "\n";
  }
  return text;
}

TEST(ImportPieces, AnyCutGivesTheSerialAnswer) {
  // A fixed seed, so a failing round comes back with the same file on the next run.
  std::mt19937 random(19);
  for (int round = 0; round < 20; ++round) {
    // From 1 line after the header in the first round to 134 in the last. The early files have
    // fewer lines than the 64 pieces asked for.
    const std::string image = RandomFile(random, 1 + round * 7);
    // Found once for each file and shared by all its parses, so a difference can come only from
    // the cutting.
    const ImportSettings s = ImportDetect(image);
    const ImportResult serial = ImportParseInPieces(image, s, 1);
    for (const std::size_t pieces : {2u, 3u, 7u, 64u}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << pieces << " pieces");
      ExpectSameResult(ImportParseInPieces(image, s, pieces), serial);
    }
  }
}

// ---------------------------------------------------------------------------
// Real files nobody here wrote, from Debian's packages when installed
// ---------------------------------------------------------------------------
struct PackagedFile {
  // Relative to one of the two folders below, whichever has the file.
  const char* path;
  ImportSeparator separator;
  bool header;
  std::size_t series;  // series the file gives
  bool extraColumns;   // more than nine series: the notice expected
};

// Both folders end in a slash, because PackagedPath joins the name on directly.
constexpr const char* kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets/";
constexpr const char* kMatplotlib = "/usr/share/matplotlib/mpl-data/sample_data/";

const PackagedFile kPackaged[] = {
    {"co2/co2.csv", ImportSeparator::kComma, true, 1, false},
    {"sunspots/sunspots.csv", ImportSeparator::kComma, true, 1, false},
    {"nile/nile.csv", ImportSeparator::kComma, true, 1, false},
    {"Stocks.csv", ImportSeparator::kComma, true, 9, true},
    {"percent_bachelors_degrees_women_usa.csv", ImportSeparator::kComma, true, 9, true},
    {"data_x_x2_x3.csv", ImportSeparator::kBlanks, false, 2, false},
};

// The file in whichever of the two folders holds it; empty when neither does.
std::string PackagedPath(const char* name) {
  // The first folder that has the file wins.
  for (const char* folder : {kStatsmodels, kMatplotlib})
    if (std::filesystem::exists(std::string(folder) + name)) return std::string(folder) + name;
  return {};
}

TEST(ImportPackagedData, ReadsWithTheSettingsFoundAndNoRowLost) {
  // Counts the files present. Those missing are passed over one by one, and the test is skipped
  // only when none was there to read.
  int found = 0;
  for (const PackagedFile& f : kPackaged) {
    const std::string path = PackagedPath(f.path);
    if (path.empty()) continue;
    ++found;
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const ImportSettings s = ImportDetect(text.str());
    EXPECT_EQ(s.header, f.header);
    EXPECT_EQ(s.separator, f.separator);
    EXPECT_EQ(s.x, ImportX::kFirstColumn);
    const ImportResult r = ImportParse(text.str(), s);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.series.size(), f.series);
    EXPECT_GT(r.x.size(), 10u);
    // Names are filled exactly when the file has a header.
    for (const std::string& name : r.names) EXPECT_EQ(name.empty(), !f.header);
    for (const double x : r.x) EXPECT_TRUE(std::isfinite(x));
    bool extra = false;
    for (const ImportNotice& n : r.notices) {
      // Either kind would mean that rows were dropped or cells misread, which points to wrong
      // settings, so the notice's text is shown with the failure.
      EXPECT_NE(n.kind, ImportNoticeKind::kNoX) << ImportNoticeText(n);
      EXPECT_NE(n.kind, ImportNoticeKind::kNotNumber) << ImportNoticeText(n);
      // Gathered over all notices, so the check below also fails when a file expected to fit
      // reports extra columns.
      extra |= n.kind == ImportNoticeKind::kExtraColumns;
    }
    EXPECT_EQ(extra, f.extraColumns);
  }
  if (found == 0) GTEST_SKIP() << "python3-statsmodels and python-matplotlib-data are not installed";
}

}  // namespace
