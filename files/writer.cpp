// The data file writer: the rows of the table as text, handed to the safe
// replacement of the target.
#include "files/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/shared.h"

namespace {

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------

constexpr int kValueRoom = 320;  // characters of one value and its space, with room to spare

// One value as "%f " gives it in the "C" locale, whatever the process locale.
char* PutValue(char* at, double value) {
  // The longest fixed form, of -DBL_MAX, has 317 characters.
  const auto [end, error] = std::to_chars(at, at + kValueRoom - 1, value, std::chars_format::fixed, 6);
  if (error != std::errc()) return at;
  *end = ' ';
  return end + 1;
}

// The values row r is written with: as many as its line had, and at least
// x and every series the picture shows, so that the file opens to the same
// picture; 0 leaves the row out. A cell that holds no value is "nan".
int RowValues(const ValueCounts& counts, int r, int shown) {
  const int given = counts[static_cast<std::size_t>(r)];
  if (given <= 0) return 0;
  return std::min(std::max(given, shown), kColumns);
}

// The text of rows first..last-1 appended to `text`.
void FormatRows(const double* const* columns, int shown, int first, int last, std::string& text) {
  char line[kColumns * kValueRoom + 2];
  for (int r = first; r < last; ++r) {
    const int values = RowValues(RowValueCounts, r, shown);
    if (values == 0) continue;
    char* at = line;
    for (int k = 0; k < values; ++k)
      at = PutValue(at, columns[k] != nullptr ? columns[k][r] : MissingValue());
    *at++ = '\n';
    text.append(line, static_cast<std::size_t>(at - line));
  }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// Rows formatted by one thread at a time: about a megabyte of text.
constexpr int kPieceRows = 1 << 15;

// Writes the table's rows to fd; returns 0 or the errno of the first failure.
// Long tables are formatted in pieces on several threads and the pieces
// written in order, a round of them at a time.
int WriteRows(int fd) {
  const int rows =
      static_cast<int>(std::clamp<long long>(RowCount, 0, static_cast<long long>(DataTable.Rows())));
  const int shown = std::clamp(SeriesCount, 0, kMaxSeries) + 1;
  const double* columns[kColumns];
  for (int k = 0; k < kColumns; ++k) columns[k] = DataTable.Column(k);
  const int threads =
      rows <= kPieceRows ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  std::vector<std::string> pieces(static_cast<std::size_t>(threads));
  for (int first = 0; first < rows;) {
    std::vector<std::thread> workers;
    int used = 0;
    for (; used < threads && first < rows; ++used) {
      const int last =
          static_cast<int>(std::min<long long>(rows, static_cast<long long>(first) + kPieceRows));
      std::string& piece = pieces[static_cast<std::size_t>(used)];
      piece.clear();
      if (threads == 1)
        FormatRows(columns, shown, first, last, piece);
      else
        workers.emplace_back(
            [&columns, shown, first, last, &piece] { FormatRows(columns, shown, first, last, piece); });
      first = last;
    }
    for (auto& worker : workers) worker.join();
    for (int i = 0; i < used; ++i) {
      const std::string& piece = pieces[static_cast<std::size_t>(i)];
      if (const int error = WriteAll(fd, piece.data(), piece.size()); error != 0) return error;
    }
  }
  return 0;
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
