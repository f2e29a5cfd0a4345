// The data file writer: the rows of DataTable in the form the reader accepts.
#pragma once

#include "platform/os/file_replace.h"

// True when something exists at `path`: a file of any kind, readable or not,
// or a dangling symbolic link.
bool WriterPathExists(const char* path);

// Writes rows 0..RowCount-1 of DataTable, row r with RowValueCounts[r]
// values in the form "%f " (rows with count 0 left out), each row ended by a
// line feed. A regular file is replaced only once the whole text was written
// and flushed to a temporary file in the same folder, which keeps the old
// file's permission bits; symbolic links are followed to the file they name,
// which is created when missing. An existing file the user may not write is
// refused (EACCES). Any other existing target (a device, a FIFO) is written
// in place. Returns 0, or the errno of the first failure, in which case
// nothing was replaced.
int WriterSaveTable(const char* path);

// WriterSaveTable's first half: the same rows, refusals and errno, written to
// a temporary file beside path (for a device or FIFO, kept in memory) that
// prepared.Commit() puts in place.
int WriterPrepareTable(const char* path, FileReplacement& prepared, InPlaceWrite mode);
