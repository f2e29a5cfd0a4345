// Load normalisation: rows sorted by x, equal x merged into their mean, and
// the "Read Single Col" option.
#pragma once

#include "data/shared.h"

// Heap sort of x[1..n] ascending, every move applied to perm[1..n] as well.
// Both arrays are 0-based here: element i of the sort is x[i - 1].
// Comparisons are strict less-than, so a NaN compares false; not stable.
void SortByX(unsigned n, double* x, int* perm);

// Replaces each run of rows with equal x (exact equality; a NaN equals
// nothing) by one row: x of the run's last row, each of series 1..seriesCount
// the mean of the run, summed in row order. Compacts in place; rows from the
// new rowCount on and columns above seriesCount keep their contents.
// A series value that is NaN (a cell its line did not give, or "nan")
// is not counted: the mean is that of the values present, NaN if none.
void MergeEqualX(double* const* table, int& rowCount, int seriesCount);

// Sorts DataTable by x, reorders series 1..SeriesCount with it, merges equal
// x and applies "Read Single Col". The caller holds SharedDataLock. True when
// anything in the table or the counts changed.
bool NormaliseRowsLocked();

// The same, taking SharedDataLock itself.
void NormaliseRows();
