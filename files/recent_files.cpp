// The recent-files list: in memory, in its file, and in the File menu.
#include "files/recent_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/shared.h"
#include "platform/core/menu.h"
#include "platform/core/resources.h"
#include "platform/os/file_descriptor.h"
#include "platform/os/file_replace.h"
#include "resources/resources.h"

namespace {

// RecentRead fills this list from the file, RecentAdd changes it and writes it back, and
// RecentPath and RecentShowInMenu serve it to the rest of the program. RecentAdd does not trust
// memory alone: it reads the file again, merges and then saves. Neither RecentRead nor RecentAdd
// touches the menu, so RecentShowInMenu has to be called after them for a change to show.
std::vector<std::string> Recent;  // newest first, at most kRecentFiles

// Makes folder and its parents, as far as they are missing.
bool MakeFolders(const std::string& folder) {
  // Starting at 1 skips the leading slash. For "/a/b" the loop makes "/a" at 2 and "/a/b" at 4,
  // parents first because mkdir makes one level only.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The list file is read only this far: room for kRecentFiles paths of
// kPathChars and more, so that a huge or endless file costs nothing.
constexpr std::size_t kListBytes = 8192;
// How long a change waits for another run that holds the list's lock; a
// run holds it only to read the list and rename the new one in.
constexpr int kLockWaitMs = 2000;
constexpr int kLockRetryMs = 5;

// What the list file is.
enum class ListKind {
  kMissing,  // no file yet: a change creates it
  kRegular,  // read, at most kListBytes of it
  kOther,    // a folder, FIFO, device or unreadable: read as empty, never written
};

// Reads at most kListBytes of the list file into `text`. Anything but a
// regular file is never read: it is looked at first, and what the open
// found is looked at again; the open does not wait for a FIFO's writer.
ListKind ReadListText(const std::string& file, std::string& text) {
  text.clear();
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return errno == ENOENT ? ListKind::kMissing : ListKind::kOther;
  if (!S_ISREG(info.st_mode)) return ListKind::kOther;
  const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return ListKind::kOther;
  text.resize(kListBytes);
  std::size_t got = 0;
  while (got < kListBytes) {
    const ssize_t n = read(fd.Get(), text.data() + got, kListBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return ListKind::kRegular;
}

// The paths of the list text, one a line: absolute, shorter than a path
// the program keeps, without control characters. A last line that the read
// cut short is no path either.
std::vector<std::string> ParseList(const std::string& text) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (static_cast<int>(list.size()) < kRecentFiles && start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos && text.size() == kListBytes) break;
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const bool plain = std::none_of(line.begin(), line.end(), [](char c) { return c >= 0 && c < 0x20; });
    if (!line.empty() && line[0] == '/' && line.size() < static_cast<std::size_t>(kPathChars) && plain)
      list.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return list;
}

std::string ListText(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& p : list) text += p + "\n";
  return text;
}

// The advisory lock that runs take on "recent.lock" beside the list while
// they change it; the lock goes with the descriptor. Without the lock
// (another run kept it past kLockWaitMs, or no lock file can be made) the
// descriptor is invalid and the change is kept in memory only.
FileDescriptor LockList(const std::string& file) {
  FileDescriptor fd(open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.Valid()) return fd;
  for (int waited = 0; flock(fd.Get(), LOCK_EX | LOCK_NB) != 0; waited += kLockRetryMs) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) return {};
    poll(nullptr, 0, kLockRetryMs);
  }
  return fd;
}

void PutFirst(std::vector<std::string>& list, const std::string& path) {
  // Erasing first moves a path already listed instead of showing it twice.
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (static_cast<int>(list.size()) > kRecentFiles) list.resize(kRecentFiles);
}

}  // namespace

std::string RecentListFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  return folder + "/tessary/recent";
}

void RecentRead() {
  const std::string file = RecentListFile();
  std::string text;
  if (!file.empty()) ReadListText(file, text);
  Recent = ParseList(text);
}

void RecentAdd(const char* path) {
  // A line is a path: one that holds a line end cannot be kept.
  if (path == nullptr || path[0] == '\0' || std::string(path).find('\n') != std::string::npos) return;
  const std::string file = RecentListFile();
  if (file.empty() || !MakeFolders(file.substr(0, file.rfind('/')))) {
    PutFirst(Recent, path);
    return;
  }
  // From the read to the rename no other run changes the list, so what
  // they added since stays, behind this path.
  const FileDescriptor lock = LockList(file);
  std::string before;
  const ListKind kind = ReadListText(file, before);
  std::vector<std::string> merged = ParseList(before);
  for (const std::string& p : Recent)
    if (std::find(merged.begin(), merged.end(), p) == merged.end()) merged.push_back(p);
  if (static_cast<int>(merged.size()) > kRecentFiles) merged.resize(kRecentFiles);
  Recent = merged;
  PutFirst(Recent, path);
  if (!lock.Valid() || kind == ListKind::kOther) return;
  const std::string text = ListText(Recent);
  if (kind == ListKind::kRegular && text == before) return;  // unchanged: no write, no flush
  ReplaceFileContents(file.c_str(), [&text](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

int RecentCount() { return static_cast<int>(Recent.size()); }

const char* RecentPath(int i) {
  return i >= 0 && i < RecentCount() ? Recent[static_cast<std::size_t>(i)].c_str() : nullptr;
}

void RecentShowInMenu() {
  std::vector<std::string> texts;
  std::vector<MenuItemTemplate> items;
  for (int i = 0; i < RecentCount(); ++i) texts.push_back("~" + std::to_string(i + 1) + " " + Recent[i]);
  for (int i = 0; i < RecentCount(); ++i)
    items.push_back({2, MIS_TEXT, 0, static_cast<USHORT>(IDM_RECENT_FIRST + i), texts[i].c_str()});
  TsSetSubmenuItems(App.FrameWindow, IDM_RECENT, items.data(), items.size());
}
