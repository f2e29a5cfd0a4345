// Data files: the tokenizer and the load with its failures and refusals, the
// normalisation, the Open and Save commands through a scripted dialog host,
// and a fuzzer that holds the reader against a plain reading of the format.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/messages.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/file_dialogs.h"
#include "files/follow.h"
#include "files/normalise.h"
#include "files/reader.h"
#include "files/writer.h"
#include "platform/core/atoms.h"
#include "platform/core/file_dialog.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"
#include "platform/os/memory.h"

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<double>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Scripted dialog host
// ---------------------------------------------------------------------------
struct Box {
  HWND owner;
  std::string title;
  std::string text;
  ULONG style;
};

struct FileRequest {
  HWND owner;
  std::string title;
  ULONG fl;
  std::string proposed;
};

// Records every box and file dialog; answers boxes from `answers` (then OK
// or No) and file dialogs from `choices` (a path, or nullopt for Cancel).
class ScriptedHost : public DialogHost {
 public:
  ULONG MessageBox(HWND owner, PCSZ title, PCSZ text, ULONG style) override {
    boxes.push_back({owner, title, text, style});
    if (answers.empty()) return (style & MB_TYPEMASK) == MB_YESNO ? MBID_NO : MBID_OK;
    const ULONG answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void FileDialog(HWND owner, FILEDLG* dlg) override {
    requests.push_back({owner, dlg->pszTitle != nullptr ? dlg->pszTitle : "", dlg->fl, dlg->szFullFile});
    dlg->lReturn = DID_CANCEL;
    if (choices.empty()) return;
    const std::optional<std::string> choice = choices.front();
    choices.pop_front();
    if (!choice) return;
    std::snprintf(dlg->szFullFile, sizeof dlg->szFullFile, "%s", choice->c_str());
    dlg->lReturn = DID_OK;
  }

  std::vector<Box> boxes;
  std::vector<FileRequest> requests;
  std::deque<ULONG> answers;
  std::deque<std::optional<std::string>> choices;
};

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
std::string FixturePath(const char* name) {
  const char* dir = std::getenv("TESSARY_FIXTURES");
  return std::string(dir != nullptr ? dir : TESSARY_FIXTURE_DIR) + "/" + name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string WindowTitle(HWND hwnd) {
  char text[512] = {};
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

// Same value, NaN matching NaN of the same sign.
bool SameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Every item a load may change, to show that a failed one changed nothing.
struct LoadState {
  std::vector<unsigned char> table;
  std::vector<int> valueCounts;
  int rows, series, points, transformed;
  std::string lastPath, title;
  void* image;

  static LoadState Take() {
    LoadState s;
    for (int c = 0; c < kColumns; ++c) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(DataTable.Column(c));
      if (bytes != nullptr) s.table.insert(s.table.end(), bytes, bytes + sizeof(double) * DataTable.Rows());
    }
    s.valueCounts.assign(RowValueCounts.Data(), RowValueCounts.Data() + RowValueCounts.Rows());
    s.rows = RowCount;
    s.series = SeriesCount;
    s.points = PointCount;
    s.transformed = Transformed;
    s.lastPath = LastLoadedPath;
    s.title = WindowTitle(App.FrameWindow);
    s.image = FileImage;
    return s;
  }

  bool operator==(const LoadState&) const = default;
};

void ExpectRows(const Rows& expected) {
  ASSERT_EQ(RowCount, static_cast<int>(expected.size()));
  for (int r = 0; r < RowCount; ++r) {
    ASSERT_EQ(RowValueCounts[r], static_cast<int>(expected[r].size())) << "row " << r;
    for (int k = 0; k < RowValueCounts[r]; ++k)
      EXPECT_TRUE(SameValue(DataTable[k][r], expected[r][k]))
          << "row " << r << " value " << k << ": " << DataTable[k][r] << " expected " << expected[r][k];
  }
  EXPECT_EQ(SeriesCount, expected.empty() ? -1 : static_cast<int>(expected.back().size()) - 1);
}

// Sets the first rows of DataTable to (x, y) pairs, one series.
void SetTable(const std::vector<std::pair<double, double>>& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    DataTable[0][r] = rows[r].first;
    DataTable[1][r] = rows[r].second;
  }
  RowCount = static_cast<int>(rows.size());
  SeriesCount = 1;
}

// ---------------------------------------------------------------------------
// Fixture
// ---------------------------------------------------------------------------
class FilesTest : public ::testing::Test {
 public:
  void SetUp() override {
    ForgetAtom();
    ResetSharedState();
    LoadDefaultDataSet();
    App.AtomTable = WinQuerySystemAtomTable();
    DosAllocMem(&App.ScratchPool, 4096, PAG_READ | PAG_WRITE);
    DosSubSetMem(App.ScratchPool, DOSSUB_INIT | DOSSUB_SPARSE_OBJ, 4096);
    App.FrameWindow = RegisterWindowRec(&frame_);
    App.ClientWindow = RegisterWindowRec(&client_);
    WinSetWindowText(App.FrameWindow, "Tessary");
    App.RenderQueue = WinCreateMsgQueue(0, 0);
    previousHost_ = SetDialogHost(&host);
    SetLoadWait(std::numeric_limits<int>::max());  // no message loop here: a load waits for its worker
    std::string pattern = (fs::temp_directory_path() / "tessary-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }

  void TearDown() override {
    SetDialogHost(previousHost_);
    WinDestroyMsgQueue(App.RenderQueue.load());
    App.RenderQueue = nullptr;
    ReaderReleaseImage();
    FileImageSize = 0;
    ReaderSetPieceSize(kReaderPiece);
    ReaderSetMemoryLimit(0);
    ReaderSetParallelFrom(kReaderPiece);
    SetLoadWait(300);
    DosFreeMem(App.ScratchPool);
    App.ScratchPool = nullptr;
    ForgetAtom();
    RetireWindowRec(App.FrameWindow);
    RetireWindowRec(App.ClientWindow);
    App.FrameWindow = App.ClientWindow = nullptr;
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
  }

  static void ForgetAtom() {
    if (LastPathAtom != 0) WinDeleteAtom(WinQuerySystemAtomTable(), LastPathAtom);
    LastPathAtom = 0;
  }

  // A file of the test's folder with these bytes; returns its path.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    WriteWhole(path, bytes);
    return path;
  }

  // UM_REDRAW requests waiting on the render queue, taken off it.
  int TakeRedraws() {
    int count = 0;
    QMSG msg{};
    while (WinPeekMsg(0, &msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.msg == UM_REDRAW) ++count;
    return count;
  }

  // Names in the test's folder other than `keep`: left-over temporary files.
  std::vector<std::string> OtherNames(const std::string& dir, const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    return names;
  }

  ScriptedHost host;
  std::string folder;

 protected:
  WindowRec frame_;
  WindowRec client_;
  DialogHost* previousHost_ = nullptr;
};

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

// ===========================================================================
// Tokenizer
// ===========================================================================
struct TokenCase {
  const char* name;
  std::string input;
  Rows rows;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class ReaderFormat : public FilesTest, public ::testing::WithParamInterface<TokenCase> {};

// Also in pieces of two and three bytes, so that every carriage return,
// Ctrl-Z, minus and token meets a piece boundary somewhere.
TEST_P(ReaderFormat, GivesTheRows) {
  const std::string path = File("data.txt", GetParam().input);
  for (const unsigned long piece : {kReaderPiece, 2ul, 3ul}) {
    SCOPED_TRACE(piece);
    ReaderSetPieceSize(piece);
    ASSERT_TRUE(LoadDataFile(path.c_str()));
    EXPECT_TRUE(host.boxes.empty());
    ExpectRows(GetParam().rows);
  }
}

const Rows kOneTwoThreeFour = {{1, 2}, {3, 4}};

// The longest text the writer produces: "%f" of -DBL_MAX, 317 characters.
std::string FixedText(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}
const std::string kLongestToken = FixedText(-std::numeric_limits<double>::max());

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderFormat,
    ::testing::Values(
        TokenCase{"TwoLines", "1 2\n3 4\n", kOneTwoThreeFour},
        TokenCase{"CarriageReturnLineFeed", "1 2\r\n3 4\r\n", kOneTwoThreeFour},
        TokenCase{"CtrlZEndsTheFile", "1 2\r\n3 4\r\n\x1a", kOneTwoThreeFour},
        TokenCase{"CtrlZInsideIsData", "1\x1a 2\n3 4\n", kOneTwoThreeFour},
        TokenCase{"LoneCarriageReturnIsATokenCharacter", "1\r5 2\n3 4\r", kOneTwoThreeFour},
        TokenCase{"TabsAndCommas", "1\t2\n3,4\n", kOneTwoThreeFour},
        TokenCase{"QuotesAndApostrophes", "\"1\" '2'\n'3',\"4\"\n", kOneTwoThreeFour},
        TokenCase{"AsterisksAndByte255",
                  "1*2\n3\xff"
                  "4\n",
                  kOneTwoThreeFour},
        TokenCase{"FormFeedEndsALine", "1 2\f3 4", kOneTwoThreeFour},
        TokenCase{"NoFinalLineEnd", "1 2\n3 4", kOneTwoThreeFour},
        TokenCase{"BlankAndSeparatorLinesMakeNoRow", "\n\n1 2\n  ,\t*\n\r\n3 4\n\n", kOneTwoThreeFour},
        TokenCase{"ExponentForms", "1.5e-3 1.5E+2\n1.5e 3\n", {{0.0015, 150}, {1.5, 3}}},
        TokenCase{"CarriedMinus", "5-3\n5 - 3\n-.5 --2\ne-3\n", {{5, -3}, {5, 3}, {-0.5, -2}, {0, -3}}},
        TokenCase{"MinusBeforeASeparatorIsForgotten", "1 -,2\n", {{1, 2}}},
        TokenCase{"WordsAreZeros", "time volts\n1 2\n", {{0, 0}, {1, 2}}},
        TokenCase{"LongestNumericPrefix", "12abc 2;3 +5 +-5\n", {{12, 2, 5, 0, -5}}},
        TokenCase{"HexadecimalIsNotDecimal", "0x10 7\n", {{0, 7}}},
        TokenCase{"InfinityAndNaN", "nan inf -inf INFINITY -nan\n", {{kNaN, kInf, -kInf, kInf, -kNaN}}},
        TokenCase{"OutOfRangeBecomesInfinityOrZero", "1e999 -1e999 1e-999\n", {{kInf, -kInf, 0}}},
        TokenCase{"LastLineShorter", "1 2 3\n4 5 6\n7 8\n", {{1, 2, 3}, {4, 5, 6}, {7, 8}}},
        TokenCase{"AllLinesThreeValues", "1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}},
        TokenCase{"TenValuesAndTheLongestToken",
                  "0 1 2 3 4 5 6 7 8 9\n" + kLongestToken + " 1\n",
                  {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {-std::numeric_limits<double>::max(), 1}}},
        TokenCase{"BlankLinesOnly", "\n\n \t\n", {}}),
    CaseName<TokenCase>);

// A cell that its line does not give is missing, never a value that an
// earlier file or the start-up data left there.
TEST_F(FilesTest, AShorterLineLeavesTheCellsBeyondItMissing) {
  DataTable[2][2] = 99.0;
  DataTable[1][1] = 98.0;
  ASSERT_TRUE(LoadDataFile(File("data.txt", "1 2 3\n4 5 6\n7 8\n").c_str()));
  EXPECT_TRUE(std::isnan(DataTable[2][2]));
  EXPECT_EQ(SeriesCount, 1);
  ASSERT_TRUE(LoadDataFile(File("data.txt", "1 2 3\n4\n7 8 9\n").c_str()));
  EXPECT_TRUE(std::isnan(DataTable[1][1]));
  EXPECT_TRUE(std::isnan(DataTable[2][1]));
  EXPECT_EQ(DataTable[2][2], 9.0);
  for (int c = 3; c < kColumns; ++c) EXPECT_TRUE(std::isnan(DataTable[c][0])) << c;
}

TEST_F(FilesTest, FixtureWithHeaderAndQuotedValues) {
  const std::string path = FixturePath("header_and_quoted_values.txt");
  ASSERT_TRUE(LoadDataFile(path.c_str()));
  ExpectRows({{0, 0}, {0.5, 0.0015}, {-1, 2}});
  EXPECT_STREQ(LastLoadedPath, path.c_str());
  EXPECT_EQ(WindowTitle(App.FrameWindow), path);
  EXPECT_EQ(FileImageSize, ReadWhole(path).size());
}

// ===========================================================================
// Notices: the surprises of a load that succeeded
// ===========================================================================
struct NoticeCase {
  const char* name;
  std::string input;
  std::string notices;  // as Described
};
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

// "words 1,4 (2); part 3 (1) "x"; short 2<3 at 5,7; " for the kinds found.
std::string Described(const ReaderNotices& n) {
  auto lines = [](const ReaderNoticeLines& kind) {
    std::string text;
    for (int i = 0; i < std::min(kind.count, kNoticeLines); ++i)
      text += (i > 0 ? "," : "") + std::to_string(kind.lines[i]);
    return text + " (" + std::to_string(kind.count) + ")";
  };
  std::string text;
  if (n.noNumber.count > 0) text += "words " + lines(n.noNumber) + "; ";
  if (n.partlyNumber.count > 0) text += "part " + lines(n.partlyNumber) + " \"" + n.firstPartToken + "\"; ";
  if (n.lastValues > 0)
    text += "short " + std::to_string(n.lastValues) + "<" + std::to_string(n.previousValues) + " at " +
            std::to_string(n.previousLine) + "," + std::to_string(n.lastLine) + "; ";
  return text;
}

class ReaderNoticeKinds : public FilesTest, public ::testing::WithParamInterface<NoticeCase> {};

// In pieces of two and three bytes too, so that line numbers and tokens
// meet piece boundaries.
TEST_P(ReaderNoticeKinds, NameTheLines) {
  const std::string path = File("data.txt", GetParam().input);
  for (const unsigned long piece : {kReaderPiece, 2ul, 3ul}) {
    SCOPED_TRACE(piece);
    ReaderSetPieceSize(piece);
    ASSERT_TRUE(ReaderReadFile(path.c_str()));
    EXPECT_EQ(Described(ReaderLoadNotices()), GetParam().notices);
  }
  EXPECT_TRUE(host.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderNoticeKinds,
    ::testing::Values(
        NoticeCase{"WholeNumbersOfEveryForm",
                   "\"1\",'2' 3*4\t5\n"
                   "12345678901234567890123 00012.5 1e-999 5-3 -0e99999 \x0b"
                   "7\r\n"
                   "1.5e-3 1.5E+2 -.5 +5 nan inf -inf INFINITY nan(1) 1e999\n",
                   ""},
        NoticeCase{"PartNumbers",
                   "1 12abc\n2 2;3\n3 1.5.6\n4 1e\n5 1e+\n6 0x10\n7 infinit\n8 words\n9 1\r5\n10 1e999x\n"
                   "11 1234567890123456789012x\n",
                   "part 1,2,3 (11) \"12abc\"; "},
        NoticeCase{"WordLinesAndAShortLastLine", "time volts\n\n1 2\nunits\n",
                   "words 1,4 (2); short 1<2 at 3,4; "},
        NoticeCase{"ExponentMinusAloneIsAWordAmongNumbers", "e-3\n", "part 1 (1) \"e\"; "},
        NoticeCase{"FirstThreeLinesOfMany", "a\nb\nc\nd\n", "words 1,2,3 (4); "},
        NoticeCase{"LineNumbersCountBlankLinesAndFormFeeds", "\n\n1 x\f\r\n2 3 4\n\n5 6",
                   "part 3 (1) \"x\"; short 2<3 at 5,7; "},
        NoticeCase{"LongerLastLine", "1 2\n1 2 3\n", ""}, NoticeCase{"OneRow", "1\n", ""}),
    CaseName<NoticeCase>);

// ===========================================================================
// Load failures and limit refusals: one box, nothing changed
// ===========================================================================
struct RefusalCase {
  const char* name;
  std::function<std::string(FilesTest&)> file;  // the path to load
  std::string text;                             // the box's text
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoadRefusal : public FilesTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusal, ShowsOneBoxAndChangesNothing) {
  ASSERT_TRUE(LoadDataFile(FixturePath("three_three_two_values.txt").c_str()));
  Transformed = 1;
  DataTable[5][7] = 42.0;
  const std::string path = GetParam().file(*this);
  const LoadState before = LoadState::Take();
  host.boxes.clear();

  EXPECT_FALSE(LoadDataFile(path.c_str()));

  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Error");
  EXPECT_EQ(host.boxes[0].text, GetParam().text);
  EXPECT_EQ(host.boxes[0].style, MB_OK | MB_ICONHAND);
  EXPECT_EQ(host.boxes[0].owner, App.ClientWindow);
  EXPECT_TRUE(LoadState::Take() == before);
}

// The read itself shows nothing: its outcome holds the box a command shows,
// and a line refusal gives a shorter reason for the title.
TEST_P(LoadRefusal, TheReadReturnsTheBoxAndShowsNone) {
  host.boxes.clear();
  const ReaderOutcome outcome = ReaderReadFile(GetParam().file(*this).c_str());
  EXPECT_FALSE(outcome.loaded);
  EXPECT_TRUE(host.boxes.empty());
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->title, "Error");
  EXPECT_EQ(outcome.error->text, GetParam().text);
  EXPECT_EQ(outcome.error->style, MB_OK | MB_ICONHAND);
  if (GetParam().text.rfind("Line ", 0) == 0) {
    const std::string shortened =
        "l" +
        GetParam().text.substr(1, GetParam().text.size() - 1 - std::strlen(". The file was not loaded."));
    EXPECT_EQ(outcome.error->reason, shortened);
  } else {
    EXPECT_EQ(outcome.error->reason, GetParam().text);
  }
}

std::string ManyRows(int rows, bool blankFirstLine) {
  std::string text = blankFirstLine ? "\n" : "";
  for (int r = 0; r < rows; ++r) text += std::to_string(r) + " 1\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadRefusal,
    ::testing::Values(
        RefusalCase{"MissingFile", [](FilesTest& test) { return test.folder + "/missing.txt"; },
                    "Unable to open selected file. The file does not exist."},
        RefusalCase{"EmptyFile", [](FilesTest&) { return FixturePath("empty.txt"); },
                    "Unable to allocate memory to display selected file. The file is empty."},
        RefusalCase{"Directory", [](FilesTest& test) { return test.folder; },
                    "Unable to open selected file. The path names a folder, not a file."},
        RefusalCase{"FolderThatIsAFile",
                    [](FilesTest& test) { return test.File("plain.txt", "1 1\n") + "/data.txt"; },
                    "Unable to open selected file. The file does not exist."},
        RefusalCase{"PathLongerThanTheBuffer",
                    [](FilesTest& test) { return test.folder + "/" + std::string(kPathChars, 'a'); },
                    "Unable to open selected file. The path is longer than 259 characters."},
        RefusalCase{
            "ElevenValues", [](FilesTest&) { return FixturePath("eleven_values_on_line_3.txt"); },
            "Line 3: more than 10 values on one line (x and at most nine series). The file was not loaded."},
        RefusalCase{"Fifo",
                    [](FilesTest& test) {
                      const std::string path = test.folder + "/fifo";
                      mkfifo(path.c_str(), 0600);
                      return path;
                    },
                    "Unable to open selected file. The path names a FIFO, not a regular file."},
        RefusalCase{"Device", [](FilesTest&) { return std::string("/dev/zero"); },
                    "Unable to open selected file. The path names a device, not a regular file."},
        RefusalCase{"KernelPseudoFile", [](FilesTest&) { return std::string("/proc/self/status"); },
                    "Unable to open selected file. The path names a kernel file, not a regular file."},
        RefusalCase{"TokenOf318Characters",
                    [](FilesTest&) { return FixturePath("token_of_318_characters_on_line_2.txt"); },
                    "Line 2: a value longer than 317 characters. The file was not loaded."},
        RefusalCase{
            "CarriedMinusMakesOneTooMany",
            [](FilesTest& test) { return test.File("minus.txt", "1\n5-" + std::string(317, '9') + "\n"); },
            "Line 2: a value longer than 317 characters. The file was not loaded."},
        // A file read on all cores: refused in its first piece, and beyond it.
        RefusalCase{
            "LongFileWithALongLineFirst",
            [](FilesTest& test) {
              return test.File("long.txt", "1 2\n1 2 3 4 5 6 7 8 9 10 11\n" + ManyRows(150000, false));
            },
            "Line 2: more than 10 values on one line (x and at most nine series). The file was not loaded."},
        RefusalCase{
            "LongFileWithALongLineLater",
            [](FilesTest& test) {
              return test.File("long.txt", ManyRows(150000, false) + "1 2 3 4 5 6 7 8 9 10 11\n");
            },
            "Line 150001: more than 10 values on one line (x and at most nine series). The file was not "
            "loaded."},
        RefusalCase{"MoreRowsThanMemoryHolds",
                    [](FilesTest& test) {
                      ReaderSetMemoryLimit(1000000);
                      return test.File("rows.txt", ManyRows(90000, false));
                    },
                    "90000 rows of 2 values need 1.5 MB of memory, and 1.0 MB are available. The file was "
                    "not loaded."}),
    CaseName<RefusalCase>);

// ===========================================================================
// Long files
// ===========================================================================

// A long file: x in random order, some lines short, one value in a few
// forms. The text and the values each row should get, as strtod reads them.
struct LongFile {
  std::string text;
  std::map<double, std::vector<double>> rows;  // by x, NaN for a cell a line did not give
};

LongFile MakeLongFile(int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> order(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) order[r] = r;
  std::shuffle(order.begin(), order.end(), random);
  std::uniform_real_distribution<double> value(-1e4, 1e4);
  LongFile file;
  for (int r : order) {
    const int values = r % 97 == 0 ? 2 : 3;  // a short line now and then, never the last
    char line[128];
    const double y1 = value(random), y2 = value(random);
    if (values == 2)
      std::snprintf(line, sizeof line, "%d.5 %.9g\n", r, y1);
    else
      std::snprintf(line, sizeof line, "%d.5,%.17g\t%.3e\n", r, y1, y2);
    file.text += line;
    std::vector<double> cells;
    char* end = line;
    for (int k = 0; k < values; ++k) {
      while (*end == ' ' || *end == ',' || *end == '\t') ++end;
      cells.push_back(std::strtod(end, &end));
    }
    cells.resize(3, kNaN);
    file.rows[cells[0]] = cells;
  }
  // The last line decides the series: make it one of three values.
  file.text += "-1 1 2\n";
  file.rows[-1.0] = {-1.0, 1.0, 2.0};
  return file;
}

// A file far beyond 4097 rows reads, sorts and keeps every value, and in
// small pieces exactly as in large ones.
TEST_F(FilesTest, ALongFileLoadsWholeAsTheRowsRead) {
  const LongFile file = MakeLongFile(40000, 3);
  const std::string path = File("long.txt", file.text);
  // On all cores, then serially in pieces of both sizes.
  for (const auto& [parallelFrom, piece] :
       {std::pair{kReaderPiece, kReaderPiece}, std::pair{~0ul, kReaderPiece}, std::pair{~0ul, 4096ul}}) {
    ReaderSetParallelFrom(parallelFrom);
    ReaderSetPieceSize(piece);
    ASSERT_TRUE(LoadPathAsOpen(path.c_str())) << piece;
    const ReaderNotices& notices = ReaderLoadNotices();
    EXPECT_EQ(notices.noNumber.count, 0);
    EXPECT_EQ(notices.partlyNumber.count, 0);
    ASSERT_EQ(RowCount, 40001);
    EXPECT_EQ(SeriesCount, 2);
    int r = 0;
    for (const auto& [x, cells] : file.rows) {
      for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(SameValue(DataTable[k][r], cells[k])) << "row " << r << " value " << k;
      ++r;
    }
  }
}

TEST_F(FilesTest, ExactlyTheRowLimitLoads) {
  ASSERT_TRUE(LoadDataFile(File("rows.txt", ManyRows(kMaxRows, false) + "\n\n").c_str()));
  EXPECT_EQ(RowCount, kMaxRows);
  EXPECT_EQ(DataTable[0][kMaxRows - 1], kMaxRows - 1);
  ASSERT_TRUE(LoadDataFile(File("rows.txt", ManyRows(kMaxRows + 1, true)).c_str()));
  EXPECT_EQ(RowCount, kMaxRows + 1);
  EXPECT_EQ(DataTable[0][kMaxRows], kMaxRows);
}

// A refused long file leaves the long data before it as they were.
TEST_F(FilesTest, ARefusedLoadKeepsALongDataSet) {
  ASSERT_TRUE(LoadPathAsOpen(File("rows.txt", ManyRows(20000, false)).c_str()));
  const LoadState before = LoadState::Take();
  ReaderSetMemoryLimit(100000);
  EXPECT_FALSE(LoadPathAsOpen(File("more.txt", ManyRows(30000, false)).c_str()));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(
      host.boxes[0].text,
      "30000 rows of 2 values need 0.5 MB of memory, and 0.1 MB are available. The file was not loaded.");
  ReaderSetParallelFrom(1000);  // the same refusal from the parse on all cores
  EXPECT_FALSE(LoadPathAsOpen(File("more.txt", ManyRows(30000, false)).c_str()));
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, host.boxes[0].text);
  EXPECT_TRUE(LoadState::Take() == before);
}

// ===========================================================================
// Following a growing file
// ===========================================================================

// The data as a fresh load of the file would leave them.
void ExpectSameAsAFreshLoad(const std::string& path) {
  const int rows = RowCount, series = SeriesCount, points = PointCount;
  std::vector<std::vector<double>> cells(kColumns);
  std::vector<int> counts(RowValueCounts.Data(), RowValueCounts.Data() + rows);
  for (int k = 0; k < kColumns; ++k)
    for (int r = 0; r < rows; ++r) cells[k].push_back(DataTable[k][r]);
  ASSERT_TRUE(LoadPathAsOpen(path.c_str()));
  ASSERT_EQ(RowCount, rows);
  EXPECT_EQ(SeriesCount, series);
  EXPECT_EQ(PointCount, points);
  for (int r = 0; r < rows; ++r) {
    ASSERT_EQ(RowValueCounts[r], counts[r]) << r;
    for (int k = 0; k < kColumns; ++k) ASSERT_TRUE(SameValue(DataTable[k][r], cells[k][r])) << r << " " << k;
  }
}

// Lines appended in x order are read alone (the file's image stays that of
// the first read), a last line waits for its line end, and anything else
// (x out of order, older bytes changed) reloads the whole file.
TEST_F(FilesTest, AWatchedFileThatGrowsGetsItsNewLinesAppended) {
  const std::string path = File("live.txt", "1 10\n2 20\n");
  ASSERT_TRUE(LoadPathAsOpen(path.c_str()));
  const unsigned long imageSize = FileImageSize;
  auto append = [&](const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
  };

  append("3 30\n4 40 41\n5 5");  // the last line is not ended yet
  ReloadDataFile(LoadMode::kWatched);
  EXPECT_EQ(FileImageSize, imageSize);
  ASSERT_EQ(RowCount, 4);
  EXPECT_EQ(SeriesCount, 2);
  EXPECT_TRUE(std::isnan(DataTable[2][2]));
  EXPECT_EQ(DataTable[2][3], 41.0);
  EXPECT_EQ(WindowTitle(App.FrameWindow), path);

  append("0 7\n");
  ReloadDataFile(LoadMode::kWatched);
  EXPECT_EQ(FileImageSize, imageSize);
  ASSERT_EQ(RowCount, 5);
  EXPECT_EQ(DataTable[1][4], 50.0);
  EXPECT_EQ(DataTable[2][4], 7.0);
  ExpectSameAsAFreshLoad(path);

  append("4.5 1\n");  // x goes back: the whole file is read and sorted
  ReloadDataFile(LoadMode::kWatched);
  EXPECT_EQ(FileImageSize, ReadWhole(path).size());
  ASSERT_EQ(RowCount, 6);
  EXPECT_EQ(DataTable[0][4], 4.5);

  const std::string text = ReadWhole(path);
  std::ofstream(path, std::ios::binary) << "9" << text.substr(1) << "7 70\n";  // an older byte changed
  ReloadDataFile(LoadMode::kWatched);
  ASSERT_EQ(RowCount, 7);
  EXPECT_EQ(DataTable[0][6], 9.0);
  EXPECT_TRUE(host.boxes.empty());
}

// ===========================================================================
// Normalisation
// ===========================================================================
struct NormaliseCase {
  const char* name;
  std::vector<std::pair<double, double>> input;
  std::vector<std::pair<double, double>> output;
};
void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.name; }

class Normalisation : public FilesTest, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(Normalisation, SortsAndMerges) {
  SetTable(GetParam().input);
  NormaliseRows();
  ASSERT_EQ(RowCount, static_cast<int>(GetParam().output.size()));
  for (int r = 0; r < RowCount; ++r) {
    EXPECT_EQ(DataTable[0][r], GetParam().output[r].first) << "row " << r;
    EXPECT_EQ(DataTable[1][r], GetParam().output[r].second) << "row " << r;
  }
  // A second pass changes nothing.
  const LoadState once = LoadState::Take();
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    EXPECT_FALSE(NormaliseRowsLocked());
  }
  EXPECT_TRUE(LoadState::Take() == once);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Normalisation,
    ::testing::Values(
        NormaliseCase{"Ascending", {{1, 5}, {2, 6}, {3, 7}}, {{1, 5}, {2, 6}, {3, 7}}},
        NormaliseCase{"Descending", {{4, 1}, {3, 2}, {2, 3}, {1, 4}}, {{1, 4}, {2, 3}, {3, 2}, {4, 1}}},
        NormaliseCase{"EqualXMerged", {{1, 10}, {1, 20}, {2, 5}}, {{1, 15}, {2, 5}}},
        NormaliseCase{"ThreeEqualX", {{2, 1}, {2, 2}, {2, 6}, {0, 0}}, {{0, 0}, {2, 3}}},
        NormaliseCase{"EqualXFarApart", {{3, 1}, {1, 2}, {2, 3}, {3, 5}, {1, 4}}, {{1, 3}, {2, 3}, {3, 3}}},
        NormaliseCase{"LastRowsEqual", {{1, 1}, {2, 2}, {2, 4}}, {{1, 1}, {2, 3}}},
        NormaliseCase{"NoRows", {}, {}}, NormaliseCase{"OneRow", {{7, 8}}, {{7, 8}}}),
    CaseName<NormaliseCase>);

// Many duplicates in random order against a map from x to the mean; integer
// values keep every sum exact whatever order the heap sort leaves.
TEST_F(FilesTest, NormalisationMatchesAReferenceOnAFullTable) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> xs(-300, 300), ys(-1000, 1000);
  std::map<double, std::pair<double, int>> groups;
  for (int r = 0; r < kMaxRows; ++r) {
    DataTable[0][r] = xs(random) * 0.5;
    const int y = ys(random);
    for (int c = 1; c <= 3; ++c) DataTable[c][r] = y * c;
    auto& g = groups[DataTable[0][r]];
    g.first += DataTable[1][r];
    ++g.second;
  }
  for (int r = 0; r < kMaxRows; ++r) DataTable[4][r] = r;
  RowCount = kMaxRows;
  SeriesCount = 2;  // column 3 and above stay as they are
  std::vector<double> column3(DataTable[3], DataTable[3] + kMaxRows);

