// The data file reader.
//
//  - ReaderCursor: an image in memory, or a file read in pieces, as a text-mode stream
//  - ReadLineTokens: the ten separators, the exponent minus, the carried minus
//  - ReaderValue: atof's longest-prefix rule, independent of the locale
//  - ReaderReadFile: regular files only, read in pieces and parsed into scratch
//  - ReaderLoadNotices: the rows of words, tokens in part read and a short last line
//  - ReaderCommit / LoadDataFile: the copy into the shared table
#include "files/reader.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "files/decimal.h"
#include "files/normalise.h"
#include "files/parallel_parse.h"
#include "platform/core/message_box.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "platform/os/file_descriptor.h"
#include "platform/os/memory.h"
#include "resources/resources.h"

namespace {

// ---------------------------------------------------------------------------
// Scratch
// ---------------------------------------------------------------------------

// The rows of the file being loaded, column by column, each column `capacity`
// cells; they become the data only when the whole file was read and parsed.
// A column is made when the first line that reaches it is read.
struct ReaderTable {
  DataColumn cells[kColumns];
  CountColumn valueCounts;
  std::size_t capacity = 0;  // rows every column and valueCounts hold
  int held = 0;              // columns made
  int rows = 0;
  unsigned long long lineBound = 0;  // rows the file can have at most, when counted
  bool outOfMemory = false;          // the table could not grow: the load is refused
  int neededColumns = 0;             // the columns it would have needed then
};

ReaderTable Scratch;
// The cells of Scratch's columns and its value counts, where the parse
// writes them: one load each instead of the vector's.
double* ScratchCells[kColumns];
std::uint8_t* ScratchCounts = nullptr;

void PointAtScratch() {
  for (int k = 0; k < kColumns; ++k) ScratchCells[k] = Scratch.cells[k].data();
  ScratchCounts = Scratch.valueCounts.data();
}
unsigned long long MemoryLimit = 0;                 // bytes a load may hold; 0: what the system has available
unsigned long long ParallelFrom = kReaderPiece;     // files longer than this are parsed on all cores
unsigned long long LastReadSize = 0;                // bytes the last ReaderReadFile that succeeded read
ReaderNotices ParseNotices;                         // what the load being parsed finds surprising
ReaderNotices ScratchNotices;                       // what the last load read in full found surprising
bool ScratchReady = false;                          // Scratch holds a load that may be committed
std::optional<NormaliseOutcome> ScratchNormalised;  // the sort and merge Scratch was given, if any
void* PendingImage = nullptr;  // the reading block of the file in Scratch, until committed
unsigned long PendingImageSize = 0;
unsigned long PieceSize = kReaderPiece;

void DropPendingImage() {
  if (PendingImage != nullptr) DosFreeMem(PendingImage);
  PendingImage = nullptr;
  PendingImageSize = 0;
}

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------

// Classes of the bytes: the tokenizer scans runs of plain token characters
// at once and looks at the others one by one.
enum CharClass : unsigned char {
  kPlain,      // a token character with no rule of its own
  kLetterE,    // "E" or "e": a "-" right after it stays in the token
  kReturn,     // carriage return: dropped before a line feed, else a token character
  kSeparator,  // space, ",", tab, "*", the quotes, the byte 255
  kMinus,      // "-": a separator that may be carried to the next token
  kLineEnd,    // line feed, form feed
};

constexpr std::array<CharClass, 256> MakeClasses() {
  std::array<CharClass, 256> table{};
  for (unsigned char c : {' ', ',', '\t', '*', '"', '\'', '\xFF'}) table[c] = kSeparator;
  table['-'] = kMinus;
  table['\n'] = table['\f'] = kLineEnd;
  table['E'] = table['e'] = kLetterE;
  table['\r'] = kReturn;
  return table;
}
constexpr std::array<CharClass, 256> kClasses = MakeClasses();

bool IsSeparatorClass(CharClass k) { return k >= kSeparator; }

// The next byte at p, a carriage return before a line feed dropped.
unsigned char TakeChar(const unsigned char*& p, const unsigned char* end) {
  unsigned char c = *p++;
  if (c == '\r' && p != end && *p == '\n') c = *p++;
  return c;
}

// Bytes the reading block has after its capacity: a zero after the piece,
// and room for the eight-byte reads of TakeDigits up to it.
constexpr unsigned long kPieceSlack = 8;

// The general conversion of the number at p, after its white space and a
// plus sign; `number` is where its sign starts.
TokenNumber GeneralNumber(const char* token, const char* number, const char* p) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(p, p + std::strlen(p), value);
  if (error == std::errc()) return {value, end};
  // Too large or too small for a double: atof gives infinity or zero.
  if (error == std::errc::result_out_of_range) {
    const locale_t classic = ClassicLocale();
    char* last = nullptr;
    value = classic != static_cast<locale_t>(nullptr) ? strtod_l(number, &last, classic)
                                                      : std::strtod(number, &last);
    return {value, last};
  }
  return {0.0, token};
}

