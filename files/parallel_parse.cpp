// The parallel parse of a whole data file image.
//
//  - Characters: the byte classes of the tokenizer
//  - Tokens: one line's tokens as spans of the image
//  - Conversion: ReaderValue's rule on a span, read in place
//  - Work: pieces shared among threads, progress and cancel
//  - Counting: the first pass, rows and limits per piece
//  - Filling: the second pass, values and notices per piece
//  - ParseImage: the two passes, and the pieces' results joined in file order
#include "files/parallel_parse.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "data/data_set.h"
#include "files/decimal.h"
#include "files/line_pieces.h"

namespace {

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------

// The classes of the serial tokenizer's bytes.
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

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------

// A token: bytes [begin, end) of the image, its carried minus included. The
// serial tokenizer's tokens are contiguous in the image: a carried minus is
// the byte right before the token, and the only byte it drops, a carriage
// return before a line feed, ends a token.
struct TokenSpan {
  const unsigned char* begin;
  const unsigned char* end;
};

enum class LineStatus { Ended, AtEnd, TooManyValues, TokenTooLong };

// Reads the line at p as ReadLineTokens does: its tokens into spans[0..count),
// p past its line end (Ended) or at `end` (AtEnd). On a limit p is left
// inside the line.
inline LineStatus ReadLine(const unsigned char*& p, const unsigned char* end, TokenSpan* spans, int& count) {
  bool minus = false;
  count = 0;
  while (p != end) {
    unsigned char c = *p++;
    if (c == '\r' && p != end && *p == '\n') c = *p++;
    const CharClass kind = kClasses[c];
    if (kind >= kSeparator) {
      if (kind == kLineEnd) return LineStatus::Ended;
      minus = kind == kMinus;
      continue;
    }
    if (count == kMaxLineValues) return LineStatus::TooManyValues;
    const unsigned char* start = p - 1 - (minus ? 1 : 0);
    bool afterE = false;  // the token's first character never sets it
    for (;;) {
      const unsigned char* run = p;
      while (p != end && kClasses[*p] == kPlain) ++p;
      if (p - start > kMaxTokenLength) return LineStatus::TokenTooLong;
      if (p != run) afterE = false;
      if (p == end) {
        spans[count++] = {start, p};
        return LineStatus::AtEnd;
      }
      const unsigned char* tokenEnd = p;
      unsigned char d = *p++;
      if (d == '\r' && p != end && *p == '\n') d = *p++;
      const CharClass dKind = kClasses[d];
      if (dKind >= kSeparator && !(dKind == kMinus && afterE)) {
        spans[count++] = {start, tokenEnd};
        if (dKind == kLineEnd) return LineStatus::Ended;
        minus = dKind == kMinus;
        break;
      }
      if (p - start > kMaxTokenLength) return LineStatus::TokenTooLong;
      afterE = dKind == kLetterE;
    }
  }
  return LineStatus::AtEnd;
}

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------

// The longest token with its terminator, and the slack of the wide reads.
constexpr int kTokenBuffer = kMaxTokenLength + 1 + 8;

// Too large or too small for a double: strtod in the "C" locale gives
// infinity or zero, and where the number ends.
TokenNumber OutOfRange(const char* number, const char* end) {
  char text[kTokenBuffer] = {};
  const auto length = static_cast<std::size_t>(end - number);
  std::memcpy(text, number, length);
  const locale_t classic = ClassicLocale();
  char* last = nullptr;
  const double value =
      classic != static_cast<locale_t>(nullptr) ? strtod_l(text, &last, classic) : std::strtod(text, &last);
  return {value, number + (last - text)};
}

// ReaderValue's conversion of the token [token, end): the byte at `end`
// must be one that ends a token (a separator, a carriage return, a zero),
// and 8 bytes after it must be readable.
inline TokenNumber ConvertSpan(const char* token, const char* end) {
  const char* p = token;
  while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;  // atof skips white space first
  if (p == end) return {0.0, token};
  const char* number = p;
  if (*p == '+') {
    ++p;
    if (p == end || *p == '-' || *p == '+') return {0.0, token};  // one sign only
  }
  if (const TokenNumber fast = FastDecimal<true>(p); fast.stop != nullptr) return fast;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(p, end, value);
  if (error == std::errc()) return {value, stop};
  if (error == std::errc::result_out_of_range) return OutOfRange(number, end);
  return {0.0, token};
}

// The same for a token anywhere in the image: one too near the image's end
// for ConvertSpan's reads is converted from a copy.
inline TokenNumber ConvertToken(const TokenSpan& span, const unsigned char* imageEnd) {
  const auto* token = reinterpret_cast<const char*>(span.begin);
  const auto* end = reinterpret_cast<const char*>(span.end);
  if (imageEnd - span.end > 8) return ConvertSpan(token, end);
  char text[kTokenBuffer] = {};
  std::memcpy(text, token, static_cast<std::size_t>(end - token));
  const TokenNumber number = ConvertSpan(text, text + (end - token));
  return {number.value, token + (number.stop - text)};
}

// ---------------------------------------------------------------------------
// Work
// ---------------------------------------------------------------------------

constexpr std::ptrdiff_t kTickBytes = 1 << 16;            // bytes between looks at the cancel flag
constexpr std::chrono::milliseconds kReportInterval{20};  // between progress reports while threads work

// The progress and the cancel flag of one parse, shared by its threads.
struct ParseWork {
  const ParseOptions& options;
  std::uint64_t total;                 // bytes both passes scan
  std::atomic<std::uint64_t> done{0};  // bytes scanned so far
  std::atomic<bool> cancelled{false};  // the cancel flag was seen set
  const std::thread::id caller = std::this_thread::get_id();
  std::uint64_t reported = 0;  // calling thread only: done at the last report

