// Load normalisation: heap sort with a row permutation, reorder of the
// series, merge of equal x, "Read Single Col".
#include "files/normalise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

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

void MergeEqualX(double (*table)[kMaxRows], int& rowCount, int seriesCount) {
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
      const double groupSize = end - start;
      for (int c = 1; c <= seriesCount; ++c) {
        double sum = table[c][start];
        for (int r = start + 1; r < end; ++r) sum += table[c][r];
        table[c][g] = sum / groupSize;
      }
    }
    table[0][g] = table[0][end - 1];
    ++g;
    start = end;
  }
  rowCount = g;
}

namespace {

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
  static std::uint64_t keys[2][kMaxRows];
  static std::uint16_t rows[2][kMaxRows];
  static_assert(kMaxRows <= 65536, "row numbers fit 16 bits");
  constexpr int kBits = 11;  // bits of a digit
  constexpr int kPasses = (64 + kBits - 1) / kBits;
  constexpr std::uint64_t kDigit = (1u << kBits) - 1;
  static std::uint32_t counts[kPasses][kDigit + 1];
  std::memset(counts, 0, sizeof counts);
  for (int r = 0; r < n; ++r) {
    if (std::isnan(x[r])) return false;
    const std::uint64_t key = OrderKey(x[r]);
    keys[0][r] = key;
    rows[0][r] = static_cast<std::uint16_t>(r);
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
  for (int r = 0; r < n; ++r) ColumnScratch[r] = x[rows[from][r]];
  std::memcpy(x, ColumnScratch, sizeof(double) * static_cast<std::size_t>(n));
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
  const int n = std::clamp(RowCount, 0, kMaxRows);
  const int series = std::min(SeriesCount, kMaxSeries);
  for (int r = 0; r < n; ++r) RowPermutation[r] = r;
  // Strictly increasing x, and distinct x in any order, have one sorted
  // order, which the heap sort would give as well.
  if (!StrictlyIncreasing(n, DataTable[0]) && !SortDistinctByX(n, DataTable[0], RowPermutation))
    SortByX(static_cast<unsigned>(n), DataTable[0], RowPermutation);

  bool moved = false;
  for (int r = 0; r < n && !moved; ++r) moved = RowPermutation[r] != r;
  if (moved) {
    for (int c = 1; c <= series; ++c) {
      std::memcpy(ColumnScratch, DataTable[c], sizeof(double) * static_cast<std::size_t>(n));
      for (int r = 0; r < n; ++r) DataTable[c][r] = ColumnScratch[RowPermutation[r]];
    }
  }

  int rows = n;
  MergeEqualX(DataTable, rows, series);
  RowCount = rows;

  const int seriesBefore = SeriesCount;
  if (ReadSingleCol == 1) SeriesCount = 1;
  return moved || rows != n || SeriesCount != seriesBefore;
}

void NormaliseRows() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  NormaliseRowsLocked();
}
