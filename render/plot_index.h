// What a drawing pass reads its data from, and the index that lets it find
// the rows of a device column without reading them all.
//
//   source   column pointers, row and series counts, an optional index
//   stats    minima, maxima and what else a run of values holds
//   index    the stats per block of rows, in levels of kPlotFanout blocks
//
// A pass costs pixels x series with an index over x in order: it finds the
// rows of each column by binary search and their extremes from the blocks.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "data/shared.h"

struct PlotIndex;

// The data of one pass: x in column 0, the series in 1..series, `rows`
// values each. The columns stay unchanged while the pass draws.
struct PlotSource {
  const double* column[kColumns];
  std::size_t rows;
  int series;
  const PlotIndex* index;  // null: the pass reads rows (short data)
};

// ---------------------------------------------------------------------------
// Stats of a run of values
// ---------------------------------------------------------------------------
constexpr unsigned kStatsNaN = 1;          // a NaN
constexpr unsigned kStatsPosInf = 2;       // +inf
constexpr unsigned kStatsNegInf = 4;       // -inf
constexpr unsigned kStatsNotPositive = 8;  // a value not above 0 (NaN and -inf among them)

// Extremes of the finite values and of the finite positive ones (lo = inf
// and hi = -inf when there is none), and the flags above. Equal extremes keep the first
// one met, as a scan in row order does (-0.0 before 0.0 stays -0.0).
struct PlotStats {
  double lo, hi;
  double posLo, posHi;
  unsigned flags;
};
PlotStats PlotStatsEmpty();
void PlotStatsAdd(PlotStats& s, double v);
// `later` holds values after those of `s`.
void PlotStatsMerge(PlotStats& s, const PlotStats& later);
PlotStats PlotStatsOfRows(const double* v, std::size_t from, std::size_t to);

// ---------------------------------------------------------------------------
// Index
// ---------------------------------------------------------------------------
constexpr std::size_t kPlotFanout = 64;       // rows of a first-level block; blocks of the level below
constexpr std::size_t kPlotIndexFrom = 8192;  // rows from which a version is worth an index

// Memory for the chunks below straight from the system, so that a long
// index's memory goes back when it is freed (the heap keeps pieces of this
// size).
template <class T>
struct PlotChunkAllocator {
  using value_type = T;
  PlotChunkAllocator() noexcept = default;
  template <class U>
  PlotChunkAllocator(const PlotChunkAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { munmap(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PlotChunkAllocator<U>&) const noexcept {
    return true;
  }
};

// The blocks of one level, in chunks that an index extended from another
// shares with it, so that the extension copies only the chunks it changes.
// A chunk once shared is never written.
class PlotBlocks {
 public:
  static constexpr std::size_t kChunk = 1024;  // blocks a chunk holds (ten pages)
  std::size_t size() const { return size_; }
  const PlotStats& operator[](std::size_t b) const { return (*chunks_[b / kChunk])[b % kChunk]; }
  // Blocks b.. in a row, as many (n) as lie before `end` in b's chunk.
  const PlotStats* Run(std::size_t b, std::size_t end, std::size_t& n) const {
    n = std::min(end, (b / kChunk + 1) * kChunk) - b;
    return chunks_[b / kChunk]->data() + b % kChunk;
  }
  // size() := n, the blocks from `from` on in chunks of this level's own
  // (their values kept where they were below the old size, empty stats
  // beyond it), to be written through Own.
  void Resize(std::size_t n, std::size_t from);
  // Block b, b >= the last Resize's `from`.
  PlotStats& Own(std::size_t b) { return (*chunks_[b / kChunk])[b % kChunk]; }

 private:
  using Chunk = std::vector<PlotStats, PlotChunkAllocator<PlotStats>>;
  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

struct PlotIndex {
  std::size_t rows = 0;
  int columns = 0;        // x and the series indexed
  bool xOrdered = false;  // x never decreases and holds no NaN
  // levels[c][k][b]: column c, block b of kPlotFanout^(k+1) rows.
  std::vector<PlotBlocks> levels[kColumns];
  PlotStats whole[kColumns];  // every row of a column
};

// The index of x and the source's series, O(rows); several threads share
// the work for long data.
PlotIndex PlotBuildIndex(const PlotSource& source);
// The index of the source, which holds the rows of `before` and more rows
// behind them: the same index PlotBuildIndex gives, in time proportional to
// the rows added. `before` must cover the columns the source needs.
PlotIndex PlotExtendIndex(const PlotIndex& before, const PlotSource& source);

// The index of data of lineage `lineage` (DataBlock::Lineage: versions that
// differ only by rows appended, or a number of its own for other values),
// built by the first pass that asks for it, on that pass's thread, and kept
// until a pass asks for another lineage; a pass over more rows of the same
// lineage extends it. The pass holds what it gets for its duration. Data
// of kPlotIndexFrom rows or more are worth it.
std::shared_ptr<const PlotIndex> PlotIndexOf(std::uint64_t lineage, const PlotSource& source);
// Lets the kept index go: the pass draws data too short for one.
void PlotIndexRelease();
// The index a pass has built for `lineage`, over at most `rows` rows (the
// first rows of data that may have grown since), else null; nothing is built.
std::shared_ptr<const PlotIndex> PlotIndexBuilt(std::uint64_t lineage, std::size_t rows);

// Stats of column c over rows [from, to): from the index where it covers
// whole blocks, from the rows elsewhere (among them the rows behind an
// index of fewer rows); from the rows alone without one.
PlotStats PlotColumnStats(const PlotSource& source, int c, std::size_t from, std::size_t to);
// Stats of a whole column.
PlotStats PlotWholeColumn(const PlotSource& source, int c);