  // Counts `bytes` scanned; false once the parse is cancelled. When the
  // calling thread parses itself, it reports the progress now and then.
  bool Tick(std::ptrdiff_t bytes) {
    const std::uint64_t now = done.fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed) +
                              static_cast<std::uint64_t>(bytes);
    if (std::this_thread::get_id() == caller && now - reported >= total / 128 + 1) Report();
    return !Cancelled();
  }

  // Calling thread only: gives the progress, if it changed.
  void Report() {
    const std::uint64_t now = done.load(std::memory_order_relaxed);
    if (!options.progress || now == reported) return;
    reported = now;
    options.progress(now, total);
  }

  bool Cancelled() {
    if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed))
      cancelled.store(true, std::memory_order_relaxed);
    return cancelled.load(std::memory_order_relaxed);
  }
};

// Runs job(piece) for every piece on up to `threads` threads while the
// calling thread reports the progress; one piece, or no thread to be had,
// and the calling thread runs them itself. A job that returns false stops
// the pieces after its own.
template <class Job>
void RunPieces(std::size_t pieces, unsigned threads, ParseWork& work, Job job) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> stopAt{pieces};
  auto takePieces = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= pieces || k > stopAt.load(std::memory_order_relaxed)) break;
      if (!job(k)) {
        std::size_t at = stopAt.load(std::memory_order_relaxed);
        while (k < at && !stopAt.compare_exchange_weak(at, k, std::memory_order_relaxed)) {
        }
      }
    }
  };
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, threads), pieces);
  std::mutex lock;
  std::condition_variable finished;
  std::size_t running = 0;
  std::vector<std::thread> started;
  for (std::size_t t = 0; wanted > 1 && t < wanted; ++t) {
    try {
      started.emplace_back([&] {
        takePieces();
        std::lock_guard<std::mutex> guard(lock);
        if (--running == 0) finished.notify_all();
      });
      std::lock_guard<std::mutex> guard(lock);
      ++running;
    } catch (const std::system_error&) {
      break;
    }
  }
  if (started.empty()) {
    takePieces();
    return;
  }
  std::unique_lock<std::mutex> guard(lock);
  while (!finished.wait_for(guard, kReportInterval, [&] { return running == 0; })) {
    guard.unlock();
    work.Report();
    guard.lock();
  }
  guard.unlock();
  for (std::thread& t : started) t.join();
}

// ---------------------------------------------------------------------------
// Counting
// ---------------------------------------------------------------------------

// What the first pass found in a piece; lines count from the piece's start.
struct PieceCount {
  std::size_t rows = 0;
  unsigned long lineEnds = 0;
  int maxValues = 0;
  ParseStatus status = ParseStatus::Done;
  unsigned long failedLine = 0;  // the line that broke a limit
  int lastValues = 0, previousValues = 0;
  unsigned long lastLine = 0, previousLine = 0;  // of the last two rows
};

