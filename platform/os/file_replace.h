// Replacing a file's contents: the new contents go to a temporary file in
// the same folder, flushed to the disk and renamed over the target only when
// every byte was written, so the old file survives any failure. Several
// files are replaced all or nothing by preparing each and committing them
// only when all are prepared.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

// Writes the contents to an open descriptor; returns 0 or an errno.
using FileContentWriter = std::function<int(int fd)>;

// How a device or FIFO, which is written in place, is opened and written:
// without waiting (a FIFO nobody reads fails with ENXIO, one whose reader
// falls behind with EAGAIN), or waiting for the reader as a shell's
// redirection does.
enum class InPlaceWrite { kWithoutWaiting, kWaiting };

// New contents for one file, complete but not yet in place: a temporary
// file beside a regular (or missing) target, flushed to the disk, or for a
// device or FIFO the bytes kept in memory. One that is neither committed nor
// aborted is aborted when it goes.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Abort(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Writes what write() produces for path; nothing visible changes. Refuses
  // as ReplaceFileContents does. 0 or the errno; on failure nothing is kept.
  int Prepare(const char* path, const FileContentWriter& write,
              InPlaceWrite mode = InPlaceWrite::kWithoutWaiting);
  // Renames the temporary file over the target, or writes the kept bytes to
  // the device or FIFO. 0 or the errno; nothing is kept afterwards. Without
  // a preparation it does nothing and gives 0.
  int Commit();
  // Drops the prepared contents; the target stays as it was.
  void Abort();

  bool Prepared() const { return !temp.empty() || kept >= 0; }
  // Whether the commit writes a device or FIFO, which can fail part way,
  // rather than renaming a file.
  bool WritesInPlace() const { return kept >= 0; }

 private:
  std::string target;  // the file the commit replaces or writes
  std::string temp;    // the complete temporary file beside it
  int kept = -1;       // a memory file with the bytes for a device or FIFO
  int slot = -1;       // the temporary file's place among those a signal removes
  bool wait = false;
};

// Commits every prepared replacement, those that write a device or FIFO
// first: a rename hardly fails once its file is complete, so a failure
// leaves every file as it was. At the first failure the rest are aborted and
// `failed` gives its place in the list. 0 or the errno.
int CommitReplacements(std::initializer_list<FileReplacement*> all, std::size_t& failed);

// Gives path the contents that write() produces: a preparation committed at
// once. A replaced file keeps its permission bits (the set-id bits only when
// it keeps its owner); a new one gets those of the creation mask. Symbolic
// links are followed to the file they name, which is created when missing.
// An existing file the user may not write is refused (EACCES), a folder too
// (EISDIR); devices and FIFOs are written in place. Returns 0, or the errno
// of the first failure, in which case nothing was replaced.
int ReplaceFileContents(const char* path, const FileContentWriter& write);

// Whether ReplaceFileContents could write path now, without writing: the
// same refusals, and for a file it would create or replace the folder's
// write and search rights. 0 or the errno it would fail with.
int ReplaceFileCheck(const char* path);

// Where a replacement of path writes: the real folder (symbolic links
// followed as the replacement follows them) and the final name, the same
// for every spelling of one file, also before the file exists. 0 or the
// errno.
int ReplaceFileLocation(const char* path, std::string& location);

// Removes the temporary file of every replacement in progress, leaving
// their targets as they were. Async-signal-safe: for the handler of a
// signal that ends the program (platform/end_signals.h).
void RemovePendingReplacements();

// write() of all `length` bytes, across partial writes and interruptions;
// 0 or the errno.
int WriteAll(int fd, const char* bytes, std::size_t length);
