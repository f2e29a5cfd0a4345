// The data table, the work table and the value counts, sized for the data
// set they hold.
//
//  - DataBlock: one version of the table's cells, column by column
//  - DataColumns: the current version, copied on the first write while a
//    drawing pass still reads it, so a pass never copies a row
//  - WorkColumns: the transforms' scratch, one block, columns side by side
//  - ValueCounts: the values of the line each row came from
//
// Every column holds at least kMaxRows cells, so a data set of at most
// kMaxRows rows behaves as a fixed table would: cells behind RowCount keep
// their contents until a load or a tool writes them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "data/column.h"

constexpr int kMaxRows = 4097;   // rows every column holds at least
constexpr int kColumns = 10;     // x and nine y series
constexpr int kWorkRows = 8194;  // doubles a work column holds at least: 4096 complex points + 2

// A cell that the line of its row did not give: a quiet NaN, drawn as a gap.
double MissingValue();

// Room in a long column (more than kMaxRows rows) for `rows` cells and half
// as many again, so that rows appended later go in place: address space
// only, until they are written. Just `rows` when the room cannot be had.
void ReserveToGrow(DataColumn& column, std::size_t rows);

// A number that no two versions share (from 1 on), for whatever is kept
// per version, such as the drawing index.
std::uint64_t DataSerialNext();

// One version of the data table. Columns that are not held are empty and
// read as missing; short versions hold all of them.
struct DataBlock {
  std::size_t rows = 0;  // cells of each held column
  DataColumn columns[kColumns];
  bool Holds(int c) const { return !columns[c].empty(); }
  // The version's serial: a new one whenever the block is made or written
  // (DataColumns gives it). Read from any thread.
  std::uint64_t Serial() const {
    return std::atomic_ref<std::uint64_t>(serial).load(std::memory_order_relaxed);
  }
  void SetSerial(std::uint64_t s) const {
    std::atomic_ref<std::uint64_t>(serial).store(s, std::memory_order_relaxed);
  }
  // The version's lineage: versions of one lineage differ only by rows
  // appended, so they agree on the rows they share and what was kept for
  // an earlier one (the drawing index) can be extended. The serial of the
  // lineage's first version; any other write starts a new one.
  std::uint64_t Lineage() const {
    return std::atomic_ref<std::uint64_t>(lineage).load(std::memory_order_relaxed);
  }
  void SetLineage(std::uint64_t l) const {
    std::atomic_ref<std::uint64_t>(lineage).store(l, std::memory_order_relaxed);
  }

 private:
  mutable std::uint64_t serial = 0;
  mutable std::uint64_t lineage = 0;
};

class DataColumns {
 public:
  DataColumns() { Clear(); }
  // Column c for writing (main thread, under SharedDataLock in the
  // program): a version that a drawing pass still holds is copied first,
  // and a column that is not held is made, its cells missing.
  double* operator[](std::size_t c);
  // Column c for appending rows: as operator[], for a writer that changes
  // only cells behind the rows in use (RowCount), so that the version stays
  // in its lineage. A held column is written in place even while a pass
  // holds the version: no reader reads those cells.
  double* ForAppend(std::size_t c);
  // Column c for reading, nothing copied; null for a column not held.
  const double* Column(int c) const;
  // Cells each column holds.
  std::size_t Rows() const;
  // The serial and the lineage of the current version (DataBlock).
  std::uint64_t Serial() const;
  std::uint64_t Lineage() const;
  // Columns hold at least `rows` cells from now on; new cells are 0.0. The
  // version stays in its lineage. Columns with room (ReserveToGrow) that no
  // pass holds grow in place; others are copied, with room to grow.
  void Reserve(std::size_t rows);
  // Columns hold `rows` cells (at least kMaxRows) and every column is
  // held, a column made for it missing; nothing when they hold as many.
  void ShrinkTo(std::size_t rows);
  // The current version, which no write changes while it is held.
  std::shared_ptr<const DataBlock> Version() const;
  // Makes `block` the current version (a load builds it beside this one).
  void Adopt(std::shared_ptr<DataBlock> block);
  // All kColumns columns of kMaxRows cells of 0.0.
  void Clear();
  // Every cell of every held column := v.
  void Fill(double v);
  // A new version: columns 0..columns-1 of max(rows, kMaxRows) cells := v,
  // the others not held.
  void Reset(std::size_t rows, int columns, double v);

 private:
  DataBlock& Writable(bool append = false);
  void Replace(std::shared_ptr<DataBlock> block);
  // block_ is replaced by the main thread alone and read by any thread, so
  // its replacement and every read from another thread hold lock_; its
  // cells follow SharedDataLock.
  mutable std::mutex lock_;
  std::shared_ptr<DataBlock> block_;
};

class WorkColumns {
 public:
  WorkColumns() { Clear(); }
  // Column c: Rows() doubles, column c + 1 right after it. A column not
  // held is made first (zeros).
  double* operator[](std::size_t c) {
    if (c >= static_cast<std::size_t>(held_)) Reserve(rows_, static_cast<int>(c) + 1);
    return cells_.data() + c * rows_;
  }
  std::size_t Rows() const { return rows_; }
  // At least `rows` doubles in each of at least `columns` columns; the
  // contents are kept. Beyond kWorkRows rows only the columns asked for are
  // held, so that a long transform keeps no unused columns.
  void Reserve(std::size_t rows, int columns = kColumns);
  // kColumns columns of kWorkRows zeros.
  void Clear();

 private:
  DataColumn cells_;  // huge pages for long transforms
  std::size_t rows_ = 0;
  int held_ = 0;  // columns in cells_
};

// A count of values in a row, stored in a byte (a row holds at most
// kColumns values), read and written as an int.
class CountRef {
 public:
  explicit CountRef(std::uint8_t& count) : count_(count) {}
  CountRef& operator=(int n) {
    count_ = static_cast<std::uint8_t>(n);
    return *this;
  }
  operator int() const { return count_; }

 private:
  std::uint8_t& count_;
};

class ValueCounts {
 public:
  ValueCounts() { Clear(); }
  CountRef operator[](std::size_t r) { return CountRef(counts_[r]); }
  int operator[](std::size_t r) const { return counts_[r]; }
  std::size_t Rows() const { return counts_.size(); }
  std::uint8_t* Data() { return counts_.data(); }
  // Holds at least `rows` counts; new ones are 0.
  void Reserve(std::size_t rows);
  // Holds at most `rows` counts (the first ones kept), its memory with them.
  void ShrinkTo(std::size_t rows);
  // kMaxRows zeros.
  void Clear() { counts_.assign(kMaxRows, 0); }
  void Swap(CountColumn& counts) { counts_.swap(counts); }

 private:
  CountColumn counts_;
};