bool CountPiece(const unsigned char* p, const unsigned char* end, ParseWork& work, PieceCount& count) {
  TokenSpan spans[kMaxLineValues];
  const unsigned char* ticked = p;
  while (p != end) {
    if (p - ticked >= kTickBytes) {
      if (!work.Tick(p - ticked)) {
        count.status = ParseStatus::Cancelled;
        return false;
      }
      ticked = p;
    }
    const unsigned long line = count.lineEnds + 1;
    int n = 0;
    const LineStatus status = ReadLine(p, end, spans, n);
    if (status == LineStatus::TooManyValues || status == LineStatus::TokenTooLong) {
      count.status =
          status == LineStatus::TooManyValues ? ParseStatus::TooManyValues : ParseStatus::TokenTooLong;
      count.failedLine = line;
      return false;
    }
    count.lineEnds += status == LineStatus::Ended ? 1 : 0;
    if (n == 0) continue;
    ++count.rows;
    count.maxValues = std::max(count.maxValues, n);
    count.previousValues = count.lastValues;
    count.previousLine = count.lastLine;
    count.lastValues = n;
    count.lastLine = line;
  }
  work.Tick(p - ticked);
  return true;
}

// ---------------------------------------------------------------------------
// Filling
// ---------------------------------------------------------------------------

// What the second pass found in a piece; lines count from the file's start.
struct PieceFill {
  ReaderNotices notices{};
  bool xIncreasing = true;
  double firstX = 0.0, lastX = 0.0;
};

void NoteLine(ReaderNoticeLines& kind, unsigned long line) {
  if (kind.count < kNoticeLines) kind.lines[kind.count] = line;
  if (kind.count < std::numeric_limits<int>::max()) ++kind.count;
}

// Where the second pass writes a piece's rows.
struct FillTarget {
  double* cells[kMaxLineValues];
  std::uint8_t* valueCounts;
  int columns;
  const unsigned char* imageEnd;
};

// The common line in one scan, as the serial reader's ReadPlainRow reads
// it: numbers that end at a separator, at most kMaxLineValues of them, each
// read as ConvertToken reads it, into row `row`; `count` gets their number.
// Anything else returns false with p untouched, for ReadLine to read. The
// line must end inside [p, end), with 8 bytes readable after `end`.
inline bool ReadPlainRow(const unsigned char*& at, const unsigned char* end, double* const* cells,
                         std::size_t row, int& count) {
  const unsigned char* p = at;
  bool minus = false;  // the carried minus: the byte before the token is "-"
  int n = 0;
  for (;;) {
    unsigned char c = *p;
    CharClass kind = kClasses[c];
    if (kind == kSeparator) {
      // A blank, comma or tab with or without a minus after it, at once.
      const bool sign = p[1] == '-';
      p += sign ? 2 : 1;
      minus = sign;
      c = *p;
      kind = kClasses[c];
    }
    if (kind >= kSeparator) {
      ++p;
      if (kind == kLineEnd) break;
      minus = kind == kMinus;
      continue;
    }
    if (c == '\r' && p[1] == '\n') {  // dropped before the line feed
      ++p;
      continue;
    }
    if (!((c >= '0' && c <= '9') || c == '.') || n == kMaxLineValues) return false;
    const char* token = reinterpret_cast<const char*>(p) - (minus ? 1 : 0);
    TokenNumber number = FastDecimal<true>(token);
    if (number.stop == nullptr) {
      const auto [stop, error] = std::from_chars(token, reinterpret_cast<const char*>(end), number.value);
      if (error != std::errc()) return false;
      number.stop = stop;
    }
    const auto* stop = reinterpret_cast<const unsigned char*>(number.stop);
    // The number must be the whole token: what follows it ends the token.
    if (kClasses[*stop] < kSeparator && !(*stop == '\r' && stop[1] == '\n')) return false;
    if (number.stop - token > kMaxTokenLength) return false;
    cells[n++][row] = number.value;
    p = stop;
  }
  if (n == 0) return false;
  count = n;
  at = p;
  return true;
}

// The line at p read by ReadLine into row `row` (when it holds values), its
// surprises noted. The first pass found no limit broken.
inline int ReadAnyRow(const unsigned char*& p, const unsigned char* end, std::size_t row, unsigned long line,
                      const FillTarget& target, PieceFill& fill) {
  TokenSpan spans[kMaxLineValues];
  int n = 0;
  ReadLine(p, end, spans, n);
  bool whole = true, anyNumber = false;
  int partly = -1;  // the first token not wholly a number
  for (int k = 0; k < n; ++k) {
    const TokenNumber number = ConvertToken(spans[k], target.imageEnd);
    target.cells[k][row] = number.value;
    // As in the serial reader, whose tokens are strings: a number that ends
    // at a zero byte ends where its token's string ends.
    const bool tokenWhole =
        number.stop == reinterpret_cast<const char*>(spans[k].end) || *number.stop == '\0';
    if (!tokenWhole && partly < 0) partly = k;
    whole &= tokenWhole;
    anyNumber |= number.stop != reinterpret_cast<const char*>(spans[k].begin);
  }
  if (whole) return n;
  if (!anyNumber) {
    NoteLine(fill.notices.noNumber, line);
    return n;
  }
  if (fill.notices.partlyNumber.count == 0) {
    const TokenSpan& token = spans[partly];
    std::memcpy(fill.notices.firstPartToken, token.begin, static_cast<std::size_t>(token.end - token.begin));
  }
  NoteLine(fill.notices.partlyNumber, line);
  return n;
}

