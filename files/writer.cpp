// The data file writer: the rows of the table as text, handed to the safe
// replacement of the target.
#include "files/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "data/shared.h"
#include "platform/os/file_replace.h"

namespace {

// ---------------------------------------------------------------------------
// Output buffer
// ---------------------------------------------------------------------------
struct WriterOutput {
  int fd;
  int error;  // errno of the first failed write, 0 while all went well
  std::size_t used;
  char bytes[1 << 16];
};

WriterOutput Out;

void FlushOutput() {
  if (Out.error == 0) Out.error = WriteAll(Out.fd, Out.bytes, Out.used);
  Out.used = 0;
}

void PutText(const char* text, std::size_t length) {
  if (Out.used + length > sizeof Out.bytes) FlushOutput();
  std::memcpy(Out.bytes + Out.used, text, length);
  Out.used += length;
}

// One value as "%f " gives it in the "C" locale, whatever the process locale.
void PutValue(double value) {
  char text[400];  // the longest fixed form, of -DBL_MAX, has 317 characters
  const auto [end, error] = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
  if (error != std::errc()) return;
  *end = ' ';
  PutText(text, static_cast<std::size_t>(end - text) + 1);
}

// Writes the table's rows to fd; returns 0 or the errno of the first failure.
int WriteRows(int fd) {
  Out.fd = fd;
  Out.error = 0;
  Out.used = 0;
  const int rows = std::clamp(RowCount, 0, kMaxRows);
  for (int r = 0; r < rows && Out.error == 0; ++r) {
    const int values = std::min(RowValueCounts[r], kColumns);
    if (values <= 0) continue;
    for (int k = 0; k < values; ++k) PutValue(DataTable[k][r]);
    PutText("\n", 1);
  }
  FlushOutput();
  return Out.error;
}

}  // namespace

bool WriterPathExists(const char* path) {
  struct stat info {};
  return path != nullptr && lstat(path, &info) == 0;
}

int WriterSaveTable(const char* path) { return ReplaceFileContents(path, WriteRows); }

int WriterPrepareTable(const char* path, FileReplacement& prepared, InPlaceWrite mode) {
  return prepared.Prepare(path, WriteRows, mode);
}
