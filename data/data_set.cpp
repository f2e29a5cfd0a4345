// The tables sized for their data set, and the copy on write of the data
// table's versions.
#include "data/data_set.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/graphics/parallel.h"

namespace {
constexpr std::size_t kGrowThreads = 6;  // threads that copy a long table into a larger one

// Cells [from, to) of every held column := 0.0, in pieces on several
// threads for millions of rows.
void ZeroCells(DataBlock& block, std::size_t from, std::size_t to) {
  const std::size_t jobs = to - from < (std::size_t{1} << 20) ? 1 : kGrowThreads;
  RunShared(jobs, [&](std::size_t job) {
    const std::size_t a = from + (to - from) * job / jobs, b = from + (to - from) * (job + 1) / jobs;
    for (DataColumn& column : block.columns)
      if (!column.empty()) std::fill(column.data() + a, column.data() + b, 0.0);
  });
}
}  // namespace

void ReserveToGrow(DataColumn& column, std::size_t rows) {
  if (rows <= static_cast<std::size_t>(kMaxRows)) return;
  try {
    column.reserve(rows + rows / 2);
  } catch (const std::bad_alloc&) {
    column.reserve(rows);  // no room to grow: a growth copies the column then
  }
}

double MissingValue() { return std::numeric_limits<double>::quiet_NaN(); }

std::uint64_t DataSerialNext() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void DataColumns::Replace(std::shared_ptr<DataBlock> block) {
  if (block != nullptr) {
    block->SetSerial(DataSerialNext());
    block->SetLineage(block->Serial());
  }
  std::unique_lock<std::mutex> guard(lock_);
  block_.swap(block);
  guard.unlock();  // the old version, if this was its last holder, goes outside the lock
}

std::shared_ptr<const DataBlock> DataColumns::Version() const {
  std::lock_guard<std::mutex> guard(lock_);
  return block_;
}

void DataColumns::Adopt(std::shared_ptr<DataBlock> block) { Replace(std::move(block)); }

DataBlock& DataColumns::Writable(bool append) {
  if (block_ == nullptr) {
    Clear();
    return *block_;
  }
  const std::uint64_t lineage = block_->Lineage();
  std::unique_lock<std::mutex> guard(lock_);
  const bool shared = block_.use_count() > 1;
  guard.unlock();
  // A pass draws from this version: the change goes into a copy. Else
  // the change goes in place and the version takes a new serial.
  if (shared) {
    Replace(std::make_shared<DataBlock>(*block_));
  } else {
    block_->SetSerial(DataSerialNext());
    block_->SetLineage(block_->Serial());
  }
  if (append) block_->SetLineage(lineage);
  return *block_;
}

double* DataColumns::operator[](std::size_t c) {
  DataBlock& b = Writable();
  if (b.columns[c].empty()) b.columns[c].assign(b.rows, MissingValue());
  return b.columns[c].data();
}

double* DataColumns::ForAppend(std::size_t c) {
  // No pass reads the cells behind the rows in use, not even one that holds
  // this version, so a held column takes its new rows in place: a copy of a
  // long table for every append that meets a pass would stall the window.
  // A column to be made changes what a holder sees, so it goes into a copy.
  if (block_ != nullptr && block_->Holds(static_cast<int>(c))) {
    block_->SetSerial(DataSerialNext());
    return block_->columns[c].data();
  }
  DataBlock& b = Writable(true);
  if (b.columns[c].empty()) b.columns[c].assign(b.rows, MissingValue());
  return b.columns[c].data();
}

const double* DataColumns::Column(int c) const {
  if (block_ == nullptr || !block_->Holds(c)) return nullptr;
  return block_->columns[c].data();
}

std::size_t DataColumns::Rows() const { return block_ == nullptr ? 0 : block_->rows; }

std::uint64_t DataColumns::Serial() const { return block_ == nullptr ? 0 : block_->Serial(); }

std::uint64_t DataColumns::Lineage() const { return block_ == nullptr ? 0 : block_->Lineage(); }