bool FillPiece(const unsigned char* p, const unsigned char* end, std::size_t row, unsigned long line,
               const FillTarget& target, ParseWork& work, PieceFill& fill) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Lines read in one scan need their line end inside the piece and room
  // for the wide reads after it.
  const bool plain = p != end && kClasses[end[-1]] == kLineEnd && target.imageEnd - end >= 8;
  const std::size_t firstRow = row;
  const unsigned char* ticked = p;
  double previousX = 0.0;
  for (; p != end; ++line) {
    if (p - ticked >= kTickBytes) {
      if (!work.Tick(p - ticked)) return false;
      ticked = p;
    }
    int n = 0;
    if (!(plain && ReadPlainRow(p, end, target.cells, row, n)))
      n = ReadAnyRow(p, end, row, line, target, fill);
    if (n == 0) continue;
    for (int k = n; k < target.columns; ++k) target.cells[k][row] = kNaN;
    target.valueCounts[row] = static_cast<std::uint8_t>(n);
    const double x = target.cells[0][row];
    if (row == firstRow)
      fill.firstX = x;
    else
      fill.xIncreasing &= x > previousX;
    fill.xIncreasing &= !std::isnan(x);
    previousX = fill.lastX = x;
    ++row;
  }
  work.Tick(p - ticked);
  return true;
}

// Adds a piece's lines of one kind after those of the pieces before it.
void JoinNoticeLines(ReaderNoticeLines& into, const ReaderNoticeLines& piece) {
  for (int k = 0; k < std::min(piece.count, kNoticeLines); ++k) NoteLine(into, piece.lines[k]);
  into.count = static_cast<int>(std::min<long long>(
      std::numeric_limits<int>::max(),
      static_cast<long long>(into.count) + piece.count - std::min(piece.count, kNoticeLines)));
}

// ---------------------------------------------------------------------------
// ParseImage
// ---------------------------------------------------------------------------

// The failure of the first piece, in file order, that broke a limit.
bool FirstFailure(const std::vector<PieceCount>& counts, ParseResult& result) {
  unsigned long lines = 0;
  for (const PieceCount& count : counts) {
    if (count.status == ParseStatus::TooManyValues || count.status == ParseStatus::TokenTooLong) {
      result.status = count.status;
      result.line = lines + count.failedLine;
      return true;
    }
    lines += count.lineEnds;
  }
  return false;
}

// The shape of the rows the first pass counted, and the short last row.
void TakeShape(const std::vector<PieceCount>& counts, ParsedRows& data) {
  unsigned long lines = 0;
  bool haveLast = false;
  int lastValues = 0, previousValues = 0;
  unsigned long lastLine = 0, previousLine = 0;
  for (const PieceCount& count : counts) {
    data.rows += count.rows;
    data.columns = std::max(data.columns, count.maxValues);
    if (count.rows > 0) {
      previousValues = count.rows > 1 ? count.previousValues : lastValues;
      previousLine = count.rows > 1 ? lines + count.previousLine : lastLine;
      lastValues = count.lastValues;
      lastLine = lines + count.lastLine;
      haveLast = true;
    }
    lines += count.lineEnds;
  }
  data.seriesCount = haveLast ? lastValues - 1 : -1;
  if (data.rows >= 2 && lastValues < previousValues) {
    data.notices.lastValues = lastValues;
    data.notices.previousValues = previousValues;
    data.notices.lastLine = lastLine;
    data.notices.previousLine = previousLine;
  }
}

bool Allocate(ParsedRows& data) {
  try {
    data.cells.resize(static_cast<std::size_t>(data.columns));
    for (DataColumn& column : data.cells) {
      ReserveToGrow(column, data.rows);  // a followed file's rows go in place
      column.resize(data.rows);
    }
    data.valueCounts.resize(data.rows);
    return true;
  } catch (const std::bad_alloc&) {
    data.cells = {};
    data.valueCounts = {};
    return false;
  }
}