  NormaliseRows();

  ASSERT_EQ(RowCount, static_cast<int>(groups.size()));
  int r = 0;
  for (const auto& [x, g] : groups) {
    EXPECT_EQ(DataTable[0][r], x);
    EXPECT_EQ(DataTable[1][r], g.first / g.second);
    EXPECT_EQ(DataTable[2][r], 2.0 * DataTable[1][r]);  // series 2 moved with series 1
    ++r;
  }
  EXPECT_TRUE(std::equal(column3.begin(), column3.end(), DataTable[3]));
  for (int i = 0; i < kMaxRows; ++i) ASSERT_EQ(DataTable[4][i], i);
}

TEST_F(FilesTest, NaNInXNeitherCrashesNorMerges) {
  SetTable({{3, 1}, {kNaN, 2}, {1, 3}, {kNaN, 4}, {1, 5}, {2, 6}});
  NormaliseRows();
  EXPECT_GE(RowCount, 5);  // the two ones merge, no NaN merges
  EXPECT_LE(RowCount, 6);
  int nans = 0;
  for (int r = 0; r < RowCount; ++r) nans += std::isnan(DataTable[0][r]) ? 1 : 0;
  EXPECT_EQ(nans, 2);
}

// The normalisation as its parts define it: the heap sort, the reorder and
// the merge (sums in row order, a group of one copied).
void ReferenceNormalise(std::vector<std::vector<double>>& columns) {
  const int n = static_cast<int>(columns[0].size());
  std::vector<int> perm(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) perm[r] = r;
  SortByX(static_cast<unsigned>(n), columns[0].data(), perm.data());
  for (std::size_t c = 1; c < columns.size(); ++c) {
    const std::vector<double> before = columns[c];
    for (int r = 0; r < n; ++r) columns[c][r] = before[perm[r]];
  }
  std::vector<std::vector<double>> merged(columns.size());
  for (int start = 0; start < n;) {
    int end = start + 1;
    while (end < n && columns[0][end] == columns[0][start]) ++end;
    merged[0].push_back(columns[0][end - 1]);
    for (std::size_t c = 1; c < columns.size(); ++c) {
      double sum = columns[c][start];
      for (int r = start + 1; r < end; ++r) sum += columns[c][r];
      merged[c].push_back(end - start == 1 ? sum : sum / (end - start));
    }
    start = end;
  }
  columns = merged;
}

