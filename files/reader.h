// The data file reader: the tokenizer, the number conversion and the load
// of a whole file into the data table.
//
// A file is read as raw bytes in pieces of bounded size, and the tokenizer
// parses each piece into the reader's own scratch table as it comes, so a
// file beyond the limits is refused at the line that passes them, however
// large it is. The table has as many rows as the file and memory hold: a
// file of several pieces has its lines counted first, so that the table is
// made once at its size. A cell that its line does not give is missing
// (NaN). Only a file that was read and parsed in full is copied into
// DataTable, under SharedDataLock, so a failed or refused load leaves every
// shared item as it was.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "data/shared.h"
#include "files/normalise.h"
#include "platform/os/file_descriptor.h"

constexpr int kMaxLineValues = kColumns;           // values a data line may hold: x and nine series
constexpr int kMaxTokenLength = kTokenChars - 1;   // characters a token may hold
constexpr unsigned long kReaderPiece = 1ul << 20;  // bytes read from a file at a time

struct ReaderSource;  // a file being read piece by piece

// A read position in a file image. Files with either line-end convention
// read alike: a carriage return directly before a line feed is dropped, and
// a Ctrl-Z that ends the image is not data.
struct ReaderCursor {
  const unsigned char* next;
  const unsigned char* end;
  bool atEnd;            // the end was read (the stream's end-of-file indicator)
  unsigned long line;    // line ends (line feeds and form feeds) read so far
  ReaderSource* source;  // gives the next piece when `next` meets `end`; null for a whole image
};

// A cursor at the start of `size` bytes at `image`.
ReaderCursor ReaderStart(const void* image, unsigned long size);

// What ReadLineTokens found on a line.
enum class ReaderLine {
  Read,           // the line was read; `count` says how many tokens it held
  TooManyValues,  // the line holds more than kMaxLineValues tokens
  TokenTooLong,   // a token is longer than kMaxTokenLength characters
};

// Reads one line: its tokens go into consecutive slots of `tokens` as
// zero-terminated strings, `count` gets their number. Slots beyond `count`
// keep their contents. On a limit the rest of the line is left unread.
ReaderLine ReadLineTokens(ReaderCursor& in, char (*tokens)[kTokenChars], int& count);

// The value of a token by the rule of atof in the "C" locale, whatever the
// process locale: the longest leading decimal floating-point number
// (infinity and NaN forms included), 0.0 when there is none.
double ReaderValue(const char* token);

// What a load found surprising in the format, though it read the file.
// Line numbers count every line of the file from 1, blank ones included.
constexpr int kNoticeLines = 3;  // line numbers kept for each kind of surprise
struct ReaderNoticeLines {
  int count;                          // lines of this kind
  unsigned long lines[kNoticeLines];  // the first of them, in file order
};
struct ReaderNotices {
  ReaderNoticeLines noNumber;        // rows none of whose tokens begins with a number: rows of zeros
  ReaderNoticeLines partlyNumber;    // rows with a number and a token that is not wholly one
  char firstPartToken[kTokenChars];  // the first such token, as read
  int lastValues;                    // values on the last line that made a row, when fewer
  int previousValues;                //   than on the row before it; otherwise both are 0
  unsigned long lastLine, previousLine;
};

// Why a load failed: the error box a command shows for it (title, text,
// style), and the reason in a few words for a title ("Unable to open
// selected file. The file does not exist.", "line 7: ...").
struct ReaderError {
  std::string title;
  std::string text;
  ULONG style;
  std::string reason;
};

// What ReaderReadFile did: loaded, or an error; neither when it was cancelled.
struct ReaderOutcome {
  bool loaded = false;
  std::optional<ReaderError> error;
  explicit operator bool() const { return loaded; }
};

// Reads and parses the file into the reader's scratch table. It shows no
// box: on failure no shared item has changed, and the outcome holds the
// error for the caller to show. Only a regular file is read: a folder, a
// device, a FIFO or a file of the kernel's pseudo file systems cannot be
// opened.
ReaderOutcome ReaderReadFile(const char* path);

// Shows the error box of a failed load, owned by ClientWindow; nothing when
// there is no error.
void ShowReaderError(const std::optional<ReaderError>& error);

// The surprises of the last ReaderReadFile that succeeded.
const ReaderNotices& ReaderLoadNotices();

// The memory a load may hold, in bytes; 0 (the default) takes the
// system's available memory (MemAvailable). A file whose table would need
// more is refused before anything changes, with its rows and the memory
// they need.
void ReaderSetMemoryLimit(unsigned long long bytes);

// What a load of a file of several pieces, parsed on all cores, reports:
// `report` (on the loading thread) with the bytes scanned and the bytes to
// scan, and `cancel`, which stops it when set (the load then fails with
// no error). Empty: no report, no cancel.
struct ReaderProgress {
  std::function<void(unsigned long long done, unsigned long long total)> report;
  const std::atomic<bool>* cancel = nullptr;
};
void ReaderSetProgress(const ReaderProgress& progress);

// Files longer than `bytes` (default kReaderPiece) are mapped and parsed
// on all cores, shorter ones read in pieces; both give the same answers.
void ReaderSetParallelFrom(unsigned long long bytes);
// The bytes of the file that the last ReaderReadFile that succeeded read.
unsigned long long ReaderReadSize();
// Whether ReaderReadFile would parse the file at `path` on all cores.
bool ReaderReadsInParallel(const char* path);

// The size of the pieces ReaderReadFile reads, from 1 byte up to
// kReaderPiece (the default); smaller pieces let tests reach every boundary.
void ReaderSetPieceSize(unsigned long bytes);

// Sorts and merges the scratch table of the last ReaderReadFile that
// succeeded on the calling thread, as NormaliseRowsLocked would sort and
// merge it once committed, so that the commit takes it as it is and the
// lock is held for a copy at most. `progress` reports the sort and can
// cancel it. Loaded when the table may be committed; else nothing is left
// to commit, and the error says why (none when it was cancelled).
// "Read Single Col" is not applied here (CommitLoadLocked applies it).
ReaderOutcome ReaderNormaliseScratch(const SortProgress& progress);

// What ReaderCommit committed: the rows the file gave, and the sort and
// merge that ReaderNormaliseScratch gave them, if it ran.
struct ReaderCommitted {
  int rowsRead = 0;
  std::optional<NormaliseOutcome> normalised;
};

// Copies the scratch table of the last ReaderReadFile that succeeded into
// DataTable, RowValueCounts, RowCount and SeriesCount, and makes its block
// the FileImage: the last piece read, which is the whole file when the file
// fits in one; the view goes back to full. The caller holds SharedDataLock.
// RowValueCounts keeps the file's order of rows. Nothing when there is no
// such table (rowsRead is then RowCount).
ReaderCommitted ReaderCommit();

// Frees the FileImage of the last load, if any.
void ReaderReleaseImage();

// Frees the scratch table of the last ReaderReadFile without committing it,
// as a load cancelled after its read must: a later ReaderCommit changes
// nothing.
void ReaderDiscard();

// After a commit: LastLoadedPath := path, and the frame window shows it.
void ReaderShowLoadedPath(const char* path);

// The reader's part of a load: read, commit under SharedDataLock, remember
// and show the path; File > Open adds the normal mode and the normalisation
// (CommitLoadLocked). True when the file was loaded; else its error box is
// shown.
bool LoadDataFile(const char* path);

// The file at `path` opened for reading, with its size, when it is a
// regular file (the same test ReaderReadFile makes); else an invalid one,
// and `cause` says why in a sentence.
FileDescriptor ReaderOpenRegularFile(const char* path, unsigned long long& size, const char*& cause);
