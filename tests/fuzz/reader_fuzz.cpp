// libFuzzer target: each input is a data file, loaded and normalised as
// File > Open does, with the reader's pieces of a size picked from the input.
//
// What must hold on every input, checked with a trap:
//  - a refused or failed load shows one box and changes nothing;
//  - a load that succeeds holds exactly what a parse of the whole input in
//    memory gives, every other cell keeping its old contents, and the parse
//    refuses exactly the inputs the load refuses;
//  - every count stays within its table, before and after the normalisation;
//  - after the normalisation x is strictly increasing unless it holds a NaN;
//  - every token converts as the C library's strtod converts it;
//  - the parallel parse, in pieces of a size picked from the input, gives
//    the rows, values and notices of a load that succeeds (NaN in the cells
//    a line did not give), and refuses exactly the lines the tokenizer does.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/shared.h"
#include "files/normalise.h"
#include "files/parallel_parse.h"
#include "files/reader.h"
#include "platform/core/file_dialog.h"
#include "platform/core/message_box.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"
#include "resources/resources.h"

namespace {

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (false)

// The checks' own loops give the fuzzer no guidance, only cost; they read
// the tables within their bounds only.
#define NO_COVERAGE __attribute__((no_sanitize("coverage", "address")))

// Counts the boxes and answers none of them; there is no file dialog.
class SilentHost : public DialogHost {
 public:
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG) override {
    ++boxes;
    return MBID_OK;
  }
  void FileDialog(HWND, FILEDLG* dlg) override { dlg->lReturn = DID_CANCEL; }
  int boxes = 0;
};

SilentHost Host;
WindowRec Frame;
WindowRec Client;
std::string InputPath;

// The table every input starts from: a different value in every cell, so a
// stray write anywhere shows. Of its rows, the first kPristineRows are data.
double Pristine[kColumns][kMaxRows];
constexpr int kPristineRows = 64;
int TouchedRows = kMaxRows;  // rows the last input may have changed

NO_COVERAGE void RestorePristine() {
  for (int k = 0; k < kColumns; ++k)
    std::memcpy(DataTable[k], Pristine[k], sizeof(double) * static_cast<std::size_t>(TouchedRows));
  for (int r = 0; r < TouchedRows; ++r) RowValueCounts[r] = 2;
  RowCount = kPristineRows;
  SeriesCount = 1;
  LastLoadedPath[0] = '\0';
}

NO_COVERAGE bool SameBits(double a, double b) {
  return __builtin_bit_cast(std::uint64_t, a) == __builtin_bit_cast(std::uint64_t, b);
}

// Rows from `first` on are as they were, in every column and count.
NO_COVERAGE void CheckPristineFrom(int first) {
  for (int k = 0; k < kColumns; ++k)
    for (int r = first; r < kMaxRows; ++r) FUZZ_CHECK(SameBits(DataTable[k][r], Pristine[k][r]));
  for (int r = first; r < kMaxRows; ++r) FUZZ_CHECK(RowValueCounts[r] == 2);
}

// The input parsed in memory by the reader's tokenizer, without the file.
struct Parsed {
  bool refused;
  bool limit;   // a line breaks a limit of the tokenizer
  bool longer;  // more rows than this model holds: the reader loads them, the input is not checked
  int rows;
  int counts[kMaxRows];
  double cells[kColumns][kMaxRows];
};
Parsed Expected;
char Tokens[kTokenSlots][kTokenChars];

void ParseInMemory(const std::uint8_t* data, std::size_t size) {
  ReaderCursor in = ReaderStart(data, static_cast<unsigned long>(size));
  Expected.refused = false;
  Expected.limit = false;
  Expected.longer = false;
  Expected.rows = 0;
  while (!in.atEnd) {
    int n = 0;
    if (ReadLineTokens(in, Tokens, n) != ReaderLine::Read) {
      Expected.refused = Expected.limit = true;
      return;
    }
    FUZZ_CHECK(n >= 0 && n <= kMaxLineValues);
    if (n == 0) continue;
    if (Expected.rows == kMaxRows) {  // beyond the model; the rest is read for the limits alone
      Expected.longer = true;
      continue;
    }
    Expected.counts[Expected.rows] = n;
    for (int k = 0; k < n; ++k) {
      FUZZ_CHECK(std::memchr(Tokens[k], '\0', kTokenChars) != nullptr);
      const double value = ReaderValue(Tokens[k]);
      // atof reads hexadecimal, which a data file does not hold.
      if (std::strpbrk(Tokens[k], "xX") == nullptr) {
        const double reference = std::strtod(Tokens[k], nullptr);
        FUZZ_CHECK(SameBits(value, reference) || (std::isnan(value) && std::isnan(reference) &&
                                                  std::signbit(value) == std::signbit(reference)));
      }
      Expected.cells[k][Expected.rows] = value;
    }
    ++Expected.rows;
  }
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  const int fd = open(InputPath.c_str(), O_WRONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t w = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    FUZZ_CHECK(w > 0);
    done += static_cast<std::size_t>(w);
  }
  FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(size)) == 0);
  close(fd);
}

NO_COVERAGE void CheckCounts() {
  FUZZ_CHECK(RowCount >= 0 && static_cast<std::size_t>(RowCount) <= DataTable.Rows());
  FUZZ_CHECK(SeriesCount >= -1 && SeriesCount <= kMaxSeries);
  for (int r = 0; r < RowCount; ++r) FUZZ_CHECK(RowValueCounts[r] >= 0 && RowValueCounts[r] <= kColumns);
}

