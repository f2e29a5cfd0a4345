// The parallel building blocks of long files: the split of an image at line
// ends, the parallel parse held against the serial reader and its
// conversion, and the parallel formatting held against printf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/shared.h"
#include "files/line_pieces.h"
#include "files/parallel_format.h"
#include "files/parallel_parse.h"
#include "files/reader.h"
#include "files/writer.h"

namespace {

// ===========================================================================
// Line pieces
// ===========================================================================

// Checks that `pieces` tile [0, size) in order, each but the last ending
// just after a line feed or form feed.
void ExpectTiling(const std::string& text, const std::vector<LinePiece>& pieces) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    ASSERT_EQ(pieces[k].begin, at) << "piece " << k;
    ASSERT_LT(pieces[k].begin, pieces[k].end) << "piece " << k;
    if (k + 1 < pieces.size()) {
      const char last = text[pieces[k].end - 1];
      EXPECT_TRUE(last == '\n' || last == '\f') << "piece " << k;
    }
    at = pieces[k].end;
  }
  EXPECT_EQ(at, text.size());
}

TEST(LinePieces, TileTheImageAtLineEnds) {
  std::mt19937 random(7);
  const std::string alphabet = "0123456789 \n\f\r-";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const std::size_t count = 1 + random() % 12;
    const auto pieces =
        SplitAtLineEnds(reinterpret_cast<const unsigned char*>(text.data()), text.size(), count);
    SCOPED_TRACE(text);
    EXPECT_LE(pieces.size(), count);
    ExpectTiling(text, pieces);
  }
}

TEST(LinePieces, ALongLineMakesFewerPiecesAndAnEmptyImageNone) {
  const std::string text = "1\n" + std::string(1000, '5') + "\n2\n3\n";
  const auto pieces = SplitAtLineEnds(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 8);
  ExpectTiling(text, pieces);
  EXPECT_EQ(pieces.size(), 2u);  // the long line ends the first piece; the rest is within the last share
  EXPECT_TRUE(SplitAtLineEnds(nullptr, 0, 4).empty());
  const std::string noEnd = "1 2 3";
  EXPECT_EQ(SplitAtLineEnds(reinterpret_cast<const unsigned char*>(noEnd.data()), noEnd.size(), 4).size(),
            1u);
}

// ===========================================================================
// Columns
// ===========================================================================

// A column of several megabytes starts on a huge page; columns small and
// large take values given to them, and copy, grow and free alike.
TEST(DataColumns, LargeOnesStartOnAHugePage) {
  DataColumn large;
  large.resize(3 << 20);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % (std::uintptr_t{2} << 20), 0u);
  for (std::size_t r = 0; r < large.size(); ++r) large[r] = static_cast<double>(r);
  DataColumn copy = large;
  copy.resize(copy.size() + 1, 7.5);
  EXPECT_EQ(copy[3 << 20], 7.5);
  EXPECT_EQ(copy[12345], 12345.0);
  CountColumn small(5, 3);
  small.push_back(4);
  EXPECT_EQ(std::vector<int>(small.begin(), small.end()), (std::vector<int>{3, 3, 3, 3, 3, 4}));
}

// ===========================================================================
// Parallel parse
// ===========================================================================

