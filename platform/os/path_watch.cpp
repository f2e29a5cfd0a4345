// The path watch: one inotify watch per folder the path goes through, each
// knowing which of its names belong to the path.
//
//  - PathEntries: every (folder, name) the path goes through, links followed
//  - Watch: one inotify watch per folder, the stale ones removed
//  - Read: the events filtered by the path's names
#include "platform/os/path_watch.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// The folder that holds a watched name: every change of the name.
constexpr uint32_t kHolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder further up: only its names appearing, going or moving.
constexpr uint32_t kAncestorEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// Events that change a file's contents or attributes but not what a name
// points to.
constexpr uint32_t kContentEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB;
constexpr int kMaxLinks = 40;  // links followed from the path to its file

// One folder to watch: the names in it that the path goes through.
struct FolderWatch {
  std::map<std::string, bool> names;  // name -> whether it names the file rather than a folder
  uint32_t events = 0;
  bool holder = false;  // it holds the file or a link on the way to it
};

// Adds `name` to `names`: a name that is a folder for one spelling of the
// path counts as a folder.
void AddName(std::map<std::string, bool>& names, const std::string& name, bool file) {
  const auto [at, added] = names.try_emplace(name, file);
  if (!added) at->second = at->second && file;
}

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
      const bool last = slash == path.size();
      AddName(f.names, path.substr(start, slash - start), last);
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

// What one event means for the names watched on its folder.
PathChange Meaning(const inotify_event& e, const std::map<int, std::map<std::string, bool>>& names) {
  if ((e.mask & IN_Q_OVERFLOW) != 0) return PathChange::kRearm;  // events were lost
  const auto at = names.find(e.wd);
  if (at == names.end()) return PathChange::kNone;  // a watch already removed
  if ((e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) return PathChange::kRearm;
  if (e.len == 0) return PathChange::kNone;
  const auto name = at->second.find(e.name);
  if (name == at->second.end()) return PathChange::kNone;
  const bool content = (e.mask & ~kContentEvents & ~static_cast<uint32_t>(IN_ISDIR)) == 0;
  return content && name->second ? PathChange::kChanged : PathChange::kRearm;
}

}  // namespace

int PathWatch::Open() {
  if (fd_ >= 0) return 0;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ >= 0 ? 0 : errno;
}

int PathWatch::Watch(const std::string& path) {
  if (path.empty() || path.back() == '/') return EINVAL;
  if (const int failed = Open(); failed != 0) return failed;
  path_ = path;
  std::map<int, std::map<std::string, bool>> next;
  int error = 0;
  for (const auto& [folder, f] : PathEntries(path_)) {
    const int wd = inotify_add_watch(fd_, folder.c_str(), f.events | IN_ONLYDIR | IN_MASK_ADD);
    if (wd < 0) {
      if (f.holder && errno != ENOENT && errno != ENOTDIR && error == 0) error = errno;
      continue;
    }
    // Two spellings of one folder share a watch.
    for (const auto& [name, file] : f.names) AddName(next[wd], name, file);
  }
  for (const auto& [wd, names] : names_)
    if (next.find(wd) == next.end()) inotify_rm_watch(fd_, wd);
  names_ = std::move(next);
  return error;
}

PathChange PathWatch::Read() {
  PathChange result = PathChange::kNone;
  if (fd_ < 0) return result;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      const PathChange meaning = Meaning(*e, names_);
      if (meaning == PathChange::kRearm || (meaning == PathChange::kChanged && result == PathChange::kNone))
        result = meaning;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return result;
}

void PathWatch::Stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
  names_.clear();
}
