// Load normalisation: heap sort with a row permutation, reorder of the
// series, merge of equal x, "Read Single Col".
#include "files/normalise.h"

#include <algorithm>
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
  int g = 0;
  for (int start = 0; start < n;) {
    int end = start + 1;
    while (end < n && table[0][end] == table[0][start]) ++end;
    const double groupSize = end - start;
    // g <= start: each output row is written after its group has been read.
    for (int c = 1; c <= seriesCount; ++c) {
      double sum = table[c][start];
      for (int r = start + 1; r < end; ++r) sum += table[c][r];
      table[c][g] = sum / groupSize;
    }
    table[0][g] = table[0][end - 1];
    ++g;
    start = end;
  }
  rowCount = g;
}

bool NormaliseRowsLocked() {
  const int n = std::clamp(RowCount, 0, kMaxRows);
  const int series = std::min(SeriesCount, kMaxSeries);
  for (int r = 0; r < n; ++r) RowPermutation[r] = r;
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
