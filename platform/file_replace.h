// Replacing a file's contents: the new contents go to a temporary file in
// the same folder, flushed to the disk and renamed over the target only when
// every byte was written, so the old file survives any failure.
#pragma once

#include <cstddef>
#include <functional>

// Writes the contents to an open descriptor; returns 0 or an errno.
using FileContentWriter = std::function<int(int fd)>;

// Gives path the contents that write() produces. A replaced file keeps its
// permission bits (the set-id bits only when it keeps its owner); a new one
// gets those of the creation mask. Symbolic links are followed to the file
// they name, which is created when missing. An existing file the user may
// not write is refused (EACCES), a folder too (EISDIR); devices and FIFOs
// are written in place. Returns 0, or the errno of the first failure, in
// which case nothing was replaced.
int ReplaceFileContents(const char* path, const FileContentWriter& write);

// Whether ReplaceFileContents could write path now, without writing: the
// same refusals, and for a file it would create or replace the folder's
// write and search rights. 0 or the errno it would fail with.
int ReplaceFileCheck(const char* path);

// write() of all `length` bytes, across partial writes and interruptions;
// 0 or the errno.
int WriteAll(int fd, const char* bytes, std::size_t length);