ParseResult Parse(const std::string& text, const ParseOptions& options = {}) {
  return ParseImage(text.data(), text.size(), options);
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Piece sizes and thread counts that put piece boundaries on every line of
// a short text, and the defaults.
std::vector<ParseOptions> PieceOptions() {
  std::vector<ParseOptions> all(1);
  for (const std::size_t bytes : {1u, 2u, 3u, 5u, 16u}) {
    ParseOptions options;
    options.pieceBytes = bytes;
    options.threads = bytes == 1 ? 64 : 1 + static_cast<unsigned>(bytes % 4);
    all.push_back(options);
  }
  return all;
}

// Random tokens: decimals of every length and exponent, the subnormal and
// overflow borders, infinity and NaN spellings, signs, white space the
// conversion skips, and numbers followed by other characters.
std::string RandomToken(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string d;
    for (int k = 0; k < n; ++k) d += static_cast<char>('0' + pick(10));
    return d;
  };
  static const char* const kFixed[] = {"inf",
                                       "INF",
                                       "-inf",
                                       "+inf",
                                       "infinity",
                                       "-Infinity",
                                       "infinit",
                                       "in",
                                       "nan",
                                       "NaN",
                                       "-nan",
                                       "+nan",
                                       "nan(123)",
                                       "nan(abc)",
                                       "nan(",
                                       "na",
                                       "4.9e-324",
                                       "2.4703282292062327e-324",
                                       "2.4703282292062328e-324",
                                       "1e-320",
                                       "-1e-310",
                                       "2.2250738585072011e-308",
                                       "2.2250738585072014e-308",
                                       "1.7976931348623157e308",
                                       "1.7976931348623158e308",
                                       "1.7976931348623159e308",
                                       "1e309",
                                       "-1e999",
                                       "1e-999",
                                       "0e999",
                                       "12abc",
                                       "2;3",
                                       "1.5.5",
                                       "1e5e5",
                                       "0x10",
                                       "0X1p3",
                                       ".",
                                       "+.5",
                                       "++5",
                                       "+",
                                       "5.",
                                       ".5",
                                       "1e",
                                       "1e+",
                                       "1e-",
                                       "5.e3",
                                       ".e5",
                                       "\v5",
                                       "\r5",
                                       "5\v",
                                       "\v",
                                       "\v+5",
                                       "+\v5",
                                       "9007199254740993",
                                       "9007199254740992.5",
                                       "123456789012345678901234567890",
                                       "0.1e-22",
                                       "1e22",
                                       "1e23",
                                       "-0",
                                       "-0.0e5",
                                       "00000000000000000000001",
                                       "0.00000000000000000000000000001234",
                                       "1E+308",
                                       "1e-0000000000000000000000000000001"};
  std::string token;
  switch (pick(4)) {
    case 0:
      return kFixed[pick(static_cast<int>(std::size(kFixed)))];
    case 1: {  // a long mantissa
      token = digits(1 + pick(40)) + "." + digits(pick(280));
      break;
    }
    default: {
      token = digits(pick(22));
      if (pick(2) != 0) token += "." + digits(pick(22));
      if (pick(2) != 0) {
        token += pick(2) != 0 ? "e" : "E";
        const int sign = pick(3);
        if (sign == 1) token += "-";
        if (sign == 2) token += "+";
        token += digits(1 + pick(4));
      }
      if (token.empty()) token = "0";
      break;
    }
  }
  const int sign = token[0] == '-' || token[0] == '+' ? 0 : pick(4);
  if (sign == 1) token = "-" + token;
  if (sign == 2) token = "+" + token;
  if (pick(10) == 0) token += std::string("abcxyz;:)\0", 10)[static_cast<std::size_t>(pick(10))];
  return token.substr(0, kMaxTokenLength);
}

// The tokens of one line as the serial tokenizer reads them.
std::vector<std::string> SerialTokens(const std::string& line) {
  static char tokens[kTokenSlots][kTokenChars];
  ReaderCursor in = ReaderStart(line.data(), line.size());
  int count = 0;
  if (ReadLineTokens(in, tokens, count) != ReaderLine::Read) return {};
  return std::vector<std::string>(tokens, tokens + count);
}

// A random token that the tokenizer reads as one ("E-5" is two).
std::string RandomOneToken(std::mt19937& random) {
  for (;;) {
    std::string token = RandomToken(random);
    if (SerialTokens(token + "\n") == std::vector<std::string>{token}) return token;
  }
}

