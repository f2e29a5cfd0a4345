// The text of rows of any length as Save writes it, formatted on all cores.
//
// Each row with a value count above 0 gives its values, each as printf's
// "%f " in the "C" locale (std::to_chars with six fixed digits, which rounds
// as printf does and spells infinities and NaNs as it does: "inf", "-nan"),
// then a line feed; rows with no values give nothing. The bytes are those
// WriterSaveTable writes for the same rows.
//
// The rows are cut into blocks; threads format the blocks into buffers of
// their own, and the calling thread writes the buffers in order as they are
// done. Only a few blocks per thread are held at a time, whatever the length.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "files/reader.h"

// The rows to format. Nothing is copied: the arrays must stay unchanged
// during the call.
struct FormatRowsView {
  const double* cells[kMaxLineValues] = {};  // cells[k][r]: value k of row r, for k < columns
  int columns = 0;                           // 0..kMaxLineValues
  // Values of each row (0 leaves the row out, above `columns` counts as
  // `columns`); null when every row has `columns` values.
  const std::uint8_t* valueCounts = nullptr;
  std::size_t rows = 0;
};

struct FormatOptions {
  // Called on the calling thread after each block written, with the rows
  // written so far and all rows.
  std::function<void(std::size_t done, std::size_t total)> progress;
  // Read before each block; once set, the write stops with ECANCELED.
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;       // threads to use; 0 for one per hardware thread
  std::size_t blockRows = 0;  // rows a block holds; 0 for the default
};

// Writes the text of the rows to `fd` (with WriteAll), in order. Returns 0,
// the errno of the first failed write, ECANCELED or ENOMEM; what was written
// before a failure stays written. As a FileContentWriter it goes through the
// safe replacement: [&](int fd) { return FormatRowsToFd(view, fd); }.
int FormatRowsToFd(const FormatRowsView& rows, int fd, const FormatOptions& options = {});

// The text of the rows in memory, for short rows and tests.
std::string FormatRowsToString(const FormatRowsView& rows, const FormatOptions& options = {});
