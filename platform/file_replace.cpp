// Replacing a file's contents without ever leaving it half-written.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <string>

namespace {

// The process's file creation mask. Reading it means setting it for a
// moment; only the main thread creates files.
mode_t CreationMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Devices and FIFOs cannot be replaced; they are written as they are.
int WriteInPlace(const std::string& target, const FileContentWriter& write) {
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = write(fd);
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The folder that holds path.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes a temporary file beside the target, flushes it to the disk and
// renames it over the target; on any failure removes it and keeps the target.
int ReplaceAtomically(const std::string& target, const struct stat* existing,
                      const FileContentWriter& write) {
  std::string temp = FolderOf(target) + "/.tessary-save-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;

  if (existing != nullptr) {
    // Ownership first: a change of owner clears the set-id bits. Only a
    // privileged user may give a file away; otherwise the new file is ours
    // and keeps the permission bits without the set-id ones.
    bool sameOwner = existing->st_uid == geteuid() && existing->st_gid == getegid();
    if (!sameOwner) sameOwner = fchown(fd, existing->st_uid, existing->st_gid) == 0;
    fchmod(fd, existing->st_mode & (sameOwner ? 07777 : 0777));
  } else {
    fchmod(fd, 0666 & ~CreationMask());
  }

  int error = write(fd);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) unlink(temp.c_str());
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
  if (const int error = LinkTarget(path, target); error != 0) return error;
  exists = stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  // A file the user may not write stays as it is, although the folder
  // would allow replacing it.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

}  // namespace

int ReplaceFileCheck(const char* path) {
  std::string target;
  struct stat existing {};
  bool exists = false;
  if (const int error = Precheck(path, target, existing, exists); error != 0) return error;
  if (exists && !S_ISREG(existing.st_mode)) return 0;
  if (faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int ReplaceFileContents(const char* path, const FileContentWriter& write) {
  std::string target;
  struct stat existing {};
  bool exists = false;
  if (const int error = Precheck(path, target, existing, exists); error != 0) return error;
  if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(target, write);
  return ReplaceAtomically(target, exists ? &existing : nullptr, write);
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
