// The data file reader: the tokenizer, the number conversion and the load
// of a whole file into the data table.
//
// A file is read once, as raw bytes, into the file image; the tokenizer then
// parses the image into the reader's own scratch table. Only a file that was
// read and parsed in full is copied into DataTable, under SharedDataLock, so
// a failed or refused load leaves every shared item as it was.
#pragma once

#include "data/shared.h"

constexpr int kMaxLineValues = kColumns;          // values a data line may hold: x and nine series
constexpr int kMaxTokenLength = kTokenChars - 1;  // characters a token may hold

// A read position in a file image. Files with either line-end convention
// read alike: a carriage return directly before a line feed is dropped, and
// a Ctrl-Z that ends the image is not data.
struct ReaderCursor {
  const unsigned char* next;
  const unsigned char* end;
  bool atEnd;          // the end was read (the stream's end-of-file indicator)
  unsigned long line;  // line ends (line feeds and form feeds) read so far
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

// Reads and parses the file into the reader's scratch table. On failure
// shows the error box, owned by ClientWindow, and returns false; no shared
// item has changed then.
bool ReaderReadFile(const char* path);

// Copies the scratch table of the last ReaderReadFile that succeeded into
// DataTable, RowValueCounts, RowCount and SeriesCount, and makes its image
// the FileImage. The caller holds SharedDataLock.
void ReaderCommit();

// Frees the FileImage of the last load, if any.
void ReaderReleaseImage();

// After a commit: LastLoadedPath := path, and the frame window shows it.
void ReaderShowLoadedPath(const char* path);

// The reader's part of a load: read, commit under SharedDataLock, remember
// and show the path; File > Open adds the normal mode and the normalisation
// (CommitLoadLocked). True when the file was loaded.
bool LoadDataFile(const char* path);

// Shows string `stringId` of the string table in an error box.
void ShowLoadError(HWND owner, ULONG stringId);