inline TokenNumber ConvertToken(const char* token) {
  const char* p = token;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;  // atof skips white space first
  const char* number = p;
  if (*p == '+') {
    ++p;
    if (*p == '-' || *p == '+') return {0.0, token};  // one sign only
  }
  if (const TokenNumber fast = FastDecimal(p); fast.stop != nullptr) return fast;
  return GeneralNumber(token, number, p);
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
constexpr std::size_t kFailureChars = 224;  // the longest text a failure keeps, with its zero

// The failure of a load, with the box's text and the reason for a title.
ReaderError LoadFailure(const char* box, const char* reason) {
  return ReaderError{"Error", box, MB_OK | MB_ICONHAND, reason};
}

void NoteLimitRefusal(std::optional<ReaderError>& error, unsigned long line, const char* what) {
  char box[kFailureChars], reason[kFailureChars];
  std::snprintf(box, sizeof box, "Line %lu: %s. The file was not loaded.", line, what);
  std::snprintf(reason, sizeof reason, "line %lu: %s", line, what);
  error = LoadFailure(box, reason);
}

constexpr const char* kEmptyCause = "The file is empty.";

// The failure of a load: the string's text, then the cause in a sentence
// of its own when there is one.
void ReportLoadError(std::optional<ReaderError>& error, ULONG stringId, const char* cause = nullptr) {
  char text[kFailureChars];
  if (WinLoadString(App.AnchorBlock, 0, stringId, sizeof text, text) == 0)
    std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(stringId));
  if (cause != nullptr) {
    const std::size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, ". %s", cause);
  }
  error = LoadFailure(text, text);
}

// The system's reason for errno `error` as a sentence.
const char* SystemCause(int error) {
  static char text[128];
  char reason[96];
  std::snprintf(text, sizeof text, "The system reports: %s.", strerror_r(error, reason, sizeof reason));
  return text;
}

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

