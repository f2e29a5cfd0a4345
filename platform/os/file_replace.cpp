// Replacing a file's contents without ever leaving it half-written.
#include "platform/os/file_replace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/os/file_descriptor.h"

namespace {

// ---------------------------------------------------------------------------
// The temporary files in progress, for a signal handler to remove. A slot
// counts once its name is complete, and is given back only after its file
// has gone (renamed or removed). The handlers of platform/end_signals run on
// the main thread, which makes the files.
// ---------------------------------------------------------------------------
constexpr int kPendingSlots = 16;  // replacements in progress at once that a signal can clean up
enum : int { kSlotFree, kSlotFilling, kSlotUsed };
struct PendingSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
PendingSlot Pending[kPendingSlots];

// A free slot holding `name`, or -1 when all are taken (the file is then
// not removed by a signal) or the name does not fit.
int TakePendingSlot(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingSlot& slot = Pending[i];
    int expected = kSlotFree;
    if (!slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) continue;
    name.copy(slot.path, name.size());
    slot.path[name.size()] = '\0';
    slot.state.store(kSlotUsed, std::memory_order_release);
    return i;
  }
  return -1;
}

void GivePendingSlot(int& slot) {
  if (slot >= 0) Pending[slot].state.store(kSlotFree, std::memory_order_release);
  slot = -1;
}