// The loaded rows hold what the parse in memory gave, the cells beyond each
// line's values missing.
NO_COVERAGE void CheckLoadedRows() {
  for (int r = 0; r < RowCount; ++r) {
    const int n = Expected.counts[r];
    FUZZ_CHECK(RowValueCounts[r] == n);
    for (int k = 0; k < kColumns; ++k)
      FUZZ_CHECK(k < n ? SameBits(DataTable[k][r], Expected.cells[k][r]) : std::isnan(DataTable[k][r]));
  }
}

// x strictly increasing over the valid rows, unless one of them is a NaN.
NO_COVERAGE void CheckOrder() {
  for (int r = 0; r < RowCount; ++r)
    if (std::isnan(DataTable[0][r])) return;
  for (int r = 1; r < RowCount; ++r) FUZZ_CHECK(DataTable[0][r - 1] < DataTable[0][r]);
}

NO_COVERAGE void CheckSameLines(const ReaderNoticeLines& a, const ReaderNoticeLines& b) {
  FUZZ_CHECK(a.count == b.count);
  for (int k = 0; k < std::min(a.count, kNoticeLines); ++k) FUZZ_CHECK(a.lines[k] == b.lines[k]);
}

// The parallel parse of the input against the load that just ran.
NO_COVERAGE void CheckParallelParse(const std::uint8_t* data, std::size_t size, bool loaded) {
  ParseOptions options;
  options.pieceBytes = 1 + size % 7;
  options.threads = 1 + static_cast<unsigned>(size % 4);
  const ParseResult result = ParseImage(data, size, options);
  FUZZ_CHECK((ParseLimitText(result.status) != nullptr) == Expected.limit);
  if (!loaded) return;
  FUZZ_CHECK(result.status == ParseStatus::Done);
  const ParsedRows& parsed = result.data;
  FUZZ_CHECK(parsed.rows == static_cast<std::size_t>(RowCount) && parsed.seriesCount == SeriesCount);
  for (int r = 0; r < RowCount; ++r) {
    const int n = RowValueCounts[r];
    FUZZ_CHECK(parsed.valueCounts[static_cast<std::size_t>(r)] == n && n <= parsed.columns);
    for (int k = 0; k < parsed.columns; ++k) {
      const double cell = parsed.cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(r)];
      FUZZ_CHECK(k < n ? SameBits(cell, DataTable[k][r]) : std::isnan(cell));
    }
  }
  const ReaderNotices& notices = ReaderLoadNotices();
  CheckSameLines(parsed.notices.noNumber, notices.noNumber);
  CheckSameLines(parsed.notices.partlyNumber, notices.partlyNumber);
  FUZZ_CHECK(notices.partlyNumber.count == 0 ||
             std::strcmp(parsed.notices.firstPartToken, notices.firstPartToken) == 0);
  FUZZ_CHECK(parsed.notices.lastValues == notices.lastValues &&
             parsed.notices.previousValues == notices.previousValues &&
             parsed.notices.lastLine == notices.lastLine &&
             parsed.notices.previousLine == notices.previousLine);
}

void RemoveInput() { unlink(InputPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  RegisterProgramResources();
  ResetSharedState();
  for (int k = 0; k < kColumns; ++k)
    for (int r = 0; r < kMaxRows; ++r) Pristine[k][r] = r * 16.0 + k + 0.25;
  App.FrameWindow = RegisterWindowRec(&Frame);
  App.ClientWindow = RegisterWindowRec(&Client);
  SetDialogHost(&Host);
  // The input file lives in memory where it can: a disk file's truncation
  // costs more than the rest of a run.
  const char* dir = std::getenv("TMPDIR");
  if (access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tessary-fuzz-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  InputPath = pattern;
  std::atexit(RemoveInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RestorePristine();
  ReadSingleCol = static_cast<int>(size & 1);
  ReaderSetPieceSize(size % 3 == 0 ? kReaderPiece : 2 + size % 11);
  WriteInput(data, size);
  ParseInMemory(data, size);
  if (Expected.longer && !Expected.limit) return 0;
  Host.boxes = 0;

  const bool loaded = LoadDataFile(InputPath.c_str());

  FUZZ_CHECK(loaded == (size > 0 && !Expected.refused));
  if (!loaded) {
    FUZZ_CHECK(Host.boxes == 1);
    FUZZ_CHECK(RowCount == kPristineRows && SeriesCount == 1 && LastLoadedPath[0] == '\0');
    CheckPristineFrom(0);
  } else {
    FUZZ_CHECK(Host.boxes == 0);
    FUZZ_CHECK(RowCount == Expected.rows);
    FUZZ_CHECK(SeriesCount == (RowCount > 0 ? Expected.counts[RowCount - 1] - 1 : -1));
    CheckLoadedRows();
    FUZZ_CHECK(std::strcmp(LastLoadedPath, InputPath.c_str()) == 0);
  }
  CheckCounts();
  CheckParallelParse(data, size, loaded);

  // File > Open normalises after every load, failed or not; it works only
  // on the rows it was given.
  const int before = RowCount;
  TouchedRows = std::max(before, kPristineRows);
  NormaliseRows();
  CheckCounts();
  FUZZ_CHECK(RowCount <= before);
  FUZZ_CHECK(ReadSingleCol == 0 || SeriesCount == 1);
  if (loaded) CheckPristineFrom(before);
  CheckOrder();
  return 0;
}
