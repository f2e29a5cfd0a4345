// Stats of runs of values and the block index of a data set.
#include "render/plot_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/graphics/parallel.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr std::size_t kIndexThreads = 6;  // threads that build a long index's first level

// Blocks of the top level stop once a level holds this few.
constexpr std::size_t kTopBlocks = kPlotFanout;

std::size_t BlockRows(std::size_t level) {
  std::size_t size = kPlotFanout;
  for (std::size_t k = 0; k < level; ++k) size *= kPlotFanout;
  return size;
}

// The stats run[0..n) after those of `s`, in order, as PlotStatsMerge
// gives them. Stats without values hold (inf, -inf), so strict comparisons
// pass over them and keep the first of equal values, without a branch; the
// extremes stay in registers.
void MergeRun(PlotStats& s, const PlotStats* run, std::size_t n) {
  double lo = s.lo, hi = s.hi, posLo = s.posLo, posHi = s.posHi;
  unsigned flags = s.flags;
  for (std::size_t i = 0; i < n; ++i) {
    const PlotStats& b = run[i];
    lo = b.lo < lo ? b.lo : lo;
    hi = b.hi > hi ? b.hi : hi;
    posLo = b.posLo < posLo ? b.posLo : posLo;
    posHi = b.posHi > posHi ? b.posHi : posHi;
    flags |= b.flags;
  }
  s = PlotStats{lo, hi, posLo, posHi, flags};
}

// Column c over [from, to) at levels up to `level` (-1: rows only), adding
// to `s` in row order.
void Gather(const PlotSource& src, int c, int level, std::size_t from, std::size_t to, PlotStats& s) {
  if (from >= to) return;
  if (level < 0) {
    PlotStatsMerge(s, PlotStatsOfRows(src.column[c], from, to));
    return;
  }
  const std::size_t size = BlockRows(static_cast<std::size_t>(level));
  const std::size_t first = (from + size - 1) / size, last = to / size;  // whole blocks [first, last)
  if (first >= last) {
    Gather(src, c, level - 1, from, to, s);
    return;
  }
  Gather(src, c, level - 1, from, first * size, s);
  const PlotBlocks& blocks = src.index->levels[c][static_cast<std::size_t>(level)];
  for (std::size_t b = first; b < last;) {
    std::size_t n = 0;
    const PlotStats* run = blocks.Run(b, last, n);
    MergeRun(s, run, n);
    b += n;
  }
  Gather(src, c, level - 1, last * size, to, s);
}

// The levels of column c above the first, each block from the blocks of
// the level below, and the whole column from the top level. Blocks whose
// rows all lie in the first `kept` rows keep what they hold; the others
// are made again.
void UpperLevels(PlotIndex& ix, int c, std::size_t kept) {
  std::vector<PlotBlocks>& levels = ix.levels[c];
  std::size_t k = 1;
  for (; levels[k - 1].size() > kTopBlocks; ++k) {
    const std::size_t blocks = (levels[k - 1].size() + kPlotFanout - 1) / kPlotFanout;
    if (levels.size() == k) levels.emplace_back();
    PlotBlocks& up = levels[k];
    const PlotBlocks& below = levels[k - 1];
    const std::size_t keep = std::min({up.size(), blocks, kept / BlockRows(k)});
    up.Resize(blocks, keep);
    for (std::size_t b = keep; b < blocks; ++b) up.Own(b) = PlotStatsEmpty();
    for (std::size_t b = keep * kPlotFanout; b < below.size(); ++b)
      PlotStatsMerge(up.Own(b / kPlotFanout), below[b]);
  }
  levels.resize(k);
  ix.whole[c] = PlotStatsEmpty();
  const PlotBlocks& top = levels.back();
  for (std::size_t b = 0; b < top.size(); ++b) PlotStatsMerge(ix.whole[c], top[b]);
}

}  // namespace

void PlotBlocks::Resize(std::size_t n, std::size_t from) {
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  const std::size_t before = chunks_.size();
  chunks_.resize(chunks);
  for (std::size_t i = from / kChunk; i < chunks; ++i) {
    const std::size_t length = std::min(kChunk, n - i * kChunk);
    // A new chunk for each one written: the old one may be another index's.
    auto own = std::make_shared<Chunk>(length, PlotStatsEmpty());
    if (i < before && chunks_[i] != nullptr) {
      const Chunk& old = *chunks_[i];
      std::copy_n(old.begin(), std::min(length, old.size()), own->begin());
    }
    chunks_[i] = std::move(own);
  }
  size_ = n;
}

PlotStats PlotStatsEmpty() { return PlotStats{kInf, -kInf, kInf, -kInf, 0}; }