TEST(ParallelParse, ConvertsEveryTokenAsReaderValue) {
  std::mt19937 random(2027);
  std::string text;
  std::vector<std::string> tokens;
  for (int k = 0; k < 40000; ++k) {
    const std::string token = RandomOneToken(random);
    tokens.push_back(token);
    text += token + "\n";
  }
  ParseOptions options;
  options.pieceBytes = 4096;  // many pieces
  const ParseResult result = Parse(text, options);
  ASSERT_EQ(result.status, ParseStatus::Done);
  ASSERT_EQ(result.data.rows, tokens.size());
  for (std::size_t r = 0; r < tokens.size(); ++r)
    ASSERT_TRUE(SameBits(result.data.cells[0][r], ReaderValue(tokens[r].c_str())))
        << "token \"" << tokens[r] << "\": " << result.data.cells[0][r] << " expected "
        << ReaderValue(tokens[r].c_str());
  // Each as the image's last bytes too, where the conversion reads a copy.
  for (std::size_t r = 0; r < 3000; ++r) {
    const ParseResult alone = Parse(tokens[r]);
    ASSERT_EQ(alone.data.rows, 1u);
    ASSERT_TRUE(SameBits(alone.data.cells[0][0], ReaderValue(tokens[r].c_str())))
        << "token \"" << tokens[r] << "\"";
  }
}

// ---------------------------------------------------------------------------
// Against the serial reader
// ---------------------------------------------------------------------------

// What the serial reader gives for a file: its failure, or its table.
struct SerialLoad {
  bool loaded;
  std::string failure;
  ReaderNotices notices;
};

class ParallelAgainstSerial : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessary-parallel-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    ReaderReleaseImage();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string SavePath() const { return folder_ + "/saved.txt"; }

  SerialLoad LoadSerially(const std::string& text) {
    const std::string path = folder_ + "/data.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const ReaderOutcome outcome = ReaderReadFile(path.c_str());
    SerialLoad load{outcome.loaded, outcome.error ? outcome.error->reason : "", ReaderLoadNotices()};
    if (load.loaded) {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ReaderCommit();
    }
    return load;
  }

  // Holds every parse of `text` against the serial reader's load of it.
  void ExpectSameAsSerial(const std::string& text) {
    // Cells beyond a row's values keep what was there: mark them.
    for (int c = 0; c < kColumns; ++c) std::fill(DataTable[c], DataTable[c] + DataTable.Rows(), 12345.0);
    const SerialLoad serial = LoadSerially(text);
    for (const ParseOptions& options : PieceOptions()) {
      SCOPED_TRACE(::testing::Message()
                   << "pieces of " << options.pieceBytes << " bytes, " << options.threads << " threads");
      const ParseResult result = Parse(text, options);
      if (!serial.loaded) {
        if (serial.failure.rfind("line ", 0) != 0) {  // refused for the rows or the empty file
          EXPECT_TRUE(result.status == ParseStatus::Done);
          continue;
        }
        ASSERT_NE(ParseLimitText(result.status), nullptr);
        EXPECT_EQ("line " + std::to_string(result.line) + ": " + ParseLimitText(result.status),
                  serial.failure);
        continue;
      }
      ASSERT_EQ(result.status, ParseStatus::Done);
      ExpectSameRows(result.data, serial.notices);
    }
  }

  static void ExpectSameRows(const ParsedRows& data, const ReaderNotices& notices) {
    ASSERT_EQ(data.rows, static_cast<std::size_t>(RowCount));
    EXPECT_EQ(data.seriesCount, SeriesCount);
    ASSERT_EQ(data.cells.size(), static_cast<std::size_t>(data.columns));
    int columns = 0;
    bool increasing = true;
    for (std::size_t r = 0; r < data.rows; ++r) {
      const int count = RowValueCounts[r];
      ASSERT_EQ(data.valueCounts[r], count) << "row " << r;
      columns = std::max(columns, count);
      for (int k = 0; k < data.columns; ++k) {
        const double cell = data.cells[static_cast<std::size_t>(k)][r];
        if (k < count)
          ASSERT_TRUE(SameBits(cell, DataTable[k][r])) << "row " << r << " value " << k << ": " << cell;
        else
          ASSERT_TRUE(std::isnan(cell)) << "row " << r << " value " << k << " no line gave";
      }
      if (r > 0) increasing &= DataTable[0][r] > DataTable[0][r - 1];
      increasing &= !std::isnan(DataTable[0][r]);
    }
    EXPECT_EQ(data.columns, columns);
    EXPECT_EQ(data.xIncreasing, increasing);
    auto sameLines = [](const ReaderNoticeLines& a, const ReaderNoticeLines& b) {
      EXPECT_EQ(a.count, b.count);
      for (int k = 0; k < std::min(a.count, kNoticeLines); ++k) EXPECT_EQ(a.lines[k], b.lines[k]) << k;
    };
    sameLines(data.notices.noNumber, notices.noNumber);
    sameLines(data.notices.partlyNumber, notices.partlyNumber);
    if (notices.partlyNumber.count > 0) {
      EXPECT_STREQ(data.notices.firstPartToken, notices.firstPartToken);
    }
    EXPECT_EQ(data.notices.lastValues, notices.lastValues);
    EXPECT_EQ(data.notices.previousValues, notices.previousValues);
    EXPECT_EQ(data.notices.lastLine, notices.lastLine);
    EXPECT_EQ(data.notices.previousLine, notices.previousLine);
  }

 private:
  std::string folder_;
};

