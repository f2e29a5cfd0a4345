// Rows formatted as Save writes them, in blocks on all cores, written in order.
//
//  - FormatBlock: one block of rows into a growing buffer
//  - BlockRing: the blocks in flight, formatted by threads and taken in order
//  - FormatRows: the threads, and the calling thread handing the blocks on
#include "files/parallel_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/file_replace.h"

namespace {

constexpr std::size_t kDefaultBlockRows = 1 << 15;
constexpr std::size_t kValueChars = 318;  // "%f " of -DBL_MAX: 317 characters and a blank
constexpr std::size_t kRowChars = kMaxLineValues * kValueChars + 1;  // a row at most, with its line feed

// ---------------------------------------------------------------------------
// FormatBlock
// ---------------------------------------------------------------------------

// A block's text; its storage is kept for the next block.
struct BlockText {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t used = 0;

  // Room for `more` bytes after the used ones.
  void Reserve(std::size_t more) {
    if (used + more <= capacity) return;
    const std::size_t grown = std::max(used + more, 2 * capacity);
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    if (used > 0) std::memcpy(larger.get(), bytes.get(), used);
    bytes = std::move(larger);
    capacity = grown;
  }
};

// Formats rows [first, last) into `text`, which it empties first. The
// block's counts stay in locals while it runs: the texts of the blocks lie
// side by side, and other threads write their neighbours.
void FormatBlock(const FormatRowsView& rows, std::size_t first, std::size_t last, BlockText& text) {
  const int columns = std::clamp(rows.columns, 0, kMaxLineValues);
  char* out = text.bytes.get();
  char* limit = out + text.capacity;
  for (std::size_t r = first; r < last; ++r) {
    const int values = rows.valueCounts != nullptr ? std::min<int>(rows.valueCounts[r], columns) : columns;
    if (values <= 0) continue;
    if (static_cast<std::size_t>(limit - out) < kRowChars) {
      text.used = static_cast<std::size_t>(out - text.bytes.get());
      text.Reserve(std::max(kRowChars, (last - r) * static_cast<std::size_t>(12 * values + 1)));
      out = text.bytes.get() + text.used;
      limit = text.bytes.get() + text.capacity;
    }
    for (int k = 0; k < values; ++k) {
      out = std::to_chars(out, out + kValueChars, rows.cells[k][r], std::chars_format::fixed, 6).ptr;
      *out++ = ' ';
    }
    *out++ = '\n';
  }
  text.used = static_cast<std::size_t>(out - text.bytes.get());
}

// ---------------------------------------------------------------------------
// BlockRing
// ---------------------------------------------------------------------------

// The blocks in flight: block b is formatted into slot b % slots once block
// b - slots was taken, and taken in order by the calling thread.
class BlockRing {
 public:
  BlockRing(std::size_t blocks, std::size_t slots)
      : blocks_(blocks), slots_(slots), texts_(slots), ready_(slots) {}

  // The next block to format, once its slot is free; false when none is left
  // or the write stopped.
  bool Claim(std::size_t& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_ || next_ >= blocks_) return false;
    block = next_++;
    changed_.wait(lock, [&] { return stopped_ || taken_ + slots_ > block; });
    return !stopped_;
  }

  BlockText& Text(std::size_t block) { return texts_[block % slots_]; }

  void Done(std::size_t block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_[block % slots_] = block + 1;
    }
    changed_.notify_all();
  }

  // Waits for block `block` to be formatted; false when the write stopped.
  // When no thread has claimed it (none could be started), the caller is
  // given it to format: `mine` is set.
  bool Await(std::size_t block, bool& mine) {
    std::unique_lock<std::mutex> lock(mutex_);
    mine = false;
    if (next_ == block && !stopped_) {
      ++next_;
      mine = true;
      return true;
    }
    changed_.wait(lock, [&] { return stopped_ || ready_[block % slots_] == block + 1; });
    return !stopped_;
  }

  // The block was written: its slot is free.
  void Taken() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++taken_;
    }
    changed_.notify_all();
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  const std::size_t blocks_, slots_;
  std::vector<BlockText> texts_;
  std::vector<std::size_t> ready_;  // per slot: 1 + the block formatted in it
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;   // the next block to claim
  std::size_t taken_ = 0;  // blocks written
  bool stopped_ = false;
};

// ---------------------------------------------------------------------------
// FormatRows
// ---------------------------------------------------------------------------

// Formats the rows in blocks and gives each to `put` in order; put returns
// 0 or an errno, which ends the write. Returns 0 or that errno.
template <class Put>
int FormatRows(const FormatRowsView& rows, const FormatOptions& options, Put put) {
  const std::size_t blockRows = options.blockRows != 0 ? options.blockRows : kDefaultBlockRows;
  const std::size_t blocks = (rows.rows + blockRows - 1) / blockRows;
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      std::min<std::size_t>(options.threads != 0 ? options.threads : hardware, blocks > 1 ? blocks : 0);
  BlockRing ring(blocks, std::max<std::size_t>(1, 2 * workers));
  bool memoryFailed = false;
  std::mutex memoryLock;

  // Formats block b into its slot; false when memory ran out.
  auto format = [&](std::size_t b) {
    try {
      FormatBlock(rows, b * blockRows, std::min(rows.rows, (b + 1) * blockRows), ring.Text(b));
      return true;
    } catch (const std::bad_alloc&) {
      std::lock_guard<std::mutex> lock(memoryLock);
      memoryFailed = true;
      return false;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < workers; ++t) {
    try {
      threads.emplace_back([&] {
        std::size_t b = 0;
        while (ring.Claim(b)) {
          if (!format(b)) {
            ring.Stop();
            break;
          }
          ring.Done(b);
        }
      });
    } catch (const std::system_error&) {
      break;  // the calling thread formats the blocks no thread claims
    }
  }

  int error = 0;
  for (std::size_t b = 0; b < blocks && error == 0; ++b) {
    if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
      error = ECANCELED;
      break;
    }
    bool mine = false;
    if (!ring.Await(b, mine) || (mine && !format(b))) break;
    const BlockText& text = ring.Text(b);
    error = put(text.bytes.get(), text.used);
    ring.Taken();
    if (error == 0 && options.progress) options.progress(std::min(rows.rows, (b + 1) * blockRows), rows.rows);
  }
  ring.Stop();
  for (std::thread& t : threads) t.join();
  if (error == 0 && memoryFailed) error = ENOMEM;
  return error;
}

}  // namespace

int FormatRowsToFd(const FormatRowsView& rows, int fd, const FormatOptions& options) {
  return FormatRows(rows, options, [fd](const char* bytes, std::size_t length) {
    return length > 0 ? WriteAll(fd, bytes, length) : 0;
  });
}

std::string FormatRowsToString(const FormatRowsView& rows, const FormatOptions& options) {
  std::string text;
  FormatRows(rows, options, [&text](const char* bytes, std::size_t length) {
    text.append(bytes, length);
    return 0;
  });
  return text;
}