// The process's file creation mask. Reading it means setting it for a
// moment; only the main thread creates files.
mode_t CreationMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The folder that holds path.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the temporary file the permission bits (and, where allowed, the
// owner) that the replaced file has, or those of a new file.
void TakePermissions(int fd, const struct stat* existing) {
  if (existing == nullptr) {
    fchmod(fd, 0666 & ~CreationMask());
    return;
  }
  // Ownership first: a change of owner clears the set-id bits. Only a
  // privileged user may give a file away; otherwise the new file is ours
  // and keeps the permission bits without the set-id ones.
  bool sameOwner = existing->st_uid == geteuid() && existing->st_gid == getegid();
  if (!sameOwner) sameOwner = fchown(fd, existing->st_uid, existing->st_gid) == 0;
  fchmod(fd, existing->st_mode & (sameOwner ? 07777 : 0777));
}

// Writes a temporary file beside the target and flushes it to the disk; on
// any failure removes it. Fills temp with its name and `slot` with its
// place among the pending files. The name is made in the slot itself, so a
// signal at any moment finds the file that mkostemp may have created.
int WriteTemporary(const std::string& target, const struct stat* existing, const FileContentWriter& write,
                   std::string& temp, int& slot) {
  temp = FolderOf(target) + "/.tessary-save-XXXXXX";
  slot = TakePendingSlot(temp);
  FileDescriptor fd(mkostemp(slot >= 0 ? Pending[slot].path : temp.data(), O_CLOEXEC));
  if (!fd.Valid()) {
    const int error = errno;
    GivePendingSlot(slot);
    temp.clear();
    return error;
  }
  if (slot >= 0) temp = Pending[slot].path;
  TakePermissions(fd.Get(), existing);
  int error = write(fd.Get());
  if (error == 0 && fsync(fd.Get()) != 0) error = errno;
  if (const int closing = fd.Close(); error == 0) error = closing;
  if (error != 0) {
    unlink(temp.c_str());
    GivePendingSlot(slot);
    temp.clear();
  }
  return error;
}

// Devices and FIFOs cannot be replaced: their bytes wait in an anonymous
// memory file until the commit writes them in place.
int KeepInMemory(const FileContentWriter& write, int& kept) {
  kept = memfd_create("tessary-save", MFD_CLOEXEC);
  if (kept < 0) return errno;
  const int error = write(kept);
  if (error != 0) {
    close(kept);
    kept = -1;
  }
  return error;
}

// Copies the kept bytes to the device or FIFO.
int WriteKept(const std::string& target, int kept, bool wait) {
  FileDescriptor fd(open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (wait ? 0 : O_NONBLOCK)));
  if (!fd.Valid()) return errno;
  int error = 0;
  char buffer[1 << 16];
  off_t offset = 0;
  while (error == 0) {
    const ssize_t n = pread(kept, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    error = WriteAll(fd.Get(), buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  if (const int closing = fd.Close(); error == 0) error = closing;
  return error;
}

// The file that path names through its chain of symbolic links, also when
// the last link points at a file that does not exist yet; 0 or the errno.
int LinkTarget(const char* path, std::string& target) {
  constexpr int kMaxLinks = 40;
  target = path;
  for (int depth = 0; depth < kMaxLinks; ++depth) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    std::string next(PATH_MAX, '\0');
    const ssize_t length = readlink(target.c_str(), next.data(), next.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= next.size())
      return length < 0 ? errno : ENAMETOOLONG;
    next.resize(static_cast<std::size_t>(length));
    if (next.front() != '/') {
      const std::size_t slash = target.rfind('/');
      if (slash != std::string::npos) next.insert(0, target, 0, slash + 1);
    }
    target = next;
  }
  return ELOOP;
}

// The refusals that come before any write. Fills the file that path names
// and, when it exists, its status.
int Precheck(const char* path, std::string& target, struct stat& existing, bool& exists) {
  if (path == nullptr || *path == '\0') return ENOENT;
  // A device or FIFO is opened by the name given, which lets the system
  // follow links that name no path, such as /dev/stdout on a pipe.
  exists = stat(path, &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    target = path;
  } else {
    if (const int error = LinkTarget(path, target); error != 0) return error;
    exists = stat(target.c_str(), &existing) == 0;
  }
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  // A file the user may not write stays as it is, although the folder
  // would allow replacing it.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

}  // namespace

int FileReplacement::Prepare(const char* path, const FileContentWriter& write, InPlaceWrite mode) {
  Abort();
  struct stat existing {};
  bool exists = false;
  if (const int error = Precheck(path, target, existing, exists); error != 0) return error;
  wait = mode == InPlaceWrite::kWaiting;
  if (exists && !S_ISREG(existing.st_mode)) return KeepInMemory(write, kept);
  return WriteTemporary(target, exists ? &existing : nullptr, write, temp, slot);
}

int FileReplacement::Commit() {
  int error = 0;
  if (kept >= 0) {
    error = WriteKept(target, kept, wait);
  } else if (!temp.empty()) {
    if (rename(temp.c_str(), target.c_str()) == 0) {
      temp.clear();  // it is the target now
      GivePendingSlot(slot);
    } else
      error = errno;
  }
  Abort();
  return error;
}

void FileReplacement::Abort() {
  if (!temp.empty()) unlink(temp.c_str());
  GivePendingSlot(slot);
  temp.clear();
  if (kept >= 0) close(kept);
  kept = -1;
}

int CommitReplacements(std::initializer_list<FileReplacement*> all, std::size_t& failed) {
  int error = 0;
  failed = 0;
  for (const bool inPlace : {true, false}) {
    std::size_t place = 0;
    for (FileReplacement* replacement : all) {
      if (error == 0 && replacement->WritesInPlace() == inPlace) {
        error = replacement->Commit();
        if (error != 0) failed = place;
      }
      ++place;
    }
  }
  for (FileReplacement* replacement : all) replacement->Abort();
  return error;
}

int ReplaceFileContents(const char* path, const FileContentWriter& write) {
  FileReplacement replacement;
  if (const int error = replacement.Prepare(path, write); error != 0) return error;
  return replacement.Commit();
}

int ReplaceFileCheck(const char* path) {
  std::string target;
  struct stat existing {};
  bool exists = false;
  if (const int error = Precheck(path, target, existing, exists); error != 0) return error;
  if (exists && !S_ISREG(existing.st_mode)) return 0;
  if (faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int ReplaceFileLocation(const char* path, std::string& location) {
  if (path == nullptr || *path == '\0') return ENOENT;
  std::string target;
  if (const int error = LinkTarget(path, target); error != 0) return error;
  char* folder = realpath(FolderOf(target).c_str(), nullptr);
  if (folder == nullptr) return errno;
  location = folder;
  std::free(folder);
  if (location.back() != '/') location += '/';
  const std::size_t slash = target.rfind('/');
  location += slash == std::string::npos ? target : target.substr(slash + 1);
  return 0;
}

void RemovePendingReplacements() {
  for (PendingSlot& slot : Pending)
    if (slot.state.load(std::memory_order_acquire) == kSlotUsed) unlink(slot.path);
}

int WriteAll(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}