// A long file's value counts become the table's as they are, and go when a
// short file is loaded after it, as its cells do; the counts of both read
// as each file's lines give them.
TEST_F(ParallelAgainstSerial, ALongFilesCountsGoWithItWhenAShortOneFollows) {
  std::string text;
  for (int r = 0; r < 20000; ++r) text += std::to_string(r) + (r % 3 == 0 ? " 1 2\n" : " 1\n");
  ASSERT_TRUE(LoadSerially(text + "20000 5\n").loaded);
  ASSERT_EQ(RowCount, 20001);
  ASSERT_GE(RowValueCounts.Rows(), 20001u);
  for (int r = 0; r < 20000; ++r)
    ASSERT_EQ(RowValueCounts[static_cast<std::size_t>(r)], r % 3 == 0 ? 3 : 2) << r;
  ASSERT_TRUE(LoadSerially("1 2 3\n2 3\n").loaded);
  EXPECT_EQ(RowValueCounts.Rows(), static_cast<std::size_t>(kMaxRows));
  EXPECT_EQ(RowValueCounts[0], 3);
  EXPECT_EQ(RowValueCounts[1], 2);
  EXPECT_EQ(RowValueCounts[2], 2);  // behind the rows, the counts of the rows before stay
}

// A read discarded (a load cancelled once its file was read) is never
// committed: the data stay as they were.
TEST_F(ParallelAgainstSerial, ADiscardedReadIsNotCommitted) {
  ASSERT_TRUE(LoadSerially("1 2\n2 3\n").loaded);
  const std::string path = SavePath();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "5 6 7\n";
  ASSERT_TRUE(ReaderReadFile(path.c_str()).loaded);
  ReaderDiscard();
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ReaderCommit();
  }
  EXPECT_EQ(RowCount, 2);
  EXPECT_EQ(SeriesCount, 1);
  EXPECT_EQ(DataTable.Column(0)[0], 1.0);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ParallelAgainstSerial, OnTheFuzzCorpusAndTheFixtures) {
  for (const char* dir : {TESSARY_FUZZ_CORPUS_DIR, TESSARY_FIXTURE_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().string());
      ExpectSameAsSerial(ReadFile(entry.path()));
    }
  }
}

// Random files of every feature of the format: separators, carried and
// exponent minus, CR LF and lone CR, form feeds, blank lines, words, a
// Ctrl-Z inside or at the end, lines of up to eleven values and tokens up
// to 318 characters, and fewer values on the last line.
std::string RandomFile(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const kSeparators[] = {" ", " ",    ",", "\t", "*",  "\"",
                                            "'", "\xff", "-", " -", ", ", "  "};
  static const char* const kWords[] = {"time", "volts", "x", "e", "E-3", "abc", "\x1a", "\r"};
  static const char* const kEnds[] = {"\n", "\n", "\r\n", "\f", "\r\n\n", "\n\n"};
  const bool faulty = pick(6) == 0;
  const int lines = 1 + pick(60);
  std::string text;
  for (int line = 0; line < lines; ++line) {
    if (pick(8) == 0) text += pick(2) != 0 ? " \t" : "";
    int values = pick(9) == 0 ? 1 + pick(10) : 3;
    if (faulty && pick(25) == 0) values = 11;
    for (int k = 0; k < values; ++k) {
      if (k > 0 || pick(5) == 0) text += kSeparators[pick(static_cast<int>(std::size(kSeparators)))];
      if (faulty && pick(80) == 0)
        text += std::string(static_cast<std::size_t>(317 + pick(3)), '7');
      else if (pick(12) == 0)
        text += kWords[pick(static_cast<int>(std::size(kWords)))];
      else
        text += RandomToken(random);
    }
    if (line + 1 < lines || pick(2) != 0) text += kEnds[pick(static_cast<int>(std::size(kEnds)))];
  }
  if (pick(4) == 0) text += "\x1a";
  return text;
}