// Inputs the shortcuts of the sort take (rows in order, distinct x in any
// order) and those they leave to the heap sort (equal x, a NaN, -0 and +0),
// with values whose sums depend on the order: the same bits as the heap
// sort, the reorder and the merge give.
TEST_F(FilesTest, NormalisationGivesTheHeapSortsResult) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> spread(-1000.0, 1000.0);
  std::uniform_int_distribution<int> few(0, 40);
  auto make = [&](int kind, int r) {
    switch (kind) {
      case 0:
        return spread(random);  // distinct, random order
      case 1:
        return r * 0.25 - 300.0;  // strictly increasing
      case 2:
        return 500.0 - r * 1e-3;  // decreasing
      case 3:
        return few(random) * 0.1;  // many equal
      case 4:
        return r == 7 ? kNaN : spread(random);
      case 5:
        return r == 3 ? -0.0 : r == 9 ? 0.0 : spread(random);
      default:
        return r == kMaxRows / 2 ? 0.5 : r * 1e-3 + std::ldexp(1.0, -40) * (r % 3);  // one tie
    }
  };
  for (int kind = 0; kind <= 6; ++kind) {
    for (const int n : {kMaxRows, 2, 17}) {
      std::vector<std::vector<double>> columns(4);
      for (int r = 0; r < n; ++r) {
        columns[0].push_back(make(kind, r));
        for (int c = 1; c < 4; ++c) columns[c].push_back(spread(random) / 3.0);
      }
      for (int c = 0; c < 4; ++c) std::copy(columns[c].begin(), columns[c].end(), DataTable[c]);
      RowCount = n;
      SeriesCount = 3;
      ReferenceNormalise(columns);

      NormaliseRows();

      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", " << n << " rows");
      ASSERT_EQ(RowCount, static_cast<int>(columns[0].size()));
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(std::memcmp(DataTable[c], columns[c].data(), sizeof(double) * columns[c].size()), 0)
            << "column " << c;
    }
  }
}

