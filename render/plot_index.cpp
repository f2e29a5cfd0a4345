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
  const std::vector<PlotStats>& blocks = src.index->levels[c][static_cast<std::size_t>(level)];
  for (std::size_t b = first; b < last; ++b) PlotStatsMerge(s, blocks[b]);
  Gather(src, c, level - 1, last * size, to, s);
}

}  // namespace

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

void PlotStatsMerge(PlotStats& s, const PlotStats& later) {
  if (later.lo <= later.hi) {
    if (s.lo > s.hi) {
      s.lo = later.lo;
      s.hi = later.hi;
    } else {
      if (later.hi > s.hi) s.hi = later.hi;
      if (later.lo < s.lo) s.lo = later.lo;
    }
  }
  if (later.posLo <= later.posHi) {
    if (s.posLo > s.posHi) {
      s.posLo = later.posLo;
      s.posHi = later.posHi;
    } else {
      if (later.posHi > s.posHi) s.posHi = later.posHi;
      if (later.posLo < s.posLo) s.posLo = later.posLo;
    }
  }
  s.flags |= later.flags;
}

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
  for (int c = 0; c < ix.columns; ++c) ix.levels[c].emplace_back(blocks);
  // The first level, the bulk of the work, in pieces of blocks on several
  // threads, together with whether x is in order; the levels above it here.
  const std::size_t jobs = source.rows < (std::size_t{1} << 20) ? 1 : kIndexThreads;
  std::vector<unsigned char> ordered(jobs, 1);
  RunShared(jobs, [&](std::size_t job) {
    const std::size_t b0 = blocks * job / jobs, b1 = blocks * (job + 1) / jobs;
    for (int c = 0; c < ix.columns; ++c) {
      std::vector<PlotStats>& first = ix.levels[c][0];
      for (std::size_t b = b0; b < b1; ++b)
        first[b] =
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
  for (int c = 0; c < ix.columns; ++c) {
    std::vector<std::vector<PlotStats>>& levels = ix.levels[c];
    while (levels.back().size() > kTopBlocks) {
      const std::vector<PlotStats>& below = levels.back();
      std::vector<PlotStats> up((below.size() + kPlotFanout - 1) / kPlotFanout, PlotStatsEmpty());
      for (std::size_t b = 0; b < below.size(); ++b) PlotStatsMerge(up[b / kPlotFanout], below[b]);
      levels.push_back(std::move(up));
    }
    ix.whole[c] = PlotStatsEmpty();
    for (const PlotStats& b : levels.back()) PlotStatsMerge(ix.whole[c], b);
  }
  return ix;
}

std::shared_ptr<const PlotIndex> PlotIndexOf(std::uint64_t version, const PlotSource& source) {
  static std::mutex lock;
  static std::uint64_t builtFor = 0;
  static std::shared_ptr<const PlotIndex> built;
  std::lock_guard<std::mutex> guard(lock);
  if (built == nullptr || builtFor != version || built->rows != source.rows) {
    built.reset();  // the old index goes before the new one is made
    built = std::make_shared<const PlotIndex>(PlotBuildIndex(source));
    builtFor = version;
  }
  return built;
}

PlotStats PlotColumnStats(const PlotSource& source, int c, std::size_t from, std::size_t to) {
  to = std::min(to, source.rows);
  PlotStats s = PlotStatsEmpty();
  if (source.index == nullptr || c >= source.index->columns || source.index->rows != source.rows) {
    if (from < to) s = PlotStatsOfRows(source.column[c], from, to);
    return s;
  }
  Gather(source, c, static_cast<int>(source.index->levels[c].size()) - 1, from, to, s);
  return s;
}

PlotStats PlotWholeColumn(const PlotSource& source, int c) {
  if (source.index != nullptr && c < source.index->columns && source.index->rows == source.rows)
    return source.index->whole[c];
  return PlotStatsOfRows(source.column[c], 0, source.rows);
}
