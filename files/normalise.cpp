// Load normalisation: heap sort with a row permutation, reorder of the
// series, merge of equal x, "Read Single Col".
#include "files/normalise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned kCheckSteps = 1u << 16;  // sort steps between two checks of the progress

// The heap sort of SortByX. Every kCheckSteps steps, between two of them,
// it calls check(l, ir) with its two indices, and stops when that is false.
template <class Check>
bool HeapSort(unsigned n, double* x, int* perm, Check&& check) {
  if (n < 2) return true;
  unsigned l = n / 2 + 1;
  unsigned ir = n;
  unsigned untilCheck = kCheckSteps;
  for (;;) {
    if (--untilCheck == 0) {
      untilCheck = kCheckSteps;
      if (!check(l, ir)) return false;
    }
    double v;
    int p;
    if (l > 1) {
      --l;
      v = x[l - 1];
      p = perm[l - 1];
    } else {
      v = x[ir - 1];
      p = perm[ir - 1];
      x[ir - 1] = x[0];
      perm[ir - 1] = perm[0];
      if (--ir == 1) {
        x[0] = v;
        perm[0] = p;
        return true;
      }
    }
    // Sift v down from l.
    unsigned i = l;
    unsigned j = l + l;
    while (j <= ir) {
      // The larger child; at j = ir there is only one, compared with itself.
      const unsigned right = j < ir ? j : j - 1;
      j += x[j - 1] < x[right] ? 1u : 0u;
      if (v < x[j - 1]) {
        x[i - 1] = x[j - 1];
        perm[i - 1] = perm[j - 1];
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    x[i - 1] = v;
    perm[i - 1] = p;
  }
}

bool Cancelled(const SortProgress& progress) {
  return progress.cancel != nullptr && progress.cancel->load(std::memory_order_relaxed);
}

}  // namespace

void SortByX(unsigned n, double* x, int* perm) {
  HeapSort(n, x, perm, [](unsigned, unsigned) { return true; });
}

bool SortByX(unsigned n, double* x, int* perm, const SortProgress& progress) {
  // A step that builds the heap sifts little; one that takes the top of a
  // heap of m elements sifts down about log2(m) levels: the steps from n
  // down to m, log2(n! / m!) levels in all.
  auto levels = [](unsigned m) { return std::lgamma(static_cast<double>(m) + 1.0) / std::log(2.0); };
  const double all = levels(n);
  const auto total = static_cast<unsigned long long>(n / 2 + all);
  return HeapSort(n, x, perm, [&](unsigned l, unsigned ir) {
    if (Cancelled(progress)) return false;
    if (progress.report)
      progress.report(static_cast<unsigned long long>((n / 2 + 1 - l) + (all - levels(ir))), total);
    return true;
  });
}

static double MergedMean(const double* y, int start, int end) {
  // The sum in row order over the values present; a row without a value
  // in this series (NaN) adds nothing and is not counted.
  double sum = 0.0;
  int present = 0;
  for (int r = start; r < end; ++r) {
    if (std::isnan(y[r])) continue;
    sum = present == 0 ? y[r] : sum + y[r];
    ++present;
  }
  return present == 0 ? MissingValue() : sum / static_cast<double>(present);
}

void MergeEqualX(double* const* table, int& rowCount, int seriesCount) {
  const int n = rowCount;
  if (n <= 0) return;
  // Rows before the first pair of equal x are groups of one that stay where
  // they are.
  int start = 0;
  while (start + 1 < n && table[0][start + 1] != table[0][start]) ++start;
  int g = start;
  while (start < n) {
    int end = start + 1;
    while (end < n && table[0][end] == table[0][start]) ++end;
    // g <= start: each output row is written after its group has been read.
    if (end - start == 1) {
      for (int c = 1; c <= seriesCount; ++c) table[c][g] = table[c][start];
    } else {
      for (int c = 1; c <= seriesCount; ++c) table[c][g] = MergedMean(table[c], start, end);
    }
    table[0][g] = table[0][end - 1];
    ++g;
    start = end;
  }
  rowCount = g;
}

namespace {

// The scratch of one normalisation, its own so that normalisations on two
// threads share nothing: the row order carried through the sort of x, one
// column's copy while its rows are reordered, and the radix sort's keys,
// rows and digit counts.
struct NormaliseScratch {
  std::vector<int> permutation;
  std::vector<double> column;
  std::vector<std::uint64_t> keys[2];
  std::vector<std::uint32_t> rows[2];
  std::vector<std::uint32_t> counts;
};

// Keys whose unsigned order is the order of the doubles they come from
// (NaN aside): the sign bit set for positives, every bit flipped for
// negatives.
std::uint64_t OrderKey(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

enum class RadixSort { kSorted, kNotDistinct, kCancelled };

// The sort of x[0..n-1] with its permutation when the x are distinct and
// none is a NaN: then the order is unique, and a radix sort, far cheaper
// than the heap sort on unordered input, gives exactly its result.
// kNotDistinct, with nothing changed, when some x is a NaN or two are
// equal; the heap sort's order of equal x is its own, and the merge sums in
// that order. kCancelled, with nothing changed, when `progress` cancels it.
RadixSort SortDistinctByX(int n, double* x, int* perm, NormaliseScratch& s, const SortProgress& progress) {
  for (int i = 0; i < 2; ++i) {
    s.keys[i].resize(static_cast<std::size_t>(n));
    s.rows[i].resize(static_cast<std::size_t>(n));
  }
  constexpr int kBits = 11;  // bits of a digit
  constexpr int kPasses = (64 + kBits - 1) / kBits;
  constexpr std::uint64_t kDigit = (1u << kBits) - 1;
  constexpr std::size_t kDigits = kDigit + 1;
  s.counts.assign(kPasses * kDigits, 0);
  std::uint32_t* const counts = s.counts.data();
  for (int r = 0; r < n; ++r) {
    if (std::isnan(x[r])) return RadixSort::kNotDistinct;
    const std::uint64_t key = OrderKey(x[r]);
    s.keys[0][r] = key;
    s.rows[0][r] = static_cast<std::uint32_t>(r);
    for (int b = 0; b < kPasses; ++b) ++counts[b * kDigits + ((key >> (kBits * b)) & kDigit)];
  }
  int from = 0;
  for (int b = 0; b < kPasses; ++b) {
    if (Cancelled(progress)) return RadixSort::kCancelled;
    if (progress.report) progress.report(static_cast<unsigned long long>(b + 1), kPasses + 2);
    const std::uint32_t* const pass = counts + b * kDigits;
    const std::uint64_t digitOfFirst = (s.keys[from][0] >> (kBits * b)) & kDigit;
    if (pass[digitOfFirst] == static_cast<std::uint32_t>(n)) continue;  // one digit for all
    std::uint32_t offsets[kDigits];
    std::uint32_t total = 0;
    for (std::size_t d = 0; d < kDigits; ++d) {
      offsets[d] = total;
      total += pass[d];
    }
    const int to = 1 - from;
    for (int r = 0; r < n; ++r) {
      const std::uint64_t key = s.keys[from][r];
      const std::uint32_t at = offsets[(key >> (kBits * b)) & kDigit]++;
      s.keys[to][at] = key;
      s.rows[to][at] = s.rows[from][r];
    }
    from = to;
  }
  if (progress.report) progress.report(kPasses + 1, kPasses + 2);
  const std::vector<std::uint32_t>& order = s.rows[from];
  for (int r = 0; r + 1 < n; ++r)
    if (!(x[order[r]] < x[order[r + 1]])) return RadixSort::kNotDistinct;
  s.column.resize(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) s.column[r] = x[order[r]];
  std::memcpy(x, s.column.data(), sizeof(double) * static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) perm[r] = static_cast<int>(order[r]);
  return RadixSort::kSorted;
}

// x[0..n-1] strictly increasing, so that the sort would leave it as it is.
bool StrictlyIncreasing(int n, const double* x) {
  for (int r = 0; r + 1 < n; ++r)
    if (!(x[r] < x[r + 1])) return false;
  return true;
}

// The shares of a normalisation's progress, out of kAllShares: the try of
// the radix sort up to kRadixShare, then the heap sort up to kSortShare,
// then the reorder of the series, column by column, and the merge.
constexpr unsigned long long kRadixShare = 100, kSortShare = 800, kAllShares = 1000;

// The sort and merge of NormaliseColumns on x that are not strictly
// increasing.
bool SortAndMerge(double* const* columns, int n, int series, const SortProgress& progress,
                  NormaliseOutcome& outcome) {
  auto report = [&progress](unsigned long long done) {
    if (progress.report) progress.report(done, kAllShares);
  };
  // The progress of one stage, mapped onto its shares [from, to).
  auto stage = [&progress, &report](unsigned long long from, unsigned long long to) {
    SortProgress part{nullptr, progress.cancel};
    if (progress.report)
      part.report = [&report, from, to](unsigned long long done, unsigned long long total) {
        report(from + (total == 0 ? 0 : std::min(done, total) * (to - from) / total));
      };
    return part;
  };
  report(0);
  NormaliseScratch scratch;
  scratch.permutation.resize(static_cast<std::size_t>(n));
  int* const perm = scratch.permutation.data();
  for (int r = 0; r < n; ++r) perm[r] = r;
  // Distinct x in any order have one sorted order, which the heap sort
  // would give as well.
  double* const x = columns[0];
  const RadixSort radix = SortDistinctByX(n, x, perm, scratch, stage(0, kRadixShare));
  if (radix == RadixSort::kCancelled) return false;
  if (radix == RadixSort::kNotDistinct) {
    report(kRadixShare);
    if (!SortByX(static_cast<unsigned>(n), x, perm, stage(kRadixShare, kSortShare))) return false;
  }
  report(kSortShare);

  bool moved = false;
  for (int r = 0; r < n && !moved; ++r) moved = perm[r] != r;
  if (moved) {
    scratch.column.resize(static_cast<std::size_t>(n));
    for (int c = 1; c <= series; ++c) {
      if (Cancelled(progress)) return false;
      std::memcpy(scratch.column.data(), columns[c], sizeof(double) * static_cast<std::size_t>(n));
      for (int r = 0; r < n; ++r) columns[c][r] = scratch.column[perm[r]];
      report(kSortShare + (kAllShares - kSortShare) * static_cast<unsigned long long>(c) /
                              static_cast<unsigned long long>(series + 1));
    }
  }
  if (Cancelled(progress)) return false;
  int rows = n;
  MergeEqualX(columns, rows, series);
  outcome = NormaliseOutcome{rows, moved, true};
  report(kAllShares);
  return true;
}

}  // namespace

bool NormaliseColumns(double* const* columns, int n, int series, const SortProgress& progress,
                      NormaliseOutcome& outcome) {
  outcome = NormaliseOutcome{n, false, false};
  // Strictly increasing x is sorted and has no equal x: one pass decides it.
  if (columns[0] == nullptr || StrictlyIncreasing(n, columns[0])) return true;
  return SortAndMerge(columns, n, series, progress, outcome);
}

bool ApplyReadSingleColLocked() {
  const int seriesBefore = SeriesCount;
  if (ReadSingleCol == 1) SeriesCount = 1;
  return SeriesCount != seriesBefore;
}

bool NormaliseRowsLocked() {
  const int n =
      static_cast<int>(std::clamp<long long>(RowCount, 0, static_cast<long long>(DataTable.Rows())));
  const int series = std::min(SeriesCount, kMaxSeries);
  // Sorted data are only read: a write would copy the version a drawing
  // pass holds.
  NormaliseOutcome outcome{n, false, false};
  const double* x0 = DataTable.Column(0);
  if (x0 != nullptr && !StrictlyIncreasing(n, x0)) {
    double* columns[kColumns] = {DataTable[0]};
    for (int c = 1; c <= series; ++c) columns[c] = DataTable[c];
    SortAndMerge(columns, n, series, SortProgress{}, outcome);
    RowCount = outcome.rows;
  }
  const bool singleCol = ApplyReadSingleColLocked();
  return outcome.Changed(n) || singleCol;
}

void NormaliseRows() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  NormaliseRowsLocked();
}