TEST_F(FilesTest, ReadSingleColGivesOneSeriesWhateverTheFileHeld) {
  ReadSingleCol = 1;
  for (const char* text : {"1 2 3\n4 5 6\n", "1\n2\n", "\n\n"}) {
    ASSERT_TRUE(LoadDataFile(File("data.txt", text).c_str()));
    NormaliseRows();
    EXPECT_EQ(SeriesCount, 1) << text;
  }
}

// ---------------------------------------------------------------------------
// The sort and merge of a load read on the worker
// ---------------------------------------------------------------------------

enum class XOrder { kRandom, kShuffledDistinct, kIncreasing };

// A data file of `rows` rows of one to six values, the last row of
// `lastValues`. Random x come from `xs` values (many duplicates when few),
// some of them "nan", as are some series values; shuffled distinct x are a
// permutation of the rows.
std::string LoadText(XOrder order, int rows, int xs, int lastValues, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> x(0, std::max(xs, 1) - 1), y(-99999, 99999), values(1, 6), odds(0, 99);
  std::vector<int> permutation(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) permutation[r] = r;
  std::shuffle(permutation.begin(), permutation.end(), random);
  std::string text;
  for (int r = 0; r < rows; ++r) {
    const int n = r + 1 == rows ? lastValues : values(random);
    for (int k = 0; k < n; ++k) {
      char token[32];
      if (k == 0 && order != XOrder::kRandom)
        std::snprintf(token, sizeof token, "%d", order == XOrder::kIncreasing ? r : permutation[r]);
      else if (odds(random) < 3)
        std::snprintf(token, sizeof token, "nan");
      else
        std::snprintf(token, sizeof token, "%.3f", k == 0 ? x(random) * 0.25 : y(random) / 7.0);
      text += token;
      text += k + 1 < n ? ' ' : '\n';
    }
  }
  return text;
}

struct WorkerSortCase {
  const char* name;
  XOrder order;
  int rows;
  int xs;  // distinct x values, for random x
  int lastValues;
  unsigned long long parallelFrom;
  int readSingleCol;
};
void PrintTo(const WorkerSortCase& c, std::ostream* os) { *os << c.name; }

class WorkerSort : public FilesTest, public ::testing::WithParamInterface<WorkerSortCase> {};

