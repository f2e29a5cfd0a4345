// Load normalisation: rows sorted by x, equal x merged into their mean, and
// the "Read Single Col" option.
#pragma once

#include <atomic>
#include <functional>

#include "data/shared.h"

// What a long sort reports and checks every so many of its steps: `report`
// (when set) gets the work done and the work in all, and a set `cancel`
// stops it.
struct SortProgress {
  std::function<void(unsigned long long done, unsigned long long total)> report;
  const std::atomic<bool>* cancel = nullptr;
};

// Heap sort of x[1..n] ascending, every move applied to perm[1..n] as well.
// Both arrays are 0-based here: element i of the sort is x[i - 1].
// Comparisons are strict less-than, so a NaN compares false; not stable.
void SortByX(unsigned n, double* x, int* perm);

// The same sort, reporting to `progress` between its steps. False when it
// was cancelled: x and perm then hold the same elements in no useful order.
bool SortByX(unsigned n, double* x, int* perm, const SortProgress& progress);

// Replaces each run of rows with equal x (exact equality; a NaN equals
// nothing) by one row: x of the run's last row, each of series 1..seriesCount
// the mean of the run, summed in row order. Compacts in place; rows from the
// new rowCount on and columns above seriesCount keep their contents.
// A series value that is NaN (a cell its line did not give, or "nan")
// is not counted: the mean is that of the values present, NaN if none.
void MergeEqualX(double* const* table, int& rowCount, int seriesCount);

// What the sort and merge of a table did: the rows it left, whether a row
// moved, and whether the sort ran at all (x not strictly increasing).
struct NormaliseOutcome {
  int rows = 0;
  bool moved = false;
  bool sorted = false;
  bool Changed(int rowsBefore) const { return moved || rows != rowsBefore; }
};

// The sort and merge of NormaliseRowsLocked on the first n rows of
// columns[0] (x) and columns[1..series], with scratch of its own, so that it
// may run on any thread on columns that thread owns. Strictly increasing x
// costs one pass. False when `progress` cancelled it: the columns then hold
// their rows in no useful order.
bool NormaliseColumns(double* const* columns, int n, int series, const SortProgress& progress,
                      NormaliseOutcome& outcome);

// The last step of NormaliseRowsLocked on its own, for a table sorted and
// merged already: "Read Single Col". The caller holds SharedDataLock. True
// when SeriesCount changed.
bool ApplyReadSingleColLocked();

// Sorts DataTable by x, reorders series 1..SeriesCount with it, merges equal
// x and applies "Read Single Col". The caller holds SharedDataLock. True when
// anything in the table or the counts changed.
bool NormaliseRowsLocked();

// The same, taking SharedDataLock itself.
void NormaliseRows();