void DataColumns::Reserve(std::size_t rows) {
  if (rows <= Rows()) return;
  if (block_ == nullptr) Clear();
  std::unique_lock<std::mutex> guard(lock_);
  const bool shared = block_.use_count() > 1;
  guard.unlock();
  const DataBlock& old = *block_;
  bool roomy = !shared;
  for (int c = 0; c < kColumns && roomy; ++c) roomy = !old.Holds(c) || old.columns[c].capacity() >= rows;
  if (roomy) {
    // No pass holds the version and every column has the room: the columns
    // grow where they are, so a followed file's appends never copy a long
    // table. Only the new cells are written.
    const std::size_t before = old.rows;
    for (DataColumn& column : block_->columns)
      if (!column.empty()) column.resize(rows);
    ZeroCells(*block_, before, rows);
    block_->rows = rows;
    block_->SetSerial(DataSerialNext());  // the lineage stays
    return;
  }
  // A new block, its columns copied, with room for as many rows again as
  // half of them, so that the next growths happen in place.
  auto grown = std::make_shared<DataBlock>();
  grown->rows = rows;
  for (int c = 0; c < kColumns; ++c)
    if (old.Holds(c)) {
      ReserveToGrow(grown->columns[c], rows);
      grown->columns[c].resize(rows);  // left uninitialised: written below
    }
  const std::size_t jobs = rows < (std::size_t{1} << 20) ? 1 : kGrowThreads;
  RunShared(jobs, [&](std::size_t job) {
    const std::size_t from = old.rows * job / jobs, to = old.rows * (job + 1) / jobs;
    for (int c = 0; c < kColumns; ++c)
      if (old.Holds(c))
        std::copy(old.columns[c].data() + from, old.columns[c].data() + to, grown->columns[c].data() + from);
  });
  ZeroCells(*grown, old.rows, rows);
  const std::uint64_t lineage = old.Lineage();
  Replace(std::move(grown));
  block_->SetLineage(lineage);
}

void DataColumns::ShrinkTo(std::size_t rows) {
  rows = std::max<std::size_t>(rows, kMaxRows);
  if (Rows() <= rows) return;
  auto b = std::make_shared<DataBlock>();
  b->rows = rows;
  for (int c = 0; c < kColumns; ++c) {
    if (block_->Holds(c))
      b->columns[c].assign(block_->columns[c].begin(),
                           block_->columns[c].begin() + static_cast<std::ptrdiff_t>(rows));
    else
      b->columns[c].assign(rows, MissingValue());
  }
  Replace(std::move(b));
}

void DataColumns::Fill(double v) {
  DataBlock& b = Writable();
  for (auto& column : b.columns) std::fill(column.begin(), column.end(), v);
}

void DataColumns::Reset(std::size_t rows, int columns, double v) {
  auto b = std::make_shared<DataBlock>();
  b->rows = std::max<std::size_t>(rows, kMaxRows);
  for (int c = 0; c < std::min(columns, kColumns); ++c) b->columns[c].assign(b->rows, v);
  Replace(std::move(b));
}

void DataColumns::Clear() {
  auto b = std::make_shared<DataBlock>();
  b->rows = kMaxRows;
  for (auto& column : b->columns) column.assign(kMaxRows, 0.0);
  Replace(std::move(b));
}

void WorkColumns::Reserve(std::size_t rows, int columns) {
  const std::size_t newRows = std::max(rows, rows_);
  const int wanted = std::clamp(columns, 1, kColumns);
  // Longer columns keep only those asked for: the others hold no spectrum
  // that the new length could use.
  const int newHeld = newRows == rows_ ? std::max(held_, wanted) : wanted;
  if (newRows == rows_ && newHeld == held_) return;
  // Every cell is written once: copied, or zero.
  DataColumn cells(newRows * static_cast<std::size_t>(newHeld));
  for (int c = 0; c < newHeld; ++c) {
    double* to = cells.data() + static_cast<std::size_t>(c) * newRows;
    const std::size_t kept = c < held_ ? rows_ : 0;
    std::copy_n(cells_.data() + static_cast<std::size_t>(c) * rows_, kept, to);
    std::fill(to + kept, to + newRows, 0.0);
  }
  cells_.swap(cells);
  rows_ = newRows;
  held_ = newHeld;
}

void WorkColumns::Clear() {
  DataColumn(static_cast<std::size_t>(kColumns) * kWorkRows, 0.0).swap(cells_);
  rows_ = kWorkRows;
  held_ = kColumns;
}

void ValueCounts::Reserve(std::size_t rows) {
  if (rows > counts_.size()) counts_.resize(rows, 0);
}

void ValueCounts::ShrinkTo(std::size_t rows) {
  if (rows < counts_.size())
    CountColumn(counts_.begin(), counts_.begin() + static_cast<std::ptrdiff_t>(rows)).swap(counts_);
}