// The load read on the worker sorts and merges before its commit; the table
// (cells behind the rows included), the counts and the answer "changed" are
// bit for bit those of the sort and merge after the commit, on the same read.
TEST_P(WorkerSort, GivesTheTableOfTheSortAfterTheCommit) {
  const WorkerSortCase& c = GetParam();
  const std::string path = File("data.txt", LoadText(c.order, c.rows, c.xs, c.lastValues, 5));
  // A full file read before leaves values in every cell of a scratch that
  // a serial read reuses: the cells that a row does not give must not show.
  std::string full;
  for (int r = 0; r < kMaxRows; ++r) full += "7 7 7 7 7 7\n";
  const std::string fullPath = File("full.txt", full);
  ReaderSetParallelFrom(c.parallelFrom);
  ReadSingleCol = c.readSingleCol;
  auto prepare = [&] {
    ASSERT_TRUE(ReaderReadFile(fullPath.c_str()).loaded);
    std::lock_guard<std::mutex> guard(SharedDataLock);
    DataTable.Clear();
    DataTable.Fill(12345.0);
    RowValueCounts.Clear();
    RowCount = PointCount = kDefaultRows;
    SeriesCount = 1;
  };
  auto load = [&](bool onWorker, bool& changed) {
    prepare();
    EXPECT_TRUE(ReaderReadFile(path.c_str()).loaded);
    if (onWorker) {
      std::thread worker([] { EXPECT_TRUE(ReaderNormaliseScratch(SortProgress{}).loaded); });
      worker.join();
    }
    std::lock_guard<std::mutex> guard(SharedDataLock);
    changed = CommitLoadLocked(true);
    return LoadState::Take();
  };
  bool changedAfter = false, changedBefore = true;
  const LoadState after = load(false, changedAfter);
  const LoadState before = load(true, changedBefore);
  EXPECT_EQ(changedBefore, changedAfter);
  EXPECT_EQ(changedAfter, c.order != XOrder::kIncreasing || c.readSingleCol == 1);
  EXPECT_EQ(before.rows, after.rows);
  EXPECT_EQ(before.series, after.series);
  EXPECT_EQ(before.points, after.points);
  EXPECT_TRUE(before.valueCounts == after.valueCounts);
  EXPECT_TRUE(before.table == after.table);

  // Open through the worker gives that table as well.
  prepare();
  ASSERT_TRUE(LoadPathAsOpen(path.c_str()));
  EXPECT_EQ(RowCount, after.rows);
  EXPECT_EQ(SeriesCount, after.series);
  EXPECT_TRUE(LoadState::Take().table == after.table);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WorkerSort,
    ::testing::Values(
        // 150,000 rows are over 2 MB: read in parallel from the default size on.
        WorkerSortCase{"ManyEqualX", XOrder::kRandom, 150000, 3000, 4, kReaderPiece, 0},
        WorkerSortCase{"FewerSeriesOnTheLastRow", XOrder::kRandom, 150000, 40000, 2, kReaderPiece, 0},
        WorkerSortCase{"DistinctX", XOrder::kShuffledDistinct, 150000, 0, 3, kReaderPiece, 0},
        WorkerSortCase{"SortedX", XOrder::kIncreasing, 150000, 0, 3, kReaderPiece, 0},
        WorkerSortCase{"ReadSingleCol", XOrder::kRandom, 150000, 3000, 4, kReaderPiece, 1},
        WorkerSortCase{"ShortTable", XOrder::kRandom, kMaxRows, 500, 5, 1000, 0},
        // A file that shrank below the parallel size once the worker started
        // is read serially, into scratch used before.
        WorkerSortCase{"ShortTableReadSerially", XOrder::kRandom, kMaxRows, 500, 5, kReaderPiece, 0},
        WorkerSortCase{"ShortSortedTableReadSingleCol", XOrder::kIncreasing, 3000, 0, 3, 1000, 1}),
    CaseName<WorkerSortCase>);

// Cancelled inside the heap sort, the scratch is not committed: the data are
// as they were.
TEST_F(FilesTest, ASortCancelledOnTheWorkerCommitsNothing) {
  const std::string path = File("data.txt", LoadText(XOrder::kRandom, 150000, 3000, 3, 9));
  ASSERT_TRUE(ReaderReadsInParallel(path.c_str()));
  const LoadState before = LoadState::Take();
  ASSERT_TRUE(ReaderReadFile(path.c_str()).loaded);
  std::atomic<bool> cancel{false};
  std::vector<unsigned long long> reports;
  SortProgress progress;
  progress.cancel = &cancel;
  progress.report = [&](unsigned long long done, unsigned long long total) {
    reports.push_back(done * 100 / total);
    if (reports.back() >= 20) cancel.store(true);  // well into the heap sort
  };
  ReaderOutcome normalised;
  normalised.loaded = true;
  std::thread worker([&] { normalised = ReaderNormaliseScratch(progress); });
  worker.join();
  EXPECT_FALSE(normalised.loaded);
  EXPECT_FALSE(normalised.error);
  ASSERT_FALSE(reports.empty());
  EXPECT_GE(reports.back(), 20u);
  EXPECT_LT(reports.back(), 80u);  // stopped in the sort, before the reorder
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    EXPECT_FALSE(CommitLoadLocked(true));
  }
  EXPECT_TRUE(LoadState::Take() == before);
}

// Open's worker reports its sort as a second phase; Esc then leaves the
// data as they were.
TEST_F(FilesTest, EscDuringTheSortOfABackgroundLoadLeavesTheData) {
  const std::string path = File("data.txt", LoadText(XOrder::kRandom, 150000, 3000, 3, 13));
  client_.queue = App.RenderQueue.load();  // the worker's messages come to this thread
  SetLoadWait(-1);
  const LoadState before = LoadState::Take();
  EXPECT_FALSE(LoadPathAsOpen(path.c_str()));
  ASSERT_TRUE(BackgroundLoadRunning());
  QMSG msg{};
  bool sorting = false;
  while (!sorting && WinGetMsg(0, &msg, nullptr, 0, 0))
    sorting = msg.msg == UM_LOADPROGRESS && SHORT2FROMMP(msg.mp1) == 1;
  EXPECT_TRUE(sorting);
  CancelBackgroundLoad();
  EXPECT_FALSE(BackgroundLoadRunning());
  client_.queue = nullptr;
  EXPECT_TRUE(LoadState::Take() == before);
}

// ===========================================================================
// The Open command
// ===========================================================================
TEST_F(FilesTest, OpenLoadsNormalisesRemembersAndRedraws) {
  const std::string path = FixturePath("unsorted_with_equal_x.txt");
  host.choices = {path};
  Transformed = 1;

  OpenDataFile();

  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].title, "Tessary - Open Data File");
  EXPECT_EQ(host.requests[0].proposed, "*");
  EXPECT_EQ(host.requests[0].fl, FDS_CENTER | FDS_OPEN_DIALOG);
  EXPECT_EQ(host.requests[0].owner, App.ClientWindow);
  EXPECT_TRUE(host.boxes.empty());
  ExpectRows({{1, 3}, {2, 3}, {3, 3}});
  EXPECT_EQ(PointCount, 5);  // the rows read, before the merge
  EXPECT_EQ(Transformed, 0);
  EXPECT_EQ(WindowTitle(App.FrameWindow), path);
  EXPECT_STREQ(LastLoadedPath, path.c_str());
  char name[CCHMAXPATH] = {};
  WinQueryAtomName(App.AtomTable, LastPathAtom, name, sizeof name);
  EXPECT_EQ(name, path);
  EXPECT_EQ(TakeRedraws(), 1);
}

TEST_F(FilesTest, OpenProposesTheLastFolderAndReplacesTheAtom) {
  const std::string first = File("first.txt", "1 2\n");
  fs::create_directory(folder + "/other");
  const std::string second = File("other/second.txt", "5 6\n");
  host.choices = {first, second, std::nullopt};

  OpenDataFile();
  const ATOM firstAtom = LastPathAtom;
  OpenDataFile();
  OpenDataFile();

  ASSERT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(host.requests[1].proposed, folder + "/*");
  EXPECT_EQ(host.requests[2].proposed, folder + "/other/*");
  EXPECT_NE(LastPathAtom, firstAtom);
  EXPECT_EQ(WinQueryAtomLength(App.AtomTable, firstAtom), 0u);  // deleted
  EXPECT_EQ(WinQueryAtomLength(App.AtomTable, LastPathAtom), second.size());
  ExpectRows({{5, 6}});
}

TEST_F(FilesTest, FailedOpenRemembersThePathButKeepsDataTitleAndTransformState) {
  fs::create_directory(folder + "/gone");
  const std::string missing = folder + "/gone/run1.dat";
  Transformed = 1;
  PointCount = 4096;
  host.choices = {missing, std::nullopt};
  const LoadState before = LoadState::Take();

  OpenDataFile();

  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Unable to open selected file. The file does not exist.");
  EXPECT_TRUE(LoadState::Take() == before);
  EXPECT_EQ(TakeRedraws(), 1);
  OpenDataFile();
  EXPECT_EQ(host.requests[1].proposed, folder + "/gone/*");
}

TEST_F(FilesTest, CancelChangesNothingOnNormalisedData) {
  ASSERT_TRUE(LoadDataFile(FixturePath("unsorted_with_equal_x.txt").c_str()));
  NormaliseRows();
  Transformed = 1;
  PointCount = 77;
  const LoadState before = LoadState::Take();
  host.choices = {std::nullopt};

  OpenDataFile();

  EXPECT_TRUE(LoadState::Take() == before);
  EXPECT_EQ(LastPathAtom, 0u);
  EXPECT_EQ(TakeRedraws(), 0);
}

TEST_F(FilesTest, CancelNormalisesWhatAToolLeftAndRedraws) {
  SetTable({{3, 30}, {1, 10}, {2, 20}, {2, 40}});
  ReadSingleCol = 1;
  host.choices = {std::nullopt};

  OpenDataFile();

  ExpectRows({{1, 10}, {2, 30}, {3, 30}});
  EXPECT_EQ(TakeRedraws(), 1);
  EXPECT_EQ(WindowTitle(App.FrameWindow), "Tessary");
}

struct ProposalCase {
  const char* name;
  std::string remembered;
  std::string proposed;
};
void PrintTo(const ProposalCase& c, std::ostream* os) { *os << c.name; }

class OpenProposal : public FilesTest, public ::testing::WithParamInterface<ProposalCase> {};

