// The file watch: inotify on the folders along the file's path, filtered by
// the path's names, and a timerfd that coalesces a burst of changes into
// one message. Both descriptors wake the GUI thread's event loop through
// the backend.
//
//  - PathEntries: every (folder, name) the path goes through, links followed
//  - SetWatches: one inotify watch per folder, the stale ones removed
//  - OnInotify / OnTimer: a change arms the timer; the timer sets the
//    watches again, then posts the message
#include "platform/core/file_watch.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"

namespace {

// The folder that holds a watched name: every change of the name.
constexpr uint32_t kHolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder further up: only its names appearing, going or moving.
constexpr uint32_t kAncestorEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int kMaxLinks = 40;  // links followed from the path to its file

// One folder to watch: the names in it that the path goes through.
struct FolderWatch {
  std::set<std::string> names;
  uint32_t events = 0;
  bool holder = false;  // it holds the file or a link on the way to it
};

// GUI thread only: the watch and its callbacks run there.
struct Watch {
  int inotifyFd = -1;
  int timerFd = -1;
  std::string path;                                // as given
  std::map<int, std::set<std::string>> namesByWd;  // inotify watch -> names of the path in it
  HWND hwnd = nullptr;
  ULONG msg = 0;
  bool armed = false;  // a change waits for the timer
};
Watch Current;

void CloseFd(int& fd) {
  if (fd < 0) return;
  backend::UnwatchDescriptor(fd);
  close(fd);
  fd = -1;
}

void Arm(int ms) {
  itimerspec when{};
  when.it_value.tv_nsec = static_cast<long>(ms) * 1000000L;
  if (timerfd_settime(Current.timerFd, 0, &when, nullptr) == 0) Current.armed = true;
}

// ---------------------------------------------------------------------------
// The path's entries
// ---------------------------------------------------------------------------

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + path : path;
}

// Adds the folder and name of every step of absolute `path`: "/a/b/f"
// gives (/, a), (/a, b) and (/a/b, f); the last folder holds the file.
void AddSteps(const std::string& path, std::map<std::string, FolderWatch>& folders) {
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) {
      const std::string folder = start == 1 ? std::string("/") : path.substr(0, start - 1);
      FolderWatch& f = folders[folder];
      f.names.insert(path.substr(start, slash - start));
      const bool last = slash == path.size();
      f.events |= last ? kHolderEvents : kAncestorEvents;
      f.holder |= last;
    }
    start = slash + 1;
  }
}

// The path as given, the same with its folders resolved, and each link
// from there to the file: the folders to watch and the names in them.
std::map<std::string, FolderWatch> PathEntries(const std::string& given) {
  std::map<std::string, FolderWatch> folders;
  std::string path = Absolute(given);
  AddSteps(path, folders);
  for (int depth = 0; depth < kMaxLinks; ++depth) {
    const std::size_t slash = path.rfind('/');
    char* real = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (real == nullptr) break;
    std::string resolved = real;
    std::free(real);
    if (resolved.back() != '/') resolved += '/';
    resolved += path.substr(slash + 1);
    AddSteps(resolved, folders);
    struct stat info {};
    if (lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = readlink(resolved.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    path = target[0] == '/' ? std::string(target) : resolved.substr(0, resolved.rfind('/') + 1) + target;
    AddSteps(path, folders);
  }
  return folders;
}

// ---------------------------------------------------------------------------
// Setting the watches
// ---------------------------------------------------------------------------

// Watches every folder of the path as it is now, keeping the watches that
// stay (so no change is missed in between) and removing the others. A
// folder that does not exist is no failure; one that holds the file but
// cannot be watched is. 0 or the errno.
int SetWatches() {
  std::map<int, std::set<std::string>> next;
  int error = 0;
  for (const auto& [folder, f] : PathEntries(Current.path)) {
    const int wd = inotify_add_watch(Current.inotifyFd, folder.c_str(), f.events | IN_ONLYDIR | IN_MASK_ADD);
    if (wd < 0) {
      if (f.holder && errno != ENOENT && errno != ENOTDIR && error == 0) error = errno;
      continue;
    }
    next[wd].insert(f.names.begin(), f.names.end());  // two spellings of one folder share a watch
  }
  for (const auto& [wd, names] : Current.namesByWd)
    if (next.find(wd) == next.end()) inotify_rm_watch(Current.inotifyFd, wd);
  Current.namesByWd = std::move(next);
  return error;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

// Whether the event concerns the path: one of its names in a watched
// folder, a watched folder itself gone or moved, or events lost.
bool Concerns(const inotify_event& e) {
  if ((e.mask & IN_Q_OVERFLOW) != 0) return true;
  const auto at = Current.namesByWd.find(e.wd);
  if (at == Current.namesByWd.end()) return false;
  if ((e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) return true;
  return e.len > 0 && at->second.count(e.name) > 0;
}

// The first change of a burst arms the timer; the rest find it armed.
void OnInotify() {
  alignas(inotify_event) char buffer[4096];
  bool ours = false;
  for (;;) {
    const ssize_t n = read(Current.inotifyFd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      ours |= Concerns(*e);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  if (!ours || Current.armed) return;
  Arm(kWatchCoalesceMs);
}

// After a burst: the watches follow what the path names now, and only then
// the receiver reads the file, so a change after this point is seen again.
void OnTimer() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t n = read(Current.timerFd, &expirations, sizeof expirations);
  if (!Current.armed) return;
  Current.armed = false;
  if (TsIsModalOpen()) {
    Arm(kWatchModalRetryMs);
    return;
  }
  SetWatches();  // a failure shows when the receiver watches the path again
  WinPostMsg(Current.hwnd, Current.msg, nullptr, nullptr);
}

}  // namespace

APIRET TsWatchFile(const char* path, HWND hwnd, ULONG msg, int* error) {
  if (error != nullptr) *error = 0;
  const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
  if (path == nullptr || *path == '\0' || (slash != nullptr && slash[1] == '\0')) {
    TsStopWatchingFile();
    return ERROR_INVALID_PARAMETER;
  }
  // The same watch again is set again in place: a new one would drop the
  // change that waits for the timer.
  const bool same =
      Current.inotifyFd >= 0 && Current.path == path && Current.hwnd == hwnd && Current.msg == msg;
  if (!same) {
    TsStopWatchingFile();
    Current.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Current.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Current.inotifyFd < 0 || Current.timerFd < 0) {
      if (error != nullptr) *error = errno;
      TsStopWatchingFile();
      return ERROR_INVALID_PARAMETER;
    }
    Current.path = path;
    Current.hwnd = hwnd;
    Current.msg = msg;
    Current.armed = false;
    if (!backend::WatchDescriptor(Current.inotifyFd, OnInotify) ||
        !backend::WatchDescriptor(Current.timerFd, OnTimer)) {
      TsStopWatchingFile();
      return ERROR_NOT_SUPPORTED;
    }
  }
  if (const int failed = SetWatches(); failed != 0) {
    if (error != nullptr) *error = failed;
    TsStopWatchingFile();
    return ERROR_INVALID_PARAMETER;
  }
  return NO_ERROR;
}

void TsDeferFileChange() {
  if (Current.timerFd >= 0 && !Current.armed) Arm(kWatchModalRetryMs);
}

void TsStopWatchingFile() {
  CloseFd(Current.inotifyFd);
  CloseFd(Current.timerFd);
  Current.path.clear();
  Current.namesByWd.clear();
  Current.hwnd = nullptr;
  Current.armed = false;
}