// The format's cases, each line a piece of its own among others.
TEST_F(ParallelAgainstSerial, OnTheFormatsCases) {
  const std::string longest(kMaxTokenLength, '9');
  const std::vector<std::string> cases = {
      "1 2\r\n3 4\r\n\x1a",
      "1\x1a 2\n3 4\n",
      "1\r5 2\n3 4\r",
      "1 2\f3 4",
      "\n\n1 2\n  ,\t*\n\r\n3 4\n\n",
      "1.5e-3 1.5E+2\n1.5e 3\n",
      "5-3\n5 - 3\n-.5 --2\ne-3\n",
      "1 -,2\n",
      "time volts\n1 2\nx y\n",
      "12abc 2;3 +5 +-5\n",
      "nan inf -inf INFINITY -nan\n",
      "1e999 -1e999 1e-999\n",
      "1 2 3\n4 5 6\n\n\n7 8\n\n",
      "1 2 3\n4\n",
      "1 2\n3 4 5\n6 7\n8\n",
      "\v5 \v 6\r7\n",
      "0 1 2 3 4 5 6 7 8 9\n1 2\n",
      "1\n0 1 2 3 4 5 6 7 8 9 10\n",
      "1\n2\n" + longest + "\n",
      "1\n2\n-" + longest + "\n",
      "1\n2\n" + longest + "9\n",
      "a\nb\nc\nd\n1x\n2y\n3z\n4w\n",
      "\x1a",
      "\n\n \t\n",
      "5",
      std::string("5\0 2\n\0\x31 3\n1\0x 4\n7 \0", 19)};  // zero bytes end a token's string
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsSerial(text));
  }
}

TEST_F(ParallelAgainstSerial, OnRandomFiles) {
  std::mt19937 random(22);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomFile(random);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsSerial(text));
  }
}

// ---------------------------------------------------------------------------
// Files of any length
// ---------------------------------------------------------------------------

// The rows of a text by ReadLineTokens and ReaderValue, any length.
struct ReferenceRows {
  std::vector<std::vector<double>> rows;
  std::vector<unsigned long> lines;
};
ReferenceRows ReadByTokens(const std::string& text) {
  static char tokens[kTokenSlots][kTokenChars];
  ReferenceRows reference;
  ReaderCursor in = ReaderStart(text.data(), text.size());
  while (!in.atEnd) {
    const unsigned long line = in.line + 1;
    int count = 0;
    EXPECT_EQ(ReadLineTokens(in, tokens, count), ReaderLine::Read);
    if (count == 0) continue;
    std::vector<double> row;
    for (int k = 0; k < count; ++k) row.push_back(ReaderValue(tokens[k]));
    reference.rows.push_back(row);
    reference.lines.push_back(line);
  }
  return reference;
}

// A file of `rows` rows of x and two series, blank lines and a few words
// among them, and rows of one to four values now and then.
std::string LongFile(std::mt19937& random, int rows) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    if (random() % 50 == 0) text += random() % 2 != 0 ? "\n" : "\r\n";
    const int values = random() % 100 == 0 ? 1 + static_cast<int>(random() % 4) : 3;
    for (int k = 0; k < values; ++k) text += (k > 0 ? " " : "") + RandomOneToken(random);
    text += "\n";
  }
  return text;
}