TEST_P(OpenProposal, CutsAfterTheLastSlash) {
  RememberOpenPath(GetParam().remembered.c_str());
  char name[CCHMAXPATH] = {};
  InitialOpenName(name);
  EXPECT_EQ(std::string(name), GetParam().proposed);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenProposal,
                         ::testing::Values(ProposalCase{"Folder", "/data/run1.dat", "/data/*"},
                                           ProposalCase{"Root", "/run1.dat", "/*"},
                                           ProposalCase{"NoSlash", "run1.dat", "run1.dat*"},
                                           ProposalCase{"FullLengthNoSlash", std::string(259, 'a'), "*"}),
                         CaseName<ProposalCase>);

// How the file dialog reads the commands' proposals: a bare "*" lists a
// folder, the Open dialog's other wildcards filter, and a name is a name
// whatever characters it holds.
struct ReadingCase {
  const char* name;
  ULONG fl;
  const char* proposed;
  std::string folder, pattern, file;
};
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class DialogReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(DialogReading, ListsFiltersOrProposesTheName) {
  const ReadingCase& c = GetParam();
  FILEDLG dlg{};
  dlg.fl = c.fl;
  std::snprintf(dlg.szFullFile, sizeof dlg.szFullFile, "%s", c.proposed);
  const FileProposal read = ReadFileProposal(dlg);
  EXPECT_EQ(read.folder, c.folder);
  EXPECT_EQ(read.pattern, c.pattern);
  EXPECT_EQ(read.name, c.file);
}

constexpr ULONG kOpen = FDS_CENTER | FDS_OPEN_DIALOG;
constexpr ULONG kSave = FDS_CENTER | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
INSTANTIATE_TEST_SUITE_P(
    Files, DialogReading,
    ::testing::Values(ReadingCase{"OpenFirst", kOpen, "*", "", "", ""},
                      ReadingCase{"OpenFolder", kOpen, "/data/*", "/data/", "", ""},
                      ReadingCase{"OpenWildcardFolder", kOpen, "/d/a*b?/*", "/d/a*b?/", "", ""},
                      ReadingCase{"OpenNameWithoutSlash", kOpen, "run1.dat*", "", "run1.dat*", ""},
                      ReadingCase{"SaveNothingLoaded", kSave, "", "", "", ""},
                      ReadingCase{"SavePlain", kSave, "/data/run1.dat", "/data/", "", "run1.dat"},
                      ReadingCase{"SaveWildcards", kSave, "/data/w*v?.txt", "/data/", "", "w*v?.txt"},
                      ReadingCase{"SaveEndingInStar", kSave, "/d/a*b/run*", "/d/a*b/", "", "run*"},
                      ReadingCase{"SaveAtTheRoot", kSave, "/?", "/", "", "?"},
                      ReadingCase{"SaveBareStar", kSave, "/data/*", "/data/", "", ""}),
    CaseName<ReadingCase>);

// A render thread copying the table under the lock never sees a loaded
// table before its normalisation.
TEST_F(FilesTest, TheRenderThreadOnlySeesNormalisedTables) {
  const std::string a = FixturePath("unsorted_with_equal_x.txt");
  const std::string b = File("b.txt", ManyRows(300, false) + "5 1\n3 3\n-1 0\n");
  std::atomic<bool> stop{false};
  std::atomic<int> unsorted{0};
  std::thread render([&] {
    while (!stop.load()) {
      {
        std::lock_guard<std::mutex> guard(SharedDataLock);
        const double* x = DataTable.Column(0);
        for (int r = 1; r < RowCount; ++r)
          if (!(x[r - 1] < x[r])) {
            unsorted.fetch_add(1);
            break;
          }
      }
      std::this_thread::yield();  // a lock taken again at once starves the loads under the sanitizers
    }
  });
  for (int i = 0; i < 60; ++i) {
    host.choices = {i % 2 == 0 ? a : b};
    OpenDataFile();
  }
  stop = true;
  render.join();
  EXPECT_EQ(unsorted.load(), 0);
  EXPECT_TRUE(host.boxes.empty());
}

// ===========================================================================
// The Save command
// ===========================================================================
TEST_F(FilesTest, SaveDialogProposesTheLastLoadedPath) {
  const std::string loaded = FixturePath("three_three_two_values.txt");
  const std::string elsewhere = folder + "/elsewhere.txt";
  host.choices = {std::nullopt, elsewhere, std::nullopt};

  SaveDataFile();  // before any load, and cancelled
  ASSERT_TRUE(LoadDataFile(loaded.c_str()));
  SaveDataFile();
  SaveDataFile();

  ASSERT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(host.requests[0].title, "Tessary - Save Modified Data");
  EXPECT_EQ(host.requests[0].fl, FDS_CENTER | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB);
  EXPECT_EQ(host.requests[0].owner, App.FrameWindow);
  EXPECT_EQ(host.requests[0].proposed, "");
  EXPECT_EQ(host.requests[1].proposed, loaded);
  EXPECT_EQ(host.requests[2].proposed, loaded);  // saving changes neither memory
  EXPECT_EQ(WindowTitle(App.FrameWindow), elsewhere);
  EXPECT_STREQ(LastLoadedPath, loaded.c_str());
}

TEST_F(FilesTest, SaveWritesTheStartUpData) {
  const std::string path = folder + "/sine.txt";
  host.choices = {path};
  SaveDataFile();

  EXPECT_TRUE(host.boxes.empty());
  std::istringstream text(ReadWhole(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2048u);
  EXPECT_EQ(lines.front(), "-6.283185 0.000000 ");
  EXPECT_EQ(lines.back(), "6.283185 -0.000000 ");
  EXPECT_EQ(lines[256], "-4.711622 1.000000 ");
  for (const std::string& line : lines) ASSERT_EQ(std::count(line.begin(), line.end(), ' '), 2) << line;
  EXPECT_EQ(WindowTitle(App.FrameWindow), path);
}

TEST_F(FilesTest, SaveWritesEachRowAsItWasRead) {
  ReadSingleCol = 1;
  host.choices = {FixturePath("three_three_two_values.txt"), folder + "/out.txt"};
  OpenDataFile();
  ASSERT_EQ(SeriesCount, 1);
  SaveDataFile();
  EXPECT_EQ(ReadWhole(folder + "/out.txt"),
            "1.000000 10.000000 100.000000 \n2.000000 20.000000 200.000000 \n3.000000 30.000000 \n");
}

TEST_F(FilesTest, SaveLeavesOutRowsWithoutValuesAndWritesNothingForNoRows) {
  RowCount = 3;
  RowValueCounts[1] = 0;
  host.choices = {folder + "/gaps.txt", folder + "/none.txt"};
  SaveDataFile();
  RowCount = 0;
  SaveDataFile();
  EXPECT_EQ(ReadWhole(folder + "/gaps.txt"), "-6.283185 0.000000 \n-6.270907 0.012278 \n");
  EXPECT_TRUE(fs::exists(folder + "/none.txt"));
  EXPECT_EQ(fs::file_size(folder + "/none.txt"), 0u);
}

TEST_F(FilesTest, OverwriteIsAskedOnceAndNoKeepsTheFile) {
  const std::string path = File("old.txt", "old contents\r\n\x1a");
  host.choices = {path, path};
  host.answers = {MBID_NO, MBID_YES};

  SaveDataFile();
  EXPECT_EQ(ReadWhole(path), "old contents\r\n\x1a");
  EXPECT_EQ(WindowTitle(App.FrameWindow), "Tessary");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "This file already exists! Overwrite?");
  EXPECT_EQ(host.boxes[0].title, "Warning: File Exists!");
  EXPECT_EQ(host.boxes[0].style, MB_YESNO | MB_ICONHAND);
  EXPECT_EQ(host.boxes[0].owner, App.FrameWindow);

  SaveDataFile();
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(ReadWhole(path).substr(0, 20), "-6.283185 0.000000 \n");
  EXPECT_EQ(WindowTitle(App.FrameWindow), path);
  EXPECT_TRUE(OtherNames(folder, "old.txt").empty());
}

TEST_F(FilesTest, AnUnreadableFileIsStillAskedAbout) {
  const std::string path = File("locked.txt", "secret");
  chmod(path.c_str(), 0);
  host.choices = {path};
  SaveDataFile();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Warning: File Exists!");
  EXPECT_EQ(fs::file_size(path), 6u);
}