// Bytes a load may hold: the limit set, else MemAvailable of /proc/meminfo
// (unknown: no limit).
unsigned long long LoadMemoryLimit() {
  if (MemoryLimit != 0) return MemoryLimit;
  unsigned long long available = ~0ull;
  if (std::FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        available = kb * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  return available;
}

// Whether a table of `bytes` fits the memory a load may hold. Below a floor
// that any machine running the program has, the system is not asked.
bool MemoryAllows(unsigned long long bytes) {
  constexpr unsigned long long kAlwaysThere = 64ull << 20;
  if (MemoryLimit == 0 && bytes <= kAlwaysThere) return true;
  return bytes <= LoadMemoryLimit();
}

// Bytes that `rows` rows of `columns` values take in the table.
unsigned long long TableBytes(unsigned long long rows, int columns) {
  return rows * (sizeof(double) * static_cast<unsigned long long>(columns) + sizeof(std::uint8_t));
}

void NoteMemoryRefusal(std::optional<ReaderError>& error, unsigned long long rows, int columns) {
  const double needed = static_cast<double>(TableBytes(rows, columns)) / (1024.0 * 1024.0);
  const unsigned long long limit = LoadMemoryLimit();
  const double available = static_cast<double>(limit) / (1024.0 * 1024.0);
  char text[200];
  std::snprintf(
      text, sizeof text,
      "%llu rows of %d values need %.1f MB of memory, and %.1f MB are available. The file was not loaded.",
      rows, columns, needed, available);
  error = LoadFailure(text, text);
}

// Columns 0..c made; false, with outOfMemory set, when memory does not allow it.
bool ScratchHold(int c) {
  if (c < Scratch.held) return true;
  Scratch.neededColumns = c + 1;
  if (!MemoryAllows(TableBytes(Scratch.capacity, c + 1))) {
    Scratch.outOfMemory = true;
    return false;
  }
  try {
    for (int k = Scratch.held; k <= c; ++k) Scratch.cells[k].resize(Scratch.capacity);
    PointAtScratch();
  } catch (const std::bad_alloc&) {
    Scratch.outOfMemory = true;
    return false;
  }
  Scratch.held = c + 1;
  return true;
}

// Room for row `row`: the columns grow by half when full, at most to the
// rows the file can have. False, with outOfMemory set, when memory runs out.
bool ScratchRoomFor(int row) {
  const auto needed = static_cast<std::size_t>(row) + 1;
  if (needed <= Scratch.capacity) return true;
  std::size_t grown = std::max<std::size_t>(needed, Scratch.capacity + Scratch.capacity / 2);
  if (Scratch.lineBound >= needed) grown = std::min<std::size_t>(grown, Scratch.lineBound);
  Scratch.neededColumns = std::max(Scratch.held, 1);
  if (!MemoryAllows(TableBytes(grown, std::max(Scratch.held, 1)))) {
    Scratch.outOfMemory = true;
    return false;
  }
  try {
    for (int k = 0; k < Scratch.held; ++k) Scratch.cells[k].resize(grown);
    Scratch.valueCounts.resize(grown, 0);
  } catch (const std::bad_alloc&) {
    Scratch.outOfMemory = true;
    return false;
  }
  Scratch.capacity = grown;
  PointAtScratch();
  return true;
}

// Starts an empty scratch table for a file of `size` bytes whose line ends
// were counted (lineBound) or not (0).
void ScratchStart(unsigned long long lineBound) {
  Scratch.rows = 0;
  Scratch.outOfMemory = false;
  Scratch.lineBound = lineBound;
  // A short table's storage is kept from one load to the next: its cells
  // are rewritten before they are read, and a column made again is only
  // sized.
  if (lineBound == 0 && Scratch.capacity == static_cast<std::size_t>(kMaxRows)) {
    Scratch.held = 0;
    PointAtScratch();
    return;
  }
  Scratch.held = 0;
  Scratch.outOfMemory = false;
  Scratch.lineBound = lineBound;
  Scratch.capacity = 0;
  for (auto& column : Scratch.cells) DataColumn().swap(column);
  CountColumn().swap(Scratch.valueCounts);
  const std::size_t first = lineBound != 0 ? lineBound : kMaxRows;
  if (MemoryAllows(TableBytes(first, 1))) {
    try {
      Scratch.valueCounts.resize(first, 0);
      Scratch.capacity = first;
    } catch (const std::bad_alloc&) {
      Scratch.valueCounts.clear();
    }
  }
  PointAtScratch();
}

// Frees the scratch table.
void ScratchRelease() {
  for (auto& column : Scratch.cells) DataColumn().swap(column);
  CountColumn().swap(Scratch.valueCounts);
  Scratch.capacity = 0;
  Scratch.held = 0;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

// The kernel's pseudo file systems, whose "regular" files have no length of
// their own and may never end.
bool OnPseudoFileSystem(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Why a path names no file the reader opens, in one sentence.
const char* KindCause(mode_t mode) {
  if (S_ISDIR(mode)) return "The path names a folder, not a file.";
  if (S_ISFIFO(mode)) return "The path names a FIFO, not a regular file.";
  if (S_ISSOCK(mode)) return "The path names a socket, not a regular file.";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "The path names a device, not a regular file.";
  return "The path names no regular file.";
}

const char* OpenCause(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "The file does not exist.";
    case EACCES:
    case EPERM:
      return "You have no permission to read the file.";
    case ENAMETOOLONG:
      return "The path is longer than 259 characters.";
    case ELOOP:
      return "The path goes through too many symbolic links.";
    default:
      return SystemCause(error);
  }
}

// Opens a regular file for reading; none when the path names anything else,
// and then `cause` says why. A device or FIFO is never opened, so opening
// has no side effects; the second test catches a path replaced in between.
FileDescriptor OpenRegularFile(const char* path, unsigned long long& size, const char*& cause) {
  static_assert(kPathChars == 260, "the sentence on long paths names the limit");
  struct stat info {};
  if (std::strlen(path) >= kPathChars) {
    cause = OpenCause(ENAMETOOLONG);
    return {};
  }
  if (stat(path, &info) != 0) {
    cause = OpenCause(errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    cause = KindCause(info.st_mode);
    return {};
  }
  FileDescriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    cause = OpenCause(errno);
    return {};
  }
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    cause = KindCause(info.st_mode);
    return {};
  }
  if (OnPseudoFileSystem(fd.Get())) {
    cause = "The path names a kernel file, not a regular file.";
    return {};
  }
  size = static_cast<unsigned long long>(info.st_size);
  return fd;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading in pieces
// ---------------------------------------------------------------------------

// A file read piece by piece into one block, up to the length it had when
// it was opened. A carriage return or Ctrl-Z that ends a piece is held back
// for the next one, so the tokenizer sees a carriage return together with
// the byte after it, and only the Ctrl-Z that ends the file is dropped.
struct ReaderSource {
  int fd;
  unsigned char* block;
  unsigned long capacity;        // bytes the block holds, at least 2
  unsigned long long remaining;  // bytes of the file not yet read
  unsigned long long total;      // bytes read so far
  unsigned long filled;          // bytes the last piece put in the block
  bool held;                     // the next piece starts with heldByte
  unsigned char heldByte;
  bool failed;  // a read failed
  int error;    // and its errno
};

namespace {

// Reads the next piece into the cursor; false at the end of the file or
// when a read fails (then `failed` is set).
bool Refill(ReaderCursor& in) {
  ReaderSource& s = *in.source;
  if (s.remaining == 0 && !s.held) return false;
  unsigned long used = 0;
  if (s.held) {
    s.block[used++] = s.heldByte;
    s.held = false;
  }
  while (used < s.capacity && s.remaining > 0) {
    const auto want = static_cast<std::size_t>(std::min<unsigned long long>(s.capacity - used, s.remaining));
    const ssize_t r = read(s.fd, s.block + used, want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      s.failed = true;
      s.error = errno;
      return false;
    }
    if (r == 0) {  // the file shrank since it was opened
      s.remaining = 0;
      break;
    }
    used += static_cast<unsigned long>(r);
    s.remaining -= static_cast<unsigned long long>(r);
    s.total += static_cast<unsigned long long>(r);
  }
  if (used == 0) return false;
  s.filled = used;
  s.block[used] = 0;  // in the slack when the block is full; see ReadPlainRow
  unsigned long length = used;
  const unsigned char last = s.block[length - 1];
  if (s.remaining > 0 && (last == '\r' || last == 0x1A)) {
    // More follows, and the block is full, so at least one byte is left.
    s.held = true;
    s.heldByte = last;
    --length;
  } else if (s.remaining == 0 && last == 0x1A) {
    --length;  // the Ctrl-Z that ends the file
  }
  if (length == 0) return false;
  in.next = s.block;
  in.end = s.block + length;
  return true;
}

// Bytes at p, refilling the cursor when p has met its end; false at the end.
inline bool More(ReaderCursor& in, const unsigned char*& p, const unsigned char*& end) {
  if (p != end) return true;
  if (in.source == nullptr || !Refill(in)) return false;
  p = in.next;
  end = in.end;
  return true;
}

// ---------------------------------------------------------------------------
// The load
// ---------------------------------------------------------------------------

void NoteLine(ReaderNoticeLines& kind, unsigned long line) {
  if (kind.count < kNoticeLines) kind.lines[kind.count] = line;
  ++kind.count;
}

// Notes row `row`, read from `line`, whose tokens are not all whole numbers:
// a row of zeros when none begins with a number, else a row in part read.
void NoteSurprisingRow(int row, unsigned long line, bool anyNumber) {
  if (!anyNumber) {
    NoteLine(ParseNotices.noNumber, line);
    return;
  }
  if (ParseNotices.partlyNumber.count == 0) {
    for (int k = 0; k < Scratch.valueCounts[row]; ++k) {
      if (*ConvertToken(TokenBuffer[k]).stop != '\0') {
        std::memcpy(ParseNotices.firstPartToken, TokenBuffer[k], kTokenChars);
        break;
      }
    }
  }
  NoteLine(ParseNotices.partlyNumber, line);
}

// The last row's surprise: fewer values than the row before it.
void NoteLastRow(int rows, unsigned long lastLine, unsigned long previousLine) {
  if (rows < 2 || Scratch.valueCounts[rows - 1] >= Scratch.valueCounts[rows - 2]) return;
  ParseNotices.lastValues = Scratch.valueCounts[rows - 1];
  ParseNotices.previousValues = Scratch.valueCounts[rows - 2];
  ParseNotices.lastLine = lastLine;
  ParseNotices.previousLine = previousLine;
}

// The common line, parsed straight from the piece: numbers that end at a
// separator, at most kMaxLineValues of them, the whole line and its line
// end inside the piece. Such a line reads exactly as the tokenizer and
// ConvertToken read it, so its values go into row `row` of Scratch at once.
// Anything else (an empty line, a word, a plus sign, a number cut short,
// a long or huge number, the end of the piece) returns false with the
// cursor untouched, and the tokenizer reads the line instead.
bool ReadPlainRow(ReaderCursor& in, int row) {
  const unsigned char* p = in.next;
  if (p == in.end) return false;
  // Every scan below stops at the end of the piece at the latest: the byte
  // there is a held carriage return, the final Ctrl-Z or the zero Refill
  // puts after the piece, none of which a number or separator holds.
  bool minus = false;  // the carried minus: the byte before the token is "-"
  int count = 0;
  for (;;) {
    unsigned char c = *p;
    CharClass kind = kClasses[c];
    if (kind == kSeparator) {
      // The usual blank, comma or tab with or without a minus after it, at
      // once: whether a number is negative is no branch to guess.
      const bool sign = p[1] == '-';
      p += sign ? 2 : 1;
      minus = sign;
      c = *p;
      kind = kClasses[c];
    }
    if (IsSeparatorClass(kind)) {
      ++p;
      if (kind == kLineEnd) break;
      minus = kind == kMinus;
      continue;
    }
    if (c == '\r' && p[1] == '\n') {  // dropped before the line feed
      ++p;
      continue;
    }
    if (!((c >= '0' && c <= '9') || c == '.') || count == kMaxLineValues) return false;
    if (count >= Scratch.held && !ScratchHold(count)) return false;
    const char* token = reinterpret_cast<const char*>(p) - (minus ? 1 : 0);
    TokenNumber number = FastDecimal<true>(token);
    if (number.stop == nullptr) {
      const auto [stop, error] = std::from_chars(token, reinterpret_cast<const char*>(in.end), number.value);
      if (error != std::errc()) return false;
      number.stop = stop;
    }
    const auto* stop = reinterpret_cast<const unsigned char*>(number.stop);
    // The number must be the whole token: what follows it ends the token.
    if (!IsSeparatorClass(kClasses[*stop]) && !(*stop == '\r' && stop[1] == '\n')) return false;
    if (number.stop - token > kMaxTokenLength) return false;
    ScratchCells[count++][row] = number.value;
    p = stop;
  }
  if (count == 0) return false;
  ScratchCounts[row] = static_cast<std::uint8_t>(count);
  in.next = p;
  ++in.line;
  return true;
}

// The lines of the first `size` bytes of fd, read into `block` (of
// `capacity` bytes; a block of its own when null): the line ends, and one
// more for a last line without one. 0 when a read fails.
unsigned long long CountLines(int fd, unsigned char* block, unsigned long capacity, unsigned long long size) {
  std::vector<unsigned char> own;
  if (block == nullptr) {
    capacity = static_cast<unsigned long>(std::min<unsigned long long>(size, kReaderPiece));
    own.resize(std::max(capacity, 1ul));
    block = own.data();
  }
  unsigned long long lines = 0;
  unsigned long long offset = 0;
  unsigned char last = '\n';
  while (offset < size) {
    const auto want = static_cast<std::size_t>(std::min<unsigned long long>(capacity, size - offset));
    const ssize_t r = pread(fd, block, want, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r < 0 ? 0 : lines + 1;
    const unsigned char* end = block + r;
    for (const unsigned char* p = block; p != end; ++p) lines += (*p == '\n') | (*p == '\f');
    last = end[-1];
    offset += static_cast<unsigned long long>(r);
  }
  return lines + (last != '\n' && last != '\f' ? 1 : 0);
}

// Reads the first `capacity` bytes of fd into block and looks for a line
// beyond the limits there, as the serial parse would meet it first; sets
// `error` to its refusal and returns true when there is one.
bool RefusedInFirstPiece(int fd, unsigned char* block, unsigned long capacity,
                         std::optional<ReaderError>& error) {
  std::size_t got = 0;
  while (got < capacity) {
    const ssize_t r = pread(fd, block + got, capacity - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ReaderCursor in{block, block + got, false, 0, nullptr};
  while (!in.atEnd) {
    const unsigned long line = in.line + 1;
    int n = 0;
    const ReaderLine status = ReadLineTokens(in, TokenBuffer, n);
    if (status == ReaderLine::Read) continue;
    NoteLimitRefusal(error, line,
                     ParseLimitText(status == ReaderLine::TooManyValues ? ParseStatus::TooManyValues
                                                                        : ParseStatus::TokenTooLong));
    return true;
  }
  return false;
}

// The options of the parallel parse: progress and cancel of the load in
// progress, if any.
ReaderProgress Progress;

// Parses the mapped file fd of `size` bytes on all cores into Scratch, as
// the pieces would have been read; sets `error` and returns false when it
// cannot (a cancelled parse leaves it unset).
bool ParseMapped(int fd, unsigned long long size, std::optional<ReaderError>& error) {
  void* map = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    ReportLoadError(error, IDS_CANTREAD);
    return false;
  }
  madvise(map, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  ParseOptions options;
  options.cancel = Progress.cancel;
  // The pages of the bytes parsed go back (the file stays in the page
  // cache; a page read again is mapped again from it): the text and the
  // cells are not both resident in full.
  options.release = [](const void* begin, std::size_t bytes) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  };
  if (Progress.report)
    options.progress = [](std::uint64_t done, std::uint64_t total) { Progress.report(done, total); };
  options.admit = [](std::size_t rows, int columns) {
    return rows <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
           MemoryAllows(TableBytes(rows, std::max(columns, 2)));
  };
  ParseResult result = ParseImage(map, static_cast<std::size_t>(size), options);
  munmap(map, static_cast<std::size_t>(size));

  ParsedRows& data = result.data;
  switch (result.status) {
    case ParseStatus::Done:
      break;
    case ParseStatus::TooManyValues:
    case ParseStatus::TokenTooLong:
      NoteLimitRefusal(error, result.line, ParseLimitText(result.status));
      return false;
    case ParseStatus::Refused:
    case ParseStatus::OutOfMemory:
      NoteMemoryRefusal(error, data.rows, std::max(data.columns, 2));
      return false;
    case ParseStatus::Cancelled:
      return false;
  }
  ScratchRelease();
  const std::size_t rows = data.rows;
  Scratch.valueCounts.swap(data.valueCounts);
  for (int k = 0; k < data.columns; ++k) Scratch.cells[k].swap(data.cells[static_cast<std::size_t>(k)]);
  Scratch.held = data.columns;
  Scratch.capacity = rows;
  Scratch.rows = static_cast<int>(rows);
  ParseNotices = data.notices;
  ScratchNotices = data.notices;
  LastReadSize = size;
  return true;
}

// Reads and parses the file into Scratch, the limits checked line by line;
// sets `error` and returns false when it cannot.
bool ReadAndParse(const char* path, std::optional<ReaderError>& error) {
  DropPendingImage();
  unsigned long long size = 0;
  const char* cause = nullptr;
  const FileDescriptor fd = OpenRegularFile(path, size, cause);
  if (!fd.Valid()) {
    ReportLoadError(error, IDS_CANTOPEN, cause);
    return false;
  }
  const auto capacity =
      static_cast<ULONG>(std::max<unsigned long long>(2, std::min<unsigned long long>(size, PieceSize)));
  if (size == 0) {
    ReportLoadError(error, IDS_CANTALLOC, kEmptyCause);
    return false;
  }
  if (DosAllocMem(&PendingImage, capacity + kPieceSlack, PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR) {
    PendingImage = nullptr;
    ReportLoadError(error, IDS_CANTALLOC, "There is not enough memory to read it.");
    return false;
  }
  // A file beyond one full piece is mapped and parsed on all cores, once
  // its first piece has shown no line beyond the limits: a file refused
  // there is refused at once, however large it is.
  if (size > ParallelFrom) {
    const bool refused =
        RefusedInFirstPiece(fd.Get(), static_cast<unsigned char*>(PendingImage), capacity, error);
    DropPendingImage();
    return !refused && ParseMapped(fd.Get(), size, error);
  }
  // A file of several pieces has its line ends counted first, so that the
  // table is made once at its full size (and refused before parsing when
  // memory cannot hold it).
  unsigned long long lineBound = 0;
  if (size > capacity) {
    lineBound = CountLines(fd.Get(), static_cast<unsigned char*>(PendingImage), capacity, size);
    if (lineBound == 0) {
      DropPendingImage();
      ReportLoadError(error, IDS_CANTREAD);
      return false;
    }
  }
  ScratchStart(lineBound);
  ReaderSource source{
      fd.Get(), static_cast<unsigned char*>(PendingImage), capacity, size, 0, 0, false, 0, false, 0};
  ReaderCursor in{nullptr, nullptr, false, 0, &source};

  char text[80];
  const char* refusal = nullptr;
  int rows = 0;
  unsigned long lastRowLine = 0, previousRowLine = 0;
  ParseNotices = ReaderNotices{};
  while (!in.atEnd && refusal == nullptr) {
    const unsigned long line = in.line + 1;
    if (!ScratchRoomFor(rows)) break;
    if (ReadPlainRow(in, rows)) {
      previousRowLine = lastRowLine;
      lastRowLine = line;
      ++rows;
      continue;
    }
    int n = 0;
    const ReaderLine status = ReadLineTokens(in, TokenBuffer, n);
    if (source.failed) break;
    if (status == ReaderLine::TooManyValues) {
      refusal = "more than 10 values on one line (x and at most nine series)";
    } else if (status == ReaderLine::TokenTooLong) {
      std::snprintf(text, sizeof text, "a value longer than %d characters", kMaxTokenLength);
      refusal = text;
    } else if (n > 0 && !ScratchHold(n - 1)) {
      break;
    } else if (n > 0) {
      ScratchCounts[rows] = static_cast<std::uint8_t>(n);
      bool whole = true, anyNumber = false;
      for (int k = 0; k < n; ++k) {
        const TokenNumber number = ConvertToken(TokenBuffer[k]);
        ScratchCells[k][rows] = number.value;
        whole &= *number.stop == '\0';
        anyNumber |= number.stop != TokenBuffer[k];
      }
      if (!whole) [[unlikely]]
        NoteSurprisingRow(rows, line, anyNumber);
      previousRowLine = lastRowLine;
      lastRowLine = line;
      ++rows;
    }
    if (refusal != nullptr) NoteLimitRefusal(error, line, refusal);
  }
  if (Scratch.outOfMemory) {
    const unsigned long long rowsAtMost =
        Scratch.lineBound != 0 ? Scratch.lineBound : CountLines(fd.Get(), nullptr, 0, size);
    NoteMemoryRefusal(error, std::max<unsigned long long>(rowsAtMost, static_cast<unsigned long long>(rows)),
                      std::max(Scratch.neededColumns, 2));
    DropPendingImage();
    ScratchRelease();
    return false;
  }
  if (refusal != nullptr || source.failed || source.total == 0) {
    DropPendingImage();
    ScratchRelease();
    if (source.failed) ReportLoadError(error, IDS_CANTREAD, SystemCause(source.error));
    if (refusal == nullptr && !source.failed)
      ReportLoadError(error, IDS_CANTALLOC, kEmptyCause);  // it emptied
    return false;
  }
  Scratch.rows = rows;
  NoteLastRow(rows, lastRowLine, previousRowLine);
  ScratchNotices = ParseNotices;
  PendingImageSize = source.filled;
  LastReadSize = source.total;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tokenizer
// ---------------------------------------------------------------------------
ReaderCursor ReaderStart(const void* image, unsigned long size) {
  const auto* first = static_cast<const unsigned char*>(image);
  const unsigned char* last = first + size;
  if (size > 0 && last[-1] == 0x1A) --last;
  return ReaderCursor{first, last, false, 0, nullptr};
}

ReaderLine ReadLineTokens(ReaderCursor& in, char (*tokens)[kTokenChars], int& count) {
  const unsigned char* p = in.next;
  const unsigned char* end = in.end;
  bool minusCarried = false;
  count = 0;
  for (;;) {
    // Among separators; the end reads as the byte 255 and ends the line.
    if (!More(in, p, end)) break;
    const unsigned char c = TakeChar(p, end);
    const CharClass kind = kClasses[c];
    if (IsSeparatorClass(kind)) {
      minusCarried = kind == kMinus;
      if (kind == kLineEnd) {
        ++in.line;
        in.next = p;
        return ReaderLine::Read;
      }
      continue;
    }

    // A token starts with c. Its first character never sets afterE.
    if (count == kMaxLineValues) {
      in.next = p;
      return ReaderLine::TooManyValues;
    }
    char* slot = tokens[count++];
    int length = 0;
    if (minusCarried) slot[length++] = '-';
    slot[length++] = static_cast<char>(c);
    bool afterE = false;
    for (;;) {
      // A run of plain token characters, across pieces.
      const int runStart = length;
      do {
        for (; p != end && kClasses[*p] == kPlain; ++p) {
          if (length == kMaxTokenLength) {
            in.next = p;
            return ReaderLine::TokenTooLong;
          }
          slot[length++] = static_cast<char>(*p);
        }
      } while (p == end && More(in, p, end));
      if (length != runStart) afterE = false;
      if (p == end) break;

      const unsigned char d = TakeChar(p, end);
      const CharClass dKind = kClasses[d];
      if (IsSeparatorClass(dKind) && !(dKind == kMinus && afterE)) {
        slot[length] = '\0';
        minusCarried = dKind == kMinus;
        if (dKind == kLineEnd) {
          ++in.line;
          in.next = p;
          return ReaderLine::Read;
        }
        break;
      }
      if (length == kMaxTokenLength) {
        in.next = p;
        return ReaderLine::TokenTooLong;
      }
      slot[length++] = static_cast<char>(d);
      afterE = dKind == kLetterE;
    }
    slot[length] = '\0';
  }
  in.next = p;
  in.atEnd = true;
  return ReaderLine::Read;
}

double ReaderValue(const char* token) { return ConvertToken(token).value; }

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------
ReaderOutcome ReaderReadFile(const char* path) {
  ReaderOutcome outcome;
  ScratchNormalised.reset();
  ScratchReady = ReadAndParse(path, outcome.error);
  outcome.loaded = ScratchReady;
  return outcome;
}

void ShowReaderError(const std::optional<ReaderError>& error) {
  if (error)
    WinMessageBox(HWND_DESKTOP, App.ClientWindow, error->text.c_str(), error->title.c_str(), 0, error->style);
}

const ReaderNotices& ReaderLoadNotices() { return ScratchNotices; }

void ReaderSetMemoryLimit(unsigned long long bytes) { MemoryLimit = bytes; }

void ReaderSetProgress(const ReaderProgress& progress) { Progress = progress; }

void ReaderSetParallelFrom(unsigned long long bytes) { ParallelFrom = bytes; }

unsigned long long ReaderReadSize() { return LastReadSize; }

bool ReaderReadsInParallel(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<unsigned long long>(info.st_size) > ParallelFrom;
}

void ReaderSetPieceSize(unsigned long bytes) { PieceSize = std::clamp(bytes, 2ul, kReaderPiece); }

ReaderOutcome ReaderNormaliseScratch(const SortProgress& progress) {
  ReaderOutcome outcome;
  outcome.loaded = ScratchReady;
  if (!ScratchReady || ScratchNormalised) return outcome;
  const int rows = Scratch.rows;
  const std::uint8_t* counts = Scratch.valueCounts.data();
  // The cells that the commit would make missing are made missing here,
  // while each row is still where its value count is.
  const int full = rows > 0 ? *std::min_element(counts, counts + rows) : 0;
  for (int k = full; k < Scratch.held; ++k) {
    double* column = Scratch.cells[k].data();
    for (int r = 0; r < rows; ++r)
      if (k >= counts[r]) column[r] = MissingValue();
  }
  const int series = rows > 0 ? std::min(counts[rows - 1] - 1, kMaxSeries) : -1;
  double* columns[kColumns] = {};
  for (int k = 0; k < Scratch.held; ++k) columns[k] = Scratch.cells[k].data();
  NormaliseOutcome normalised;
  bool done = false;
  try {
    done = NormaliseColumns(columns, rows, series, progress, normalised);
  } catch (const std::bad_alloc&) {
    ReportLoadError(outcome.error, IDS_CANTALLOC, "There is not enough memory to sort its rows.");
  }
  if (!done) {
    ScratchReady = false;  // its rows may be half sorted: nothing to commit
    DropPendingImage();
    outcome.loaded = false;
    return outcome;
  }
  ScratchNormalised = normalised;
  return outcome;
}

ReaderCommitted ReaderCommit() {
  if (!ScratchReady) return ReaderCommitted{RowCount, std::nullopt};
  ScratchReady = false;
  const int rows = Scratch.rows;
  const auto n = static_cast<std::size_t>(rows);
  const std::uint8_t* counts = Scratch.valueCounts.data();
  // Columns that every row has are taken whole; behind them a cell that its
  // line did not give is missing, never a value left from earlier data. A
  // normalised scratch has its missing cells set already, and its rows are
  // no longer those of the counts.
  const bool normalised = ScratchNormalised.has_value();
  const int full = normalised ? Scratch.held : rows > 0 ? *std::min_element(counts, counts + rows) : 0;
  if (n <= static_cast<std::size_t>(kMaxRows)) {
    // A short file goes into the table as it is, the cells behind its rows
    // kept.
    DataTable.ShrinkTo(kMaxRows);
    for (int k = 0; k < kColumns; ++k) {
      double* column = DataTable[k];
      if (k < full) {
        std::memcpy(column, Scratch.cells[k].data(), sizeof(double) * n);
        continue;
      }
      for (std::size_t r = 0; r < n; ++r)
        column[r] = !normalised && k < counts[r] ? Scratch.cells[k][r] : MissingValue();
    }
  } else {
    // A long file's columns become the table, only those it uses.
    auto block = std::make_shared<DataBlock>();
    block->rows = n;
    const int used = std::max(Scratch.held, 2);
    for (int k = 0; k < used; ++k) {
      DataColumn& column = block->columns[k];
      column.swap(Scratch.cells[k]);
      column.resize(n, MissingValue());
      if (k >= full)
        for (std::size_t r = 0; r < n; ++r)
          if (k >= counts[r]) column[r] = MissingValue();
    }
    DataTable.Adopt(std::move(block));
  }
  RowCount = normalised ? ScratchNormalised->rows : rows;
  SeriesCount = rows > 0 ? counts[rows - 1] - 1 : -1;
  if (n <= static_cast<std::size_t>(kMaxRows)) {
    RowValueCounts.ShrinkTo(kMaxRows);  // the counts of a long file before go, as its cells do
    RowValueCounts.Reserve(n);
    std::memcpy(RowValueCounts.Data(), counts, n);
  } else {
    // A long file's counts are taken whole too, and the table's old ones
    // go: no second copy of them is made.
    RowValueCounts.Swap(Scratch.valueCounts);
    ScratchRelease();
  }
  ResetViewLocked();  // a new file is shown whole

  if (PendingImage != nullptr) {
    if (FileImage != nullptr) DosFreeMem(FileImage);
    FileImage = PendingImage;
    FileImageSize = PendingImageSize;
    PendingImage = nullptr;
    PendingImageSize = 0;
  } else {
    // A file parsed where it was mapped leaves no block: none is the last file's.
    ReaderReleaseImage();
    FileImageSize = 0;
  }
  return ReaderCommitted{rows, ScratchNormalised};
}

void ReaderDiscard() {
  ScratchReady = false;
  ScratchRelease();
  DropPendingImage();
}

void ReaderReleaseImage() {
  if (FileImage == nullptr) return;
  DosFreeMem(FileImage);
  FileImage = nullptr;
}

void ReaderShowLoadedPath(const char* path) {
  std::snprintf(LastLoadedPath, sizeof LastLoadedPath, "%s", path);
  WinSetWindowText(App.FrameWindow, LastLoadedPath);
}

bool LoadDataFile(const char* path) {
  const ReaderOutcome outcome = ReaderReadFile(path);
  if (!outcome.loaded) {
    ShowReaderError(outcome.error);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ReaderCommit();
  }
  ReaderShowLoadedPath(path);
  return true;
}

FileDescriptor ReaderOpenRegularFile(const char* path, unsigned long long& size, const char*& cause) {
  return OpenRegularFile(path, size, cause);
}