TEST(ParallelParse, ReadsFilesOfAnyLength) {
  std::mt19937 random(5);
  const std::string text = LongFile(random, 100000) + "1 2\n3\n";
  const ReferenceRows reference = ReadByTokens(text);
  ParseOptions options;
  options.pieceBytes = 1000;
  const ParseResult result = Parse(text, options);
  ASSERT_EQ(result.status, ParseStatus::Done);
  const ParsedRows& data = result.data;
  ASSERT_EQ(data.rows, reference.rows.size());
  ASSERT_EQ(data.columns, 4);
  EXPECT_EQ(data.seriesCount, 0);
  for (std::size_t r = 0; r < data.rows; ++r) {
    const std::vector<double>& row = reference.rows[r];
    ASSERT_EQ(data.valueCounts[r], row.size()) << "row " << r;
    for (std::size_t k = 0; k < 4; ++k)
      ASSERT_TRUE(k < row.size() ? SameBits(data.cells[k][r], row[k]) : std::isnan(data.cells[k][r]))
          << "row " << r << " value " << k;
  }
  EXPECT_EQ(data.notices.lastValues, 1);
  EXPECT_EQ(data.notices.previousValues, 2);
  EXPECT_EQ(data.notices.lastLine, reference.lines.back());
  EXPECT_EQ(data.notices.previousLine, reference.lines.back() - 1);
}

// Lines of every kind of notice far apart: the first three of each kind in
// file order and the count of all.
TEST(ParallelParse, NoticesFarApartComeInFileOrder) {
  std::string text;
  for (int line = 1; line <= 200000; ++line) {
    if (line == 7 || line == 150001 || line == 150002 || line == 199999)
      text += "time volts\n";
    else if (line == 90000 || line == 120000)
      text += "1 12abc\n";
    else if (line == 100 || line == 100000)
      text += "\n";
    else
      text += std::to_string(line) + " 1\n";
  }
  ParseOptions options;
  options.pieceBytes = 10000;
  const ParseResult result = Parse(text, options);
  ASSERT_EQ(result.status, ParseStatus::Done);
  const ReaderNotices& notices = result.data.notices;
  EXPECT_EQ(notices.noNumber.count, 4);
  EXPECT_EQ(std::vector<unsigned long>(notices.noNumber.lines, notices.noNumber.lines + 3),
            (std::vector<unsigned long>{7, 150001, 150002}));
  EXPECT_EQ(notices.partlyNumber.count, 2);
  EXPECT_EQ(std::vector<unsigned long>(notices.partlyNumber.lines, notices.partlyNumber.lines + 2),
            (std::vector<unsigned long>{90000, 120000}));
  EXPECT_STREQ(notices.firstPartToken, "12abc");
  EXPECT_EQ(result.data.rows, 199998u);
  EXPECT_FALSE(result.data.xIncreasing);
}

// Several pieces break a limit: the smallest line is reported, whichever
// piece finishes first, and blank lines count.
TEST(ParallelParse, ReportsTheFirstLineThatBreaksALimit) {
  std::string rows;
  for (int line = 1; line <= 100000; ++line) rows += line % 3 == 0 ? "\n" : "1 2 3\n";
  const std::string eleven = "0 1 2 3 4 5 6 7 8 9 10\n";
  const std::string tooLong = std::string(318, '5') + "\n";
  struct Case {
    std::string text;
    ParseStatus status;
    unsigned long line;
  };
  const Case cases[] = {
      {rows + eleven + rows + tooLong + rows, ParseStatus::TooManyValues, 100001},
      {rows + tooLong + rows + eleven + rows, ParseStatus::TokenTooLong, 100001},
      {rows + rows + tooLong + eleven, ParseStatus::TokenTooLong, 200001},
      {rows + "\r\n\f" + eleven + tooLong, ParseStatus::TooManyValues, 100003},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : {1u, 7u}) {
      ParseOptions options;
      options.pieceBytes = 4096;
      options.threads = threads;
      const ParseResult result = Parse(c.text, options);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.line, c.line);
      EXPECT_TRUE(result.data.cells.empty());
    }
  }
}