TEST_F(FilesTest, ReplacedFilesKeepTheirPermissionBitsAndNewOnesFollowTheMask) {
  const std::string old = File("old.txt", "1 2\n");
  chmod(old.c_str(), 0640);
  const mode_t mask = umask(022);
  host.choices = {old, folder + "/new.txt"};
  host.answers = {MBID_YES};
  SaveDataFile();
  SaveDataFile();
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_EQ(stat((folder + "/new.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A link to a file that does not exist yet: the link is there, so the
// question comes; Yes creates that file and the link stays, as writing
// through the link would.
TEST_F(FilesTest, SaveThroughADanglingLinkCreatesItsTarget) {
  fs::create_directory(folder + "/data");
  ASSERT_EQ(symlink("data/new.txt", (folder + "/link.txt").c_str()), 0);
  host.choices = {folder + "/link.txt"};
  host.answers = {MBID_YES};
  SaveDataFile();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Warning: File Exists!");
  EXPECT_TRUE(fs::is_symlink(folder + "/link.txt"));
  EXPECT_EQ(ReadWhole(folder + "/data/new.txt").substr(0, 20), "-6.283185 0.000000 \n");
}

TEST_F(FilesTest, SaveThroughASymbolicLinkReplacesItsTarget) {
  const std::string target = File("target.txt", "1 2\n");
  const std::string link = folder + "/link.txt";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  host.choices = {link};
  host.answers = {MBID_YES};
  SaveDataFile();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWhole(target).substr(0, 20), "-6.283185 0.000000 \n");
}

// Runs check() as an unprivileged user: in a child process as nobody when
// the test runs as root, directly otherwise.
void AsUnprivilegedUser(const std::function<bool()>& check) {
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
        std::_Exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Saves over `name` in `dir` as an unprivileged user, answering Yes: the
// save is refused with the system's reason, the title stays, and neither the
// old file nor a temporary file is changed or left behind.
void ExpectSaveRefused(FilesTest& test, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  test.host.choices = {path};
  test.host.answers = {MBID_YES};
  const std::string expected =
      "Unable to save the data to " + path + ": Permission denied. No file was changed.";
  AsUnprivilegedUser([&] {
    SaveDataFile();
    const auto& boxes = test.host.boxes;
    const bool ok = boxes.size() == 2 && boxes[1].text == expected && boxes[1].title == "Error" &&
                    boxes[1].owner == App.FrameWindow && WindowTitle(App.FrameWindow) == "Tessary";
    if (!ok) std::fprintf(stderr, "boxes %zu: %s\n", boxes.size(), boxes.back().text.c_str());
    return ok;
  });
  EXPECT_EQ(ReadWhole(path), "old\n");
  EXPECT_TRUE(test.OtherNames(dir, name).empty());
}

// The old file survives a save that cannot create its temporary file.
TEST_F(FilesTest, AReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
  const std::string dir = folder + "/readonly";
  fs::create_directory(dir);
  File("readonly/data.txt", "old\n");
  chmod(folder.c_str(), 0755);
  chmod(dir.c_str(), 0555);
  ExpectSaveRefused(*this, dir, "data.txt");
}

// A write-protected file is not replaced, although its folder would allow it.
TEST_F(FilesTest, AWriteProtectedFileIsNotReplaced) {
  chmod(File("protected.txt", "old\n").c_str(), 0444);
  chmod(folder.c_str(), 0777);
  ExpectSaveRefused(*this, folder, "protected.txt");
}

// Somebody else's set-user-id file that the user may write, in a folder the
// user may write: the replacement is the user's own file and loses the
// set-id bit. Needs a second user, so only as root.
TEST_F(FilesTest, AFileThatChangesOwnerLosesItsSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to run as root to act as another user";
  const std::string path = File("shared.txt", "old\n");
  chmod(path.c_str(), 04666);
  chmod(folder.c_str(), 0777);
  host.choices = {path};
  host.answers = {MBID_YES};
  AsUnprivilegedUser([&] {
    SaveDataFile();
    return host.boxes.size() == 1;
  });
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(ReadWhole(path).substr(0, 20), "-6.283185 0.000000 \n");
}

// A disk that fills during the write, by a file size limit: the old file
// stays whole and the temporary file is gone.
TEST_F(FilesTest, AFullDiskKeepsTheOldFileAndSaysWhy) {
  const std::string path = File("data.txt", "old\n");
  host.choices = {path};
  host.answers = {MBID_YES};
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 4096;
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  SaveDataFile();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);

  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text,
            "Unable to save the data to " + path + ": File too large. No file was changed.");
  EXPECT_EQ(ReadWhole(path), "old\n");
  EXPECT_TRUE(OtherNames(folder, "data.txt").empty());
  EXPECT_EQ(WindowTitle(App.FrameWindow), "Tessary");
}

TEST_F(FilesTest, ADeviceThatIsFullIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  host.choices = {"/dev/full"};
  host.answers = {MBID_YES};
  SaveDataFile();
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text,
            "Unable to save the data to /dev/full: No space left on device. No file was changed.");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(FilesTest, WriteThenReadGivesTheTableToSixDecimals) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> values(-1e6, 1e6);
  std::uniform_int_distribution<int> counts(0, kColumns);
  RowCount = 500;
  SeriesCount = 0;  // rows are written with their own counts, none with more for the series shown
  for (int r = 0; r < RowCount; ++r) {
    RowValueCounts[r] = counts(random);
    for (int k = 0; k < kColumns; ++k) DataTable[k][r] = values(random);
  }
  DataTable[1][0] = -1e-9;  // rounds to -0.000000
  RowValueCounts[0] = 2;
  Rows expected;
  for (int r = 0; r < RowCount; ++r) {
    if (RowValueCounts[r] == 0) continue;
    expected.emplace_back();
    for (int k = 0; k < RowValueCounts[r]; ++k) {
      char text[64];
      std::snprintf(text, sizeof text, "%f", DataTable[k][r]);
      expected.back().push_back(std::strtod(text, nullptr));
    }
  }
  const std::string path = folder + "/round.txt";
  host.choices = {path};
  SaveDataFile();
  ASSERT_TRUE(LoadDataFile(path.c_str()));
  ExpectRows(expected);
}

// A row whose line gave fewer values than the series shown is written
// with "nan" for the cells it lacks, so that the saved file opens to the
// same picture, sorted rows and their positional value counts included.
TEST_F(FilesTest, ShortRowsSaveAsMissingCellsAndOpenToTheSamePicture) {
  ASSERT_TRUE(LoadDataFile(File("short.txt", "2 5 6\n1 3\n3 7 8\n").c_str()));
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    CommitLoadLocked(false);
  }
  const std::string path = folder + "/saved.txt";
  host.choices = {path};
  SaveDataFile();
  EXPECT_EQ(ReadWhole(path),
            "1.000000 3.000000 nan \n2.000000 5.000000 6.000000 \n3.000000 7.000000 8.000000 \n");
  ASSERT_TRUE(LoadDataFile(path.c_str()));
  EXPECT_EQ(SeriesCount, 2);
  ExpectRows({{1, 3, kNaN}, {2, 5, 6}, {3, 7, 8}});
}

// Rows with equal x merge into the mean of the values present.
TEST_F(FilesTest, AMergeAveragesTheValuesPresent) {
  ASSERT_TRUE(LoadPathAsOpen(File("merge.txt", "1 2 4\n1 6\n1 4 nan\n2 1 1\n").c_str()));
  ASSERT_EQ(RowCount, 2);
  EXPECT_EQ(DataTable[1][0], 4.0);
  EXPECT_EQ(DataTable[2][0], 4.0);
}

// A long table is written in pieces on several threads, byte for byte as
// one "%f " after another would write it.
TEST_F(FilesTest, ALongTableSavesAsPrintfWouldWriteIt) {
  const int rows = 40000;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1e7, 1e7);
  std::string expected;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    DataTable.Reserve(rows);
    RowValueCounts.Reserve(rows);
    RowCount = rows;
    SeriesCount = 2;
    for (int r = 0; r < rows; ++r) {
      RowValueCounts[r] = r % 1000 == 0 ? 0 : 3;
      for (int k = 0; k < 3; ++k) DataTable[k][r] = k == 0 ? r : value(random);
      if (RowValueCounts[r] == 0) continue;
      char text[128];
      std::snprintf(text, sizeof text, "%f %f %f \n", DataTable[0][r], DataTable[1][r], DataTable[2][r]);
      expected += text;
    }
  }
  const std::string path = folder + "/long.txt";
  ASSERT_EQ(WriterSaveTable(path.c_str()), 0);
  EXPECT_TRUE(ReadWhole(path) == expected);
}

// Every value the writer can write opens again: the extremes, the signed
// zeros, NaN and the infinities. A subnormal is 0.000000 in the saved text,
// so the values read back are those of the text, and saving them again
// gives the same file.
TEST_F(FilesTest, EverySavedFileOpensAgainAndSavesTheSame) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  const Rows rows = {{kMax, -kMax, 1e35, -1e34, 0.0, -0.0, kNaN, kInf, -kInf, kTiny}, {-kTiny, -kNaN, 1e34}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    RowValueCounts[r] = static_cast<int>(rows[r].size());
    for (std::size_t k = 0; k < rows[r].size(); ++k) DataTable[k][r] = rows[r][k];
  }
  RowCount = static_cast<int>(rows.size());
  const std::string first = folder + "/first.txt", second = folder + "/second.txt";
  host.choices = {first};
  SaveDataFile();
  ASSERT_TRUE(host.boxes.empty());

  // The values of the saved text, token by token.
  Rows expected;
  std::size_t longest = 0;
  std::istringstream lines(ReadWhole(first));
  for (std::string line; std::getline(lines, line);) {
    expected.emplace_back();
    std::istringstream tokens(line);
    for (std::string token; tokens >> token;) {
      expected.back().push_back(std::strtod(token.c_str(), nullptr));
      longest = std::max(longest, token.size());
    }
  }
  EXPECT_EQ(longest, 317u);
  EXPECT_EQ(expected[0][9], 0.0);
  EXPECT_TRUE(std::signbit(expected[1][0]));

  ASSERT_TRUE(LoadDataFile(first.c_str()));
  EXPECT_TRUE(host.boxes.empty());
  ExpectRows(expected);
  host.choices = {second};
  SaveDataFile();
  EXPECT_EQ(ReadWhole(second), ReadWhole(first));
}

// ===========================================================================
// Fuzzer: random files through the reader, held against a plain reading
// ===========================================================================

