// Following a watched file that only grows.
//
//  - FollowLoaded: the file's end and its last bytes, after a load
//  - FollowAppend: the new lines, parsed by the reader's own rules, appended
#include "files/follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "data/messages.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/reader.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/os/file_descriptor.h"

namespace {

constexpr std::size_t kTailBytes = 4096;  // the old end's bytes compared before an append

// Where the followed file ended when it was last read, and the state the
// data were left in then.
struct Followed {
  bool valid = false;
  std::string path;
  unsigned long long size = 0;  // bytes read, up to and with the last line end
  std::string tail;             // the last kTailBytes of them
  unsigned long edits = 0;      // DataEdits then: a tool since changes the data
  int rows = 0, series = 0;
};
Followed Follow;

// A regular file open for reading, and its size.
FileDescriptor OpenFollowed(const char* path, unsigned long long& size) {
  FileDescriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return {};
  size = static_cast<unsigned long long>(info.st_size);
  return fd;
}

// Bytes [offset, offset + length) of fd; false when they cannot all be read.
bool ReadAt(int fd, unsigned long long offset, std::size_t length, std::string& text) {
  text.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t r = pread(fd, text.data() + got, length - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\f'; }

// The rows of complete lines, as the reader reads them.
struct AppendedRows {
  std::vector<double> cells;  // kColumns a row
  std::vector<int> counts;
};

bool ParseLines(const std::string& text, AppendedRows& out) {
  ReaderCursor in = ReaderStart(text.data(), static_cast<unsigned long>(text.size()));
  while (!in.atEnd) {
    int n = 0;
    if (ReadLineTokens(in, TokenBuffer, n) != ReaderLine::Read) return false;
    if (n == 0) continue;
    out.counts.push_back(n);
    for (int k = 0; k < kColumns; ++k)
      out.cells.push_back(k < n ? ReaderValue(TokenBuffer[k]) : MissingValue());
  }
  return true;
}

// x of the new rows continues the data's x in increasing order.
bool ContinuesX(const AppendedRows& rows) {
  double last = 0.0;
  bool have = RowCount > 0;
  if (have) last = DataTable.Column(0)[RowCount - 1];
  for (std::size_t r = 0; r < rows.counts.size(); ++r) {
    const double x = rows.cells[r * kColumns];
    if (have && !(x > last)) return false;
    if (!have && x != x) return false;  // NaN
    last = x;
    have = true;
  }
  return true;
}

// The rows behind the data, as a reload would have left them.
void AppendLocked(const AppendedRows& rows) {
  const auto first = static_cast<std::size_t>(RowCount);
  const std::size_t added = rows.counts.size();
  const std::size_t total = first + added;
  // Columns with room grow in place, so the table grows by a little at a
  // time: only the new cells are written.
  if (total > DataTable.Rows()) DataTable.Reserve(std::max(total, DataTable.Rows() + DataTable.Rows() / 16));
  RowValueCounts.Reserve(DataTable.Rows());
  const int widest = *std::max_element(rows.counts.begin(), rows.counts.end());
  for (int k = 0; k < kColumns; ++k) {
    if (DataTable.Column(k) == nullptr && k >= widest) continue;  // not held: missing anyway
    double* column = DataTable.ForAppend(static_cast<std::size_t>(k));
    for (std::size_t r = 0; r < added; ++r)
      column[first + r] = rows.cells[r * kColumns + static_cast<std::size_t>(k)];
  }
  for (std::size_t r = 0; r < added; ++r) RowValueCounts[first + r] = rows.counts[r];
  RowCount = static_cast<int>(total);
  PointCount = RowCount;
  SeriesCount = ReadSingleCol == 1 ? 1 : rows.counts.back() - 1;
  ResetViewLocked();
}

void Remember(const char* path, unsigned long long size, std::string tail) {
  Follow.valid = true;
  Follow.path = path;
  Follow.size = size;
  if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
  Follow.tail = std::move(tail);
  Follow.edits = DataEdits;
  Follow.rows = RowCount;
  Follow.series = SeriesCount;
}

}  // namespace

void FollowLoaded(const char* path, bool appendable) {
  Follow.valid = false;
  if (!appendable) return;
  const unsigned long long size = ReaderReadSize();
  unsigned long long now = 0;
  const FileDescriptor fd = OpenFollowed(path, now);
  const std::size_t length = static_cast<std::size_t>(std::min<unsigned long long>(size, kTailBytes));
  std::string tail;
  if (!fd.Valid() || now < size || length == 0 || !ReadAt(fd.Get(), size - length, length, tail)) return;
  if (!IsLineEnd(tail.back())) return;  // the next change reloads: its last row may go on
  Remember(path, size, std::move(tail));
}

bool FollowAppend(const char* watched) {
  const std::string chosen = watched;  // `watched` may be LastLoadedPath itself
  const char* path = chosen.c_str();
  if (!Follow.valid || Follow.path != path || BackgroundLoadRunning() || DataEdits != Follow.edits ||
      RowCount != Follow.rows || SeriesCount != Follow.series || Transformed != 0)
    return false;
  unsigned long long size = 0;
  const FileDescriptor fd = OpenFollowed(path, size);
  std::string tail;
  if (!fd.Valid() || size < Follow.size ||
      !ReadAt(fd.Get(), Follow.size - Follow.tail.size(), Follow.tail.size(), tail) || tail != Follow.tail)
    return false;
  std::string added;
  if (!ReadAt(fd.Get(), Follow.size, static_cast<std::size_t>(size - Follow.size), added)) return false;
  const auto end = std::find_if(added.rbegin(), added.rend(), IsLineEnd);
  if (end == added.rend()) return true;  // no line ended yet
  added.erase(static_cast<std::size_t>(added.rend() - end));
  AppendedRows rows;
  if (!ParseLines(added, rows) || !ContinuesX(rows)) return false;
  if (!rows.counts.empty()) {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    AppendLocked(rows);
  }
  Remember(path, Follow.size + added.size(), Follow.tail + added);
  ReaderShowLoadedPath(path);
  if (!rows.counts.empty()) WinSendMsg(App.ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
  WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
  return true;
}