// The progress rises to the whole work; a cancel stops the parse with
// nothing in the result; the caller may refuse the rows before the columns
// are allocated.
TEST(ParallelParse, ReportsProgressAndStopsOnCancelOrRefusal) {
  std::mt19937 random(9);
  const std::string text = LongFile(random, 60000);
  std::vector<std::uint64_t> reports;
  ParseOptions options;
  options.pieceBytes = 4096;
  options.threads = 1;  // the calling thread parses and reports as it goes
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, 2 * text.size());
    reports.push_back(done);
  };
  ASSERT_EQ(Parse(text, options).status, ParseStatus::Done);
  ASSERT_GE(reports.size(), 10u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 2 * text.size());

  // Cancelled in the first pass, and in the second, on all cores.
  options.threads = 0;
  for (const std::uint64_t at : {text.size() / 4, text.size() + text.size() / 2}) {
    std::atomic<bool> cancel{false};
    options.cancel = &cancel;
    options.progress = [&](std::uint64_t done, std::uint64_t) {
      if (done >= at) cancel = true;
    };
    const ParseResult result = Parse(text, options);
    EXPECT_EQ(result.status, ParseStatus::Cancelled);
    EXPECT_TRUE(result.data.cells.empty());
    EXPECT_EQ(result.data.rows, 0u);
  }

  options = {};
  std::size_t askedRows = 0;
  int askedColumns = 0;
  options.admit = [&](std::size_t rows, int columns) {
    askedRows = rows;
    askedColumns = columns;
    return false;
  };
  const ParseResult refused = Parse(text, options);
  EXPECT_EQ(refused.status, ParseStatus::Refused);
  EXPECT_EQ(askedRows, 60000u);
  EXPECT_EQ(askedColumns, 4);
  EXPECT_EQ(refused.data.rows, 60000u);
  EXPECT_TRUE(refused.data.cells.empty());
}

// A file parsed in parallel and formatted gives the bytes Save writes after
// the serial reader loaded it (rows raised to the series shown, as Save
// writes them).
TEST_F(ParallelAgainstSerial, FormattedAsSaveWritesTheSerialLoad) {
  std::mt19937 random(40);
  for (int round = 0; round < 150; ++round) {
    const std::string text = RandomFile(random);
    if (!LoadSerially(text).loaded) continue;
    const ParseResult result = Parse(text);
    ASSERT_EQ(result.status, ParseStatus::Done);
    FormatRowsView view;
    for (int k = 0; k < result.data.columns; ++k)
      view.cells[k] = result.data.cells[static_cast<std::size_t>(k)].data();
    view.columns = result.data.columns;
    // Save writes a row with at least the series shown, a missing cell as nan.
    std::vector<std::uint8_t> counts(result.data.valueCounts.begin(), result.data.valueCounts.end());
    const auto shown = static_cast<std::uint8_t>(std::clamp(SeriesCount, 0, kMaxSeries) + 1);
    for (std::uint8_t& count : counts)
      if (count > 0) count = std::max(count, shown);
    view.valueCounts = counts.data();
    view.rows = result.data.rows;
    const std::string saved = SavePath();
    ASSERT_EQ(WriterSaveTable(saved.c_str()), 0);
    ASSERT_EQ(FormatRowsToString(view), ReadFile(saved)) << "round " << round;
  }
}

// ===========================================================================
// Parallel format
// ===========================================================================

// The text printf gives for the rows, row by row.
std::string PrintfText(const std::vector<std::vector<double>>& columns,
                       const std::vector<std::uint8_t>& counts) {
  std::string text;
  char value[400];
  for (std::size_t r = 0; r < counts.size(); ++r) {
    if (counts[r] == 0) continue;
    for (std::size_t k = 0; k < std::min<std::size_t>(counts[r], columns.size()); ++k) {
      std::snprintf(value, sizeof value, "%f ", columns[k][r]);
      text += value;
    }
    text += "\n";
  }
  return text;
}