void PlotStatsAdd(PlotStats& s, double v) {
  if (std::isfinite(v)) {
    if (s.lo > s.hi) {
      s.lo = s.hi = v;
    } else if (v > s.hi) {
      s.hi = v;
    } else if (v < s.lo) {
      s.lo = v;
    }
    if (v > 0.0) {
      if (s.posLo > s.posHi) {
        s.posLo = s.posHi = v;
      } else if (v > s.posHi) {
        s.posHi = v;
      } else if (v < s.posLo) {
        s.posLo = v;
      }
    } else {
      s.flags |= kStatsNotPositive;
    }
  } else if (std::isnan(v)) {
    s.flags |= kStatsNaN | kStatsNotPositive;
  } else {
    s.flags |= v > 0.0 ? kStatsPosInf : kStatsNegInf | kStatsNotPositive;
  }
}

void PlotStatsMerge(PlotStats& s, const PlotStats& later) { MergeRun(s, &later, 1); }

PlotStats PlotStatsOfRows(const double* v, std::size_t from, std::size_t to) {
  // The finite values without branches on their order; the others, rare,
  // through PlotStatsAdd. Strict comparisons keep the first of equal values.
  double lo = kInf, hi = -kInf, posLo = kInf, posHi = -kInf;
  bool notPositive = false;
  PlotStats odd = PlotStatsEmpty();
  for (std::size_t r = from; r < to; ++r) {
    const double x = v[r];
    if (!std::isfinite(x)) {
      PlotStatsAdd(odd, x);
      continue;
    }
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
    const bool positive = x > 0.0;
    posLo = positive && x < posLo ? x : posLo;
    posHi = positive && x > posHi ? x : posHi;
    notPositive |= !positive;
  }
  PlotStats s{lo, hi, posLo, posHi, odd.flags | (notPositive ? kStatsNotPositive : 0u)};
  return s;
}

PlotIndex PlotBuildIndex(const PlotSource& source) {
  PlotIndex ix;
  ix.rows = source.rows;
  ix.columns = std::clamp(source.series, 1, kMaxSeries) + 1;
  const std::size_t blocks = (source.rows + kPlotFanout - 1) / kPlotFanout;
  for (int c = 0; c < ix.columns; ++c) ix.levels[c].emplace_back().Resize(blocks, 0);
  // The first level, the bulk of the work, in pieces of blocks on several
  // threads, together with whether x is in order; the levels above it here.
  const std::size_t jobs = source.rows < (std::size_t{1} << 20) ? 1 : kIndexThreads;
  std::vector<unsigned char> ordered(jobs, 1);
  RunShared(jobs, [&](std::size_t job) {
    const std::size_t b0 = blocks * job / jobs, b1 = blocks * (job + 1) / jobs;
    for (int c = 0; c < ix.columns; ++c) {
      PlotBlocks& first = ix.levels[c][0];
      for (std::size_t b = b0; b < b1; ++b)
        first.Own(b) =
            PlotStatsOfRows(source.column[c], b * kPlotFanout, std::min(source.rows, (b + 1) * kPlotFanout));
    }
    // x in order within the piece and into the next one.
    const double* x = source.column[0];
    const std::size_t r0 = b0 * kPlotFanout, r1 = std::min(source.rows, b1 * kPlotFanout + 1);
    bool inOrder = r0 >= r1 || !std::isnan(x[r0]);
    for (std::size_t r = r0 + 1; r < r1 && inOrder; ++r) inOrder = x[r] >= x[r - 1];
    ordered[job] = inOrder ? 1 : 0;
  });
  ix.xOrdered = std::find(ordered.begin(), ordered.end(), 0) == ordered.end();
  for (int c = 0; c < ix.columns; ++c) UpperLevels(ix, c, 0);
  return ix;
}

PlotIndex PlotExtendIndex(const PlotIndex& before, const PlotSource& source) {
  PlotIndex ix;
  ix.rows = source.rows;
  ix.columns = before.columns;
  const std::size_t kept = std::min(before.rows, source.rows);
  const std::size_t blocks = (source.rows + kPlotFanout - 1) / kPlotFanout;
  const std::size_t keep = kept / kPlotFanout;  // first-level blocks whose rows are all kept
  for (int c = 0; c < ix.columns; ++c) {
    ix.levels[c] = before.levels[c];
    PlotBlocks& first = ix.levels[c][0];
    const std::size_t from = std::min({first.size(), blocks, keep});
    first.Resize(blocks, from);
    for (std::size_t b = from; b < blocks; ++b)
      first.Own(b) =
          PlotStatsOfRows(source.column[c], b * kPlotFanout, std::min(source.rows, (b + 1) * kPlotFanout));
    UpperLevels(ix, c, kept);
  }
  const double* x = source.column[0];
  bool inOrder = before.xOrdered && (kept > 0 || source.rows == 0 || !std::isnan(x[0]));
  for (std::size_t r = std::max<std::size_t>(kept, 1); r < source.rows && inOrder; ++r)
    inOrder = x[r] >= x[r - 1];
  ix.xOrdered = inOrder;
  return ix;
}