// The pieces' notices and x order, joined in file order.
void JoinFills(const std::vector<PieceFill>& fills, const std::vector<PieceCount>& counts, ParsedRows& data) {
  bool haveX = false;
  double lastX = 0.0;
  for (std::size_t k = 0; k < fills.size(); ++k) {
    const ReaderNotices& piece = fills[k].notices;
    if (data.notices.partlyNumber.count == 0 && piece.partlyNumber.count > 0)
      std::memcpy(data.notices.firstPartToken, piece.firstPartToken, sizeof piece.firstPartToken);
    JoinNoticeLines(data.notices.noNumber, piece.noNumber);
    JoinNoticeLines(data.notices.partlyNumber, piece.partlyNumber);
    if (counts[k].rows == 0) continue;
    data.xIncreasing &= fills[k].xIncreasing && (!haveX || fills[k].firstX > lastX);
    lastX = fills[k].lastX;
    haveX = true;
  }
}

}  // namespace

ParseResult ParseImage(const void* image, std::size_t size, const ParseOptions& options) {
  const auto* bytes = static_cast<const unsigned char*>(image);
  if (size > 0 && bytes[size - 1] == 0x1A) --size;  // the Ctrl-Z that ends the image is not data
  const unsigned threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  const std::size_t pieceBytes = options.pieceBytes != 0 ? options.pieceBytes : kLinePieceMinBytes;
  const std::size_t wanted = std::clamp<std::size_t>(size / pieceBytes, 1, 4 * std::size_t{threads});
  const std::vector<LinePiece> pieces = SplitAtLineEnds(bytes, size, wanted);
  ParseWork work{options, 2 * std::uint64_t{size}};
  ParseResult result;

  std::vector<PieceCount> counts(pieces.size());
  // Each piece's findings are kept in the thread until it is done: the
  // neighbours in `counts` would share cache lines.
  RunPieces(pieces.size(), threads, work, [&](std::size_t k) {
    PieceCount count;
    const bool done = CountPiece(bytes + pieces[k].begin, bytes + pieces[k].end, work, count);
    counts[k] = count;
    return done;
  });
  work.Report();
  if (work.Cancelled()) {
    result.status = ParseStatus::Cancelled;
    return result;
  }
  if (FirstFailure(counts, result)) return result;
  if (options.release) options.release(bytes, size);
  ParsedRows& data = result.data;
  TakeShape(counts, data);
  if (options.admit && !options.admit(data.rows, data.columns)) {
    result.status = ParseStatus::Refused;
    return result;
  }
  if (!Allocate(data)) {
    result.status = ParseStatus::OutOfMemory;
    return result;
  }

  FillTarget target{};
  for (int k = 0; k < data.columns; ++k) target.cells[k] = data.cells[static_cast<std::size_t>(k)].data();
  target.valueCounts = data.valueCounts.data();
  target.columns = data.columns;
  target.imageEnd = bytes + size;
  std::vector<std::size_t> firstRows(pieces.size());
  std::vector<unsigned long> firstLines(pieces.size());
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    firstRows[k] = firstRows[k - 1] + counts[k - 1].rows;
    firstLines[k] = firstLines[k - 1] + counts[k - 1].lineEnds;
  }
  std::vector<PieceFill> fills(pieces.size());
  RunPieces(pieces.size(), threads, work, [&](std::size_t k) {
    PieceFill fill;
    const bool done = FillPiece(bytes + pieces[k].begin, bytes + pieces[k].end, firstRows[k],
                                firstLines[k] + 1, target, work, fill);
    fills[k] = fill;
    if (options.release) options.release(bytes + pieces[k].begin, pieces[k].end - pieces[k].begin);
    return done;
  });
  work.Report();
  if (work.Cancelled()) {
    result = ParseResult{};
    result.status = ParseStatus::Cancelled;
    return result;
  }
  JoinFills(fills, counts, data);
  return result;
}

const char* ParseLimitText(ParseStatus status) {
  static_assert(kMaxTokenLength == 317 && kMaxLineValues == 10, "the refusals name the limits");
  switch (status) {
    case ParseStatus::TooManyValues:
      return "more than 10 values on one line (x and at most nine series)";
    case ParseStatus::TokenTooLong:
      return "a value longer than 317 characters";
    default:
      return nullptr;
  }
}