// Doubles of every kind: huge, tiny, subnormal, negative zero, NaNs of
// either sign, infinities, halves that printf rounds to even, and plain ones.
double RandomValue(std::mt19937_64& random) {
  static const double kSpecial[] = {0.0,
                                    -0.0,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    -std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::max(),
                                    -std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::min(),
                                    std::numeric_limits<double>::denorm_min(),
                                    -5e-7,
                                    5e-7,
                                    1.5e-6,
                                    2.5e-6,
                                    0.0000005000000000000001,
                                    1e22,
                                    1e23,
                                    -1e-300};
  switch (random() % 5) {
    case 0:
      return kSpecial[random() % std::size(kSpecial)];
    case 1:
      return std::bit_cast<double>(random());  // any bits
    case 2:
      return static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) / 1e6;
    default:
      return std::ldexp(static_cast<double>(random() % 1000000) - 500000.0,
                        static_cast<int>(random() % 80) - 60);
  }
}

TEST(ParallelFormat, GivesPrintfsBytes) {
  std::mt19937_64 random(31);
  for (const std::size_t rows : {0u, 1u, 7u, 1000u, 70000u}) {
    const int columns = 1 + static_cast<int>(random() % kMaxLineValues);
    std::vector<std::vector<double>> cells(static_cast<std::size_t>(columns), std::vector<double>(rows));
    std::vector<std::uint8_t> counts(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      counts[r] = static_cast<std::uint8_t>(random() % 8 == 0 ? random() % (kMaxLineValues + 2) : columns);
      for (auto& column : cells) column[r] = RandomValue(random);
    }
    FormatRowsView view;
    for (int k = 0; k < columns; ++k) view.cells[k] = cells[static_cast<std::size_t>(k)].data();
    view.columns = columns;
    view.valueCounts = counts.data();
    view.rows = rows;
    const std::string expected = PrintfText(cells, counts);
    for (const std::size_t blockRows : {0u, 7u, 333u}) {
      for (const unsigned threads : {1u, 4u, 0u}) {
        FormatOptions options;
        options.blockRows = blockRows;
        options.threads = threads;
        SCOPED_TRACE(::testing::Message()
                     << rows << " rows, blocks of " << blockRows << ", " << threads << " threads");
        const std::string text = FormatRowsToString(view, options);
        ASSERT_EQ(text.size(), expected.size());
        ASSERT_TRUE(text == expected);
      }
    }
    // Without counts, every row has every column.
    view.valueCounts = nullptr;
    std::fill(counts.begin(), counts.end(), static_cast<std::uint8_t>(columns));
    ASSERT_TRUE(FormatRowsToString(view) == PrintfText(cells, counts));
  }
}

// Written to a descriptor, in order, with progress; a failed write gives
// its errno and a cancel ECANCELED.
TEST(ParallelFormat, WritesToADescriptorAndStopsOnFailureOrCancel) {
  const std::size_t rows = 100000;
  std::vector<double> x(rows), y(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    x[r] = static_cast<double>(r) / 8;
    y[r] = std::sin(x[r]);
  }
  FormatRowsView view;
  view.cells[0] = x.data();
  view.cells[1] = y.data();
  view.columns = 2;
  view.rows = rows;
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<std::size_t> reports;
  FormatOptions options;
  options.blockRows = 1000;
  options.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, rows);
    reports.push_back(done);
  };
  ASSERT_EQ(FormatRowsToFd(view, fileno(file), options), 0);
  EXPECT_EQ(reports.size(), 100u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  std::string written(static_cast<std::size_t>(lseek(fileno(file), 0, SEEK_END)), '\0');
  ASSERT_EQ(pread(fileno(file), written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
  std::fclose(file);
  EXPECT_TRUE(written == FormatRowsToString(view));
  EXPECT_EQ(written.substr(0, 20), "0.000000 0.000000 \n0");

  EXPECT_EQ(FormatRowsToFd(view, -1), EBADF);
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  options.progress = [&](std::size_t done, std::size_t) {
    if (done >= rows / 2) cancel = true;
  };
  FILE* other = std::tmpfile();
  EXPECT_EQ(FormatRowsToFd(view, fileno(other), options), ECANCELED);
  std::fclose(other);
}

}  // namespace