namespace {
// The one index kept, and the lineage it was built for.
std::mutex IndexLock;
std::uint64_t IndexBuiltFor = 0;
std::shared_ptr<const PlotIndex> IndexBuilt;

// Whether `ix` can be extended to the source: its lineage, no more rows,
// and columns the source needs and holds.
bool Extendable(const PlotIndex& ix, const PlotSource& source) {
  if (ix.rows > source.rows || ix.columns < std::clamp(source.series, 1, kMaxSeries) + 1) return false;
  for (int c = 0; c < ix.columns; ++c)
    if (source.column[c] == nullptr) return false;
  return true;
}

// Whether the source may read `ix`: its first rows, and the column.
bool Covers(const PlotIndex* ix, const PlotSource& source, int c) {
  return ix != nullptr && c < ix->columns && ix->rows <= source.rows;
}

// PlotStatsOfRows, on several threads for millions of rows (the window's
// ranges of data whose index no pass has built yet), the pieces' stats
// merged in row order.
PlotStats StatsOfRows(const double* v, std::size_t from, std::size_t to) {
  if (to <= from || to - from < (std::size_t{1} << 20)) return PlotStatsOfRows(v, from, to);
  std::vector<PlotStats> pieces(kIndexThreads);
  RunShared(kIndexThreads, [&](std::size_t job) {
    pieces[job] = PlotStatsOfRows(v, from + (to - from) * job / kIndexThreads,
                                  from + (to - from) * (job + 1) / kIndexThreads);
  });
  PlotStats s = PlotStatsEmpty();
  for (const PlotStats& piece : pieces) PlotStatsMerge(s, piece);
  return s;
}
}  // namespace

std::shared_ptr<const PlotIndex> PlotIndexOf(std::uint64_t lineage, const PlotSource& source) {
  std::lock_guard<std::mutex> guard(IndexLock);
  if (IndexBuilt != nullptr && IndexBuiltFor == lineage && Extendable(*IndexBuilt, source)) {
    // Rows appended since: the blocks behind the old last full one.
    if (IndexBuilt->rows < source.rows)
      IndexBuilt = std::make_shared<const PlotIndex>(PlotExtendIndex(*IndexBuilt, source));
    return IndexBuilt;
  }
  // Built again for another lineage, for fewer rows and for more series
  // than it holds.
  IndexBuilt.reset();  // the old index goes before the new one is made
  IndexBuilt = std::make_shared<const PlotIndex>(PlotBuildIndex(source));
  IndexBuiltFor = lineage;
  return IndexBuilt;
}

void PlotIndexRelease() {
  std::shared_ptr<const PlotIndex> old;  // freed outside the lock
  std::lock_guard<std::mutex> guard(IndexLock);
  old.swap(IndexBuilt);
  IndexBuiltFor = 0;
}

std::shared_ptr<const PlotIndex> PlotIndexBuilt(std::uint64_t lineage, std::size_t rows) {
  std::lock_guard<std::mutex> guard(IndexLock);
  if (IndexBuilt == nullptr || IndexBuiltFor != lineage || IndexBuilt->rows > rows) return nullptr;
  return IndexBuilt;
}

PlotStats PlotColumnStats(const PlotSource& source, int c, std::size_t from, std::size_t to) {
  to = std::min(to, source.rows);
  PlotStats s = PlotStatsEmpty();
  const PlotIndex* ix = source.index;
  if (!Covers(ix, source, c)) {
    if (from < to) s = StatsOfRows(source.column[c], from, to);
    return s;
  }
  // The rows the index holds from it, those behind it one by one.
  const std::size_t split = std::clamp(ix->rows, from, std::max(from, to));
  Gather(source, c, static_cast<int>(ix->levels[c].size()) - 1, from, split, s);
  if (split < to) PlotStatsMerge(s, StatsOfRows(source.column[c], split, to));
  return s;
}

PlotStats PlotWholeColumn(const PlotSource& source, int c) {
  const PlotIndex* ix = source.index;
  if (!Covers(ix, source, c)) return StatsOfRows(source.column[c], 0, source.rows);
  PlotStats s = ix->whole[c];
  if (ix->rows < source.rows) PlotStatsMerge(s, StatsOfRows(source.column[c], ix->rows, source.rows));
  return s;
}
