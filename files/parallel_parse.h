// The parse of a whole data file image of any length into columns, on all
// cores, with the serial reader's format rules, values, limits and notices.
//
// Two passes over pieces split at line ends (files/line_pieces.h), a few
// pieces a thread, taken in turn: the first counts the rows and values of each
// piece and finds the first line that breaks a limit; then the columns are
// allocated once, at their final size; the second converts each piece's
// tokens straight into its rows of the columns. The text is read where it
// lies (no copy), and the only large blocks held are the columns.
//
// The rules are those of files/reader.h: the ten separators, the carried
// and exponent minus, a carriage return before a line feed dropped, a
// Ctrl-Z that ends the image ignored, line feed and form feed ending a line;
// values by ReaderValue bit for bit; at most kMaxLineValues values a line and
// kMaxTokenLength characters a token, the first line in file order that
// breaks either reported. There is no limit on the rows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/column.h"
#include "files/reader.h"

// How a parse ended.
enum class ParseStatus {
  Done,           // every line was read; the rows are in the result
  TooManyValues,  // `line` holds more than kMaxLineValues values
  TokenTooLong,   // `line` holds a token longer than kMaxTokenLength characters
  Refused,        // the caller's `admit` refused the rows and columns counted
  OutOfMemory,    // the columns could not be allocated
  Cancelled,      // the cancel flag was seen set
};

// The rows of a file, as columns.
struct ParsedRows {
  std::size_t rows = 0;  // lines that hold at least one value
  int columns = 0;       // columns held: the most values any row has, 0..kMaxLineValues
  int seriesCount = -1;  // values of the last row minus one (x); -1 when there are no rows
  // cells[k][r]: value k (0 is x, 1..9 the series) of row r, for k < columns;
  // NaN where row r has fewer than k + 1 values. Each has `rows` elements.
  std::vector<DataColumn> cells;
  CountColumn valueCounts;  // values of row r's line, 1..columns; `rows` elements
  bool xIncreasing = true;  // x strictly increases from row to row (no NaN)
  ReaderNotices notices{};  // as ReaderLoadNotices() gives them for the same file
};

struct ParseResult {
  ParseStatus status = ParseStatus::Done;
  unsigned long line = 0;  // TooManyValues, TokenTooLong: the line, counting every line from 1
  // Done: the rows. Refused and OutOfMemory: `rows`, `columns` and
  // `seriesCount` as counted, no cells. Otherwise empty.
  ParsedRows data;
};

struct ParseOptions {
  // Called on the calling thread about every 20 ms and after each pass,
  // with the work done so far and the whole work, both in bytes scanned
  // (each of the two passes scans the image once); the last call of a
  // parse that ran to its end gives done == total. While the threads parse,
  // the calling thread only waits and reports.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
  // Read by the parsing threads every 64 KB or so and after each pass; once
  // set, the parse stops and gives Cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Asked on the calling thread, after the first pass, before anything large
  // is allocated: false refuses the parse (Refused), for example when
  // ParsedRowsBytes(rows, columns) exceeds the memory at hand.
  std::function<bool(std::size_t rows, int columns)> admit;
  // Called with bytes of the image that the parse will not read again: after
  // the first pass the whole image, after the second each piece once it is
  // done. A mapped file can give their pages back, so that the image and
  // the cells are not both resident in full. From any thread.
  std::function<void(const void* begin, std::size_t bytes)> release;
  // Threads to use; 0 for one per hardware thread.
  unsigned threads = 0;
  // The smallest piece a thread takes, in bytes; 0 for kLinePieceMinBytes.
  // Tests make it small to put piece boundaries everywhere.
  std::size_t pieceBytes = 0;
};

// Parses bytes [0, size) of `image`. The image is only read, and must stay
// unchanged during the call. The result owns everything it holds. Uses no
// global state: any thread may call it, and calls may run side by side.
// Threads are started for the call and joined before it returns.
ParseResult ParseImage(const void* image, std::size_t size, const ParseOptions& options = {});

// The bytes a result of `rows` rows in `columns` columns holds.
constexpr std::uint64_t ParsedRowsBytes(std::uint64_t rows, int columns) {
  return rows * (static_cast<std::uint64_t>(columns) * sizeof(double) + sizeof(std::uint8_t));
}

// The serial reader's words for a limit, to follow "Line N: " in its
// refusal ("more than 10 values on one line ..."); null for other statuses.
const char* ParseLimitText(ParseStatus status);
