// The file watch: inotify on the file's folder, filtered by the file's
// name, and a timerfd that coalesces a burst of changes into one message.
// Both descriptors wake the GUI thread's event loop through the backend.
#include "platform/core/file_watch.h"

#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"

namespace {

constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

// GUI thread only: the watch and its callbacks run there.
struct Watch {
  int inotifyFd = -1;
  int timerFd = -1;
  std::string folder;
  std::string name;  // the file's name in its folder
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

// The first change of a burst arms the timer; the rest find it armed.
void OnInotify() {
  alignas(inotify_event) char buffer[4096];
  bool ours = false;
  for (;;) {
    const ssize_t n = read(Current.inotifyFd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_Q_OVERFLOW) != 0 || (e->len > 0 && Current.name == e->name)) ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  if (!ours || Current.armed) return;
  Arm(kWatchCoalesceMs);
}

void OnTimer() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t n = read(Current.timerFd, &expirations, sizeof expirations);
  if (!Current.armed) return;
  Current.armed = false;
  if (WinIsModalOpen()) {
    Arm(kWatchModalRetryMs);
    return;
  }
  WinPostMsg(Current.hwnd, Current.msg, nullptr, nullptr);
}

}  // namespace

APIRET DosWatchFile(const char* path, HWND hwnd, ULONG msg) {
  if (path == nullptr || *path == '\0') {
    DosStopWatchingFile();
    return ERROR_INVALID_PARAMETER;
  }
  // The folder, "." for a bare name and "/" for a file at the root.
  const char* slash = std::strrchr(path, '/');
  const std::string folder =
      slash == nullptr ? std::string(1, '.')
                       : std::string(path, slash == path ? 1 : static_cast<std::size_t>(slash - path));
  const std::string name(slash == nullptr ? path : slash + 1);
  // The same watch again keeps the one in place: a new one would miss the
  // changes made while it is set up, and drop those not yet handled.
  if (Current.inotifyFd >= 0 && Current.folder == folder && Current.name == name && Current.hwnd == hwnd &&
      Current.msg == msg)
    return NO_ERROR;
  DosStopWatchingFile();
  if (name.empty()) return ERROR_INVALID_PARAMETER;

  Current.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Current.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (Current.inotifyFd < 0 || Current.timerFd < 0 ||
      inotify_add_watch(Current.inotifyFd, folder.c_str(), kEvents | IN_ONLYDIR) < 0) {
    DosStopWatchingFile();
    return ERROR_INVALID_PARAMETER;
  }
  Current.folder = folder;
  Current.name = name;
  Current.hwnd = hwnd;
  Current.msg = msg;
  Current.armed = false;
  if (!backend::WatchDescriptor(Current.inotifyFd, OnInotify) ||
      !backend::WatchDescriptor(Current.timerFd, OnTimer)) {
    DosStopWatchingFile();
    return ERROR_NOT_SUPPORTED;
  }
  return NO_ERROR;
}

void DosDeferFileChange() {
  if (Current.timerFd >= 0 && !Current.armed) Arm(kWatchModalRetryMs);
}

void DosStopWatchingFile() {
  CloseFd(Current.inotifyFd);
  CloseFd(Current.timerFd);
  Current.folder.clear();
  Current.name.clear();
  Current.hwnd = nullptr;
  Current.armed = false;
}