// The format read the simplest way: the text-mode translation first, then
// the scan with its two switches character by character, then atof.
std::optional<Rows> ReferenceRead(const std::string& bytes) {
  std::string text;
  std::size_t end = bytes.size();
  if (end > 0 && bytes[end - 1] == '\x1a') --end;
  for (std::size_t i = 0; i < end; ++i)
    if (!(bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n')) text += bytes[i];

  std::size_t pos = 0;
  bool eof = false;
  auto get = [&]() -> int {
    if (pos == text.size()) {
      eof = true;
      return 255;
    }
    return static_cast<unsigned char>(text[pos++]);
  };
  auto separator = [](int c) {
    return c == 12 || c == 10 || c == 255 || c == ' ' || c == ',' || c == 9 || c == '*' || c == '"' ||
           c == '\'' || c == '-';
  };
  Rows rows;
  while (!eof) {
    std::vector<std::string> tokens;
    bool minus = false, afterE = false;
    for (;;) {
      int c = get();
      if (!separator(c)) {
        std::string token = minus ? "-" : "";
        token += static_cast<char>(c);
        for (;;) {
          const int d = get();
          const bool ends = separator(d) && !(d == '-' && afterE);
          afterE = d == 'E' || d == 'e';
          if (ends) {
            c = d;
            break;
          }
          token += static_cast<char>(d);
        }
        tokens.push_back(token);
      }
      if (c == '-') {
        minus = true;
      } else {
        minus = false;
        afterE = false;
      }
      if (c == '\n' || c == '\f' || eof) break;
    }
    if (tokens.size() > 10) return std::nullopt;
    for (const auto& token : tokens)
      if (token.size() > static_cast<std::size_t>(kMaxTokenLength)) return std::nullopt;
    if (tokens.empty()) continue;
    if (rows.size() == kMaxRows) return std::nullopt;
    rows.emplace_back();
    for (const auto& token : tokens) rows.back().push_back(std::atof(token.c_str()));
  }
  return rows;
}

std::string RandomBytes(std::mt19937& random) {
  static const std::string alphabet = std::string("0123456789.eE-+ ,\t*\"'\n\r\f\x1a\xff\v;nafiINAF") + '\0';
  std::uniform_int_distribution<std::size_t> length(0, 160), pick(0, alphabet.size() - 1);
  std::string bytes(length(random), ' ');
  for (char& c : bytes) c = alphabet[pick(random)];
  return bytes;
}

// Lines near the limits: up to 12 numbers, some of them about as long as a
// token may be.
std::string RandomLines(std::mt19937& random) {
  std::uniform_int_distribution<int> lines(0, 8), values(0, 12), digits(1, 20), digit(0, 9), kind(0, 3);
  std::uniform_int_distribution<int> longDigits(kMaxTokenLength - 6, kMaxTokenLength + 2);
  std::string bytes;
  for (int l = lines(random); l > 0; --l) {
    for (int v = values(random); v > 0; --v) {
      if (kind(random) == 0) bytes += '-';
      for (int d = kind(random) == 0 ? longDigits(random) : digits(random); d > 0; --d)
        bytes += static_cast<char>('0' + digit(random));
      bytes += kind(random) == 0 ? "e-7," : " ";
    }
    bytes += kind(random) == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

TEST_F(FilesTest, FuzzedFilesLoadFullyOrChangeNothing) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<unsigned long> pieces(2, 9);
  const std::string path = folder + "/fuzz.txt";
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = i % 3 == 2 ? RandomLines(random) : RandomBytes(random);
    WriteWhole(path, bytes);
    ReaderSetPieceSize(i % 2 == 0 ? kReaderPiece : pieces(random));
    const std::optional<Rows> reference = ReferenceRead(bytes);
    const LoadState before = LoadState::Take();
    host.boxes.clear();

    const bool loaded = LoadDataFile(path.c_str());

    SCOPED_TRACE(::testing::PrintToString(bytes));
    if (!bytes.empty() && reference) {
      ASSERT_TRUE(loaded);
      ExpectRows(*reference);
      if (::testing::Test::HasFailure()) return;
      NormaliseRows();
    } else {
      ASSERT_FALSE(loaded);
      ASSERT_EQ(host.boxes.size(), 1u);
      ASSERT_TRUE(LoadState::Take() == before);
    }
  }
}

// Files of numbers in many spellings and separators, with now and then a
// token that is not wholly a number, a long one, a line of eleven values or
// a carriage return: every row as the plain reading gives it, and the same
// notices whatever the size of the pieces.
std::string RandomNumberFile(std::mt19937& random) {
  std::uniform_int_distribution<int> lines(1, 40), values(1, 10), digits(0, 22), digit(0, 9), pick(0, 99);
  static const char* const separators[] = {" ", ",", "\t", "*", "\"", "'", " -", "-", "  ", ", ", "\xff"};
  static const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\f", " \n", "-\n"};
  static const char* const odd[] = {"abc", ";2", "e", "e-", "E+",
                                    "+",   "z9", ".", "\r", "\v"};  // no "0x": atof reads hexadecimal
  auto some = [&](int count) {
    std::string text;
    for (int d = 0; d < count; ++d) text += static_cast<char>('0' + digit(random));
    return text;
  };
  std::string bytes;
  for (int l = lines(random); l > 0; --l) {
    const int count = pick(random) < 3 ? 11 : values(random);
    for (int v = 0; v < count; ++v) {
      if (v > 0 || pick(random) < 20) bytes += separators[pick(random) % std::size(separators)];
      const int shape = pick(random);
      std::string token;
      if (shape < 10) {
        token = "0";  // leading zeros
        token += some(digits(random));
      } else if (shape < 12) {
        token = "+";
        token += some(3);
      } else if (shape < 14) {
        token = "0.";  // about the longest
        token += std::string(kMaxTokenLength - 4 + pick(random) % 5, '1');
      } else if (shape < 17) {
        // Where the exact conversion ends, and 2^64 + 5, which wraps to 5.
        static const char* const edges[] = {"18446744073709551621",
                                            "0.18446744073709551621",
                                            "9007199254740993",
                                            "1e22",
                                            "1e23",
                                            "4.9e-324",
                                            "1e400",
                                            "00000000000000000001.5"};
        token = edges[pick(random) % std::size(edges)];
      } else {
        token = some(digits(random) % 12);
        if (pick(random) < 80) {
          token += '.';
          token += some(digits(random));
        }
        if (token.empty() || token == ".") token += some(1 + digit(random) % 3);
        if (pick(random) < 40) {
          token += pick(random) % 2 == 0 ? 'e' : 'E';
          const int sign = pick(random);
          if (sign < 40) token += '-';
          if (sign >= 40 && sign < 60) token += '+';
          token += std::to_string(pick(random) < 5 ? 300 + digit(random) * 10 : digit(random) * 3);
        }
      }
      if (pick(random) < 4) token += odd[pick(random) % std::size(odd)];
      bytes += token;
    }
    bytes += ends[pick(random) % std::size(ends)];
  }
  if (pick(random) < 20) bytes.pop_back();  // no line end after the last line
  return bytes;
}

TEST_F(FilesTest, NumberFilesReadAsThePlainReadingReadsThem) {
  std::mt19937 random(77);
  std::uniform_int_distribution<unsigned long> pieces(2, 200);
  const std::string path = folder + "/numbers.txt";
  for (int i = 0; i < 1500; ++i) {
    const std::string bytes = RandomNumberFile(random);
    WriteWhole(path, bytes);
    const std::optional<Rows> reference = ReferenceRead(bytes);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    std::string notices;
    for (const unsigned long piece : {kReaderPiece, pieces(random)}) {
      ReaderSetPieceSize(piece);
      host.boxes.clear();
      const bool loaded = LoadDataFile(path.c_str());
      ASSERT_EQ(loaded, reference.has_value()) << piece;
      if (!loaded) continue;
      ExpectRows(*reference);
      if (::testing::Test::HasFailure()) return;
      if (piece == kReaderPiece)
        notices = Described(ReaderLoadNotices());
      else
        ASSERT_EQ(Described(ReaderLoadNotices()), notices) << piece;
    }
  }
}

// Number texts of every shape, many on the exact fast path and many beyond
// it, converted bit for bit as atof converts them.
TEST(ReaderValue, MatchesAtof) {
  for (const char* text : {"9007199254740993", "9007199254740992", "1e22", "1e23", "123456789012345678901",
                           "0.0000000000000000000000001", "1234567890123456789", "4.9e-324", "-0", "-0e999",
                           "00012.5000", "1e", "1e+", ".e5", "-.", "+.5", "0.1", "2.2250738585072011e-308"})
    EXPECT_TRUE(SameValue(ReaderValue(text), std::atof(text))) << text;

  std::mt19937 random(9);
  std::uniform_int_distribution<int> digits(0, 24), digit(0, 9), coin(0, 3), exponent(0, 330);
  for (int i = 0; i < 200000; ++i) {
    std::string text = coin(random) == 0 ? "-" : "";
    const int before = digits(random);
    for (int d = 0; d < before; ++d) text += static_cast<char>('0' + digit(random));
    if (coin(random) != 0) {
      text += '.';
      for (int d = digits(random); d > 0; --d) text += static_cast<char>('0' + digit(random));
    }
    if (coin(random) == 0) {
      text += coin(random) == 0 ? 'E' : 'e';
      if (coin(random) < 2) text += coin(random) == 0 ? '+' : '-';
      text += std::to_string(coin(random) == 0 ? exponent(random) : digit(random) * 3);
    }
    if (coin(random) == 0)
      text += "z9";  // atof would read 0x9 as hexadecimal, which a data file does not hold
    ASSERT_TRUE(SameValue(ReaderValue(text.c_str()), std::atof(text.c_str())))
        << "[" << text << "] " << ReaderValue(text.c_str()) << " " << std::atof(text.c_str());
  }
}

// The fixtures, which are the seed corpus, read as the reference reads them.
TEST_F(FilesTest, FixturesReadAsTheReferenceReadsThem) {
  for (const auto& entry : fs::directory_iterator(FixturePath(""))) {
    const std::string bytes = ReadWhole(entry.path().string());
    const std::optional<Rows> reference = ReferenceRead(bytes);
    SCOPED_TRACE(entry.path().string());
    for (const unsigned long piece : {kReaderPiece, 2ul, 7ul}) {
      ReaderSetPieceSize(piece);
      const bool loaded = LoadDataFile(entry.path().c_str());
      EXPECT_EQ(loaded, !bytes.empty() && reference.has_value()) << piece;
      if (loaded) ExpectRows(*reference);
    }
  }
}

}  // namespace
