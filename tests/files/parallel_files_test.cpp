// The parallel building blocks of long files: the split of an image at line
// ends, the parallel parse held against the serial reader and its
// conversion, and the parallel formatting held against printf.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/shared.h"
#include "files/line_pieces.h"
#include "files/parallel_parse.h"
#include "files/reader.h"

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
    options.threads = 1 + static_cast<unsigned>(bytes % 4);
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
  const int sign = pick(4);
  if (sign == 1) token = "-" + token;
  if (sign == 2) token = "+" + token;
  if (pick(10) == 0) token += std::string("abcxyz;:)")[static_cast<std::size_t>(pick(9))];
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

TEST(ParallelParse, ConvertsEveryTokenAsReaderValue) {
  std::mt19937 random(2027);
  std::string text;
  std::vector<std::string> tokens;
  for (int k = 0; k < 40000; ++k) {
    const std::string token = RandomToken(random);
    if (SerialTokens(token + "\n") != std::vector<std::string>{token}) continue;  // "E-5" is two tokens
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
    ReaderSetQuiet(true);
    std::string pattern = (std::filesystem::temp_directory_path() / "tessary-parallel-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    ReaderSetQuiet(false);
    ReaderReleaseImage();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  SerialLoad LoadSerially(const std::string& text) {
    const std::string path = folder_ + "/data.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    SerialLoad load{ReaderReadFile(path.c_str()), ReaderFailure(), ReaderLoadNotices()};
    if (load.loaded) {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ReaderCommit();
    }
    return load;
  }

  // Holds every parse of `text` against the serial reader's load of it.
  void ExpectSameAsSerial(const std::string& text) {
    // Cells beyond a row's values keep what was there: mark them.
    for (auto& column : DataTable) std::fill(std::begin(column), std::end(column), 12345.0);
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

TEST_F(ParallelAgainstSerial, OnRandomFiles) {
  std::mt19937 random(22);
  for (int round = 0; round < 400; ++round) {
    const std::string text = RandomFile(random);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsSerial(text));
  }
}

}  // namespace
