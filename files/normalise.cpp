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

void SortByX(unsigned n, double* x, int* perm) {
  if (n < 2) return;
  unsigned l = n / 2 + 1;
  unsigned ir = n;
  for (;;) {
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
        return;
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

// The row order carried through the sort of x, and one column's copy while
// its rows are reordered: scratch of one normalisation, nothing kept.
std::vector<int> RowPermutation;
std::vector<double> ColumnScratch;

// Keys whose unsigned order is the order of the doubles they come from
// (NaN aside): the sign bit set for positives, every bit flipped for
// negatives.
std::uint64_t OrderKey(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// The sort of x[0..n-1] with its permutation when the x are distinct and
// none is a NaN: then the order is unique, and a radix sort, far cheaper
// than the heap sort on unordered input, gives exactly its result. False,
// with nothing changed, when some x is a NaN or two are equal; the heap
// sort's order of equal x is its own, and the merge sums in that order.
bool SortDistinctByX(int n, double* x, int* perm) {
  static std::vector<std::uint64_t> keys[2];
  static std::vector<std::uint32_t> rows[2];
  for (int i = 0; i < 2; ++i) {
    keys[i].resize(static_cast<std::size_t>(n));
    rows[i].resize(static_cast<std::size_t>(n));
  }
  constexpr int kBits = 11;  // bits of a digit
  constexpr int kPasses = (64 + kBits - 1) / kBits;
  constexpr std::uint64_t kDigit = (1u << kBits) - 1;
  static std::uint32_t counts[kPasses][kDigit + 1];
  std::memset(counts, 0, sizeof counts);
  for (int r = 0; r < n; ++r) {
    if (std::isnan(x[r])) return false;
    const std::uint64_t key = OrderKey(x[r]);
    keys[0][r] = key;
    rows[0][r] = static_cast<std::uint32_t>(r);
    for (int b = 0; b < kPasses; ++b) ++counts[b][(key >> (kBits * b)) & kDigit];
  }
  int from = 0;
  for (int b = 0; b < kPasses; ++b) {
    const std::uint64_t digitOfFirst = (keys[from][0] >> (kBits * b)) & kDigit;
    if (counts[b][digitOfFirst] == static_cast<std::uint32_t>(n)) continue;  // one digit for all
    static std::uint32_t offsets[kDigit + 1];
    std::uint32_t total = 0;
    for (std::uint64_t d = 0; d <= kDigit; ++d) {
      offsets[d] = total;
      total += counts[b][d];
    }
    const int to = 1 - from;
    for (int r = 0; r < n; ++r) {
      const std::uint64_t key = keys[from][r];
      const std::uint32_t at = offsets[(key >> (kBits * b)) & kDigit]++;
      keys[to][at] = key;
      rows[to][at] = rows[from][r];
    }
    from = to;
  }
  for (int r = 0; r + 1 < n; ++r)
    if (!(x[rows[from][r]] < x[rows[from][r + 1]])) return false;
  ColumnScratch.resize(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) ColumnScratch[r] = x[rows[from][r]];
  std::memcpy(x, ColumnScratch.data(), sizeof(double) * static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) perm[r] = rows[from][r];
  return true;
}

// x[0..n-1] strictly increasing, so that the sort would leave it as it is.
bool StrictlyIncreasing(int n, const double* x) {
  for (int r = 0; r + 1 < n; ++r)
    if (!(x[r] < x[r + 1])) return false;
  return true;
}

}  // namespace

bool NormaliseRowsLocked() {
  const int n =
      static_cast<int>(std::clamp<long long>(RowCount, 0, static_cast<long long>(DataTable.Rows())));
  const int series = std::min(SeriesCount, kMaxSeries);
  // Strictly increasing x is sorted and has no equal x: one pass decides it.
  const double* x0 = DataTable.Column(0);
  bool moved = false;
  int rows = n;
  if (x0 != nullptr && !StrictlyIncreasing(n, x0)) {
    RowPermutation.resize(static_cast<std::size_t>(n));
    ColumnScratch.resize(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) RowPermutation[r] = r;
    // Distinct x in any order have one sorted order, which the heap sort
    // would give as well.
    double* x = DataTable[0];
    if (!SortDistinctByX(n, x, RowPermutation.data()))
      SortByX(static_cast<unsigned>(n), x, RowPermutation.data());

    for (int r = 0; r < n && !moved; ++r) moved = RowPermutation[r] != r;
    double* columns[kColumns] = {x};
    for (int c = 1; c <= series; ++c) columns[c] = DataTable[c];
    if (moved) {
      for (int c = 1; c <= series; ++c) {
        std::memcpy(ColumnScratch.data(), columns[c], sizeof(double) * static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) columns[c][r] = ColumnScratch[RowPermutation[r]];
      }
    }
    MergeEqualX(columns, rows, series);
    RowCount = rows;
  }

  const int seriesBefore = SeriesCount;
  if (ReadSingleCol == 1) SeriesCount = 1;
  return moved || rows != n || SeriesCount != seriesBefore;
}

void NormaliseRows() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  NormaliseRowsLocked();
}
