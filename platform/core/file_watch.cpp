// The file watch: a PathWatch on the file's path and a timerfd that
// coalesces a burst of changes into one message. Both descriptors wake the
// GUI thread's event loop through the backend.
//
//  - OnInotify / OnTimer: a change arms the timer; the timer sets the
//    watches again when the path may name something else now, then posts
//    the message
#include "platform/core/file_watch.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/os/path_watch.h"

namespace {

// GUI thread only: the watch and its callbacks run there.
struct Watch {
  PathWatch path;
  int timerFd = -1;
  HWND hwnd = nullptr;
  ULONG msg = 0;
  bool armed = false;  // a change waits for the timer
  bool rearm = false;  // the watches must be set again before the message
};
Watch Current;

void Arm(int ms) {
  itimerspec when{};
  when.it_value.tv_nsec = static_cast<long>(ms) * 1000000L;
  if (timerfd_settime(Current.timerFd, 0, &when, nullptr) == 0) Current.armed = true;
}

// The first change of a burst arms the timer; the rest find it armed.
void OnInotify() {
  const PathChange change = Current.path.Read();
  if (change == PathChange::kNone) return;
  Current.rearm |= change == PathChange::kRearm;
  if (!Current.armed) Arm(kWatchCoalesceMs);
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
  if (Current.rearm) {
    Current.rearm = false;
    Current.path.Rearm();  // a failure shows when the receiver watches the path again
  }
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
  const bool same = Current.path.Descriptor() >= 0 && Current.path.Path() == path && Current.hwnd == hwnd &&
                    Current.msg == msg;
  if (!same) {
    TsStopWatchingFile();
    const int opened = Current.path.Open();
    Current.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (opened != 0 || Current.timerFd < 0) {
      if (error != nullptr) *error = opened != 0 ? opened : errno;
      TsStopWatchingFile();
      return ERROR_INVALID_PARAMETER;
    }
    Current.hwnd = hwnd;
    Current.msg = msg;
    if (!backend::WatchDescriptor(Current.path.Descriptor(), OnInotify) ||
        !backend::WatchDescriptor(Current.timerFd, OnTimer)) {
      TsStopWatchingFile();
      return ERROR_NOT_SUPPORTED;
    }
  }
  if (const int failed = Current.path.Watch(path); failed != 0) {
    if (error != nullptr) *error = failed;
    TsStopWatchingFile();
    return ERROR_INVALID_PARAMETER;
  }
  Current.rearm = false;
  return NO_ERROR;
}

void TsDeferFileChange() {
  if (Current.timerFd >= 0 && !Current.armed) Arm(kWatchModalRetryMs);
}

void TsStopWatchingFile() {
  if (Current.path.Descriptor() >= 0) backend::UnwatchDescriptor(Current.path.Descriptor());
  Current.path.Stop();
  if (Current.timerFd >= 0) {
    backend::UnwatchDescriptor(Current.timerFd);
    close(Current.timerFd);
    Current.timerFd = -1;
  }
  Current.hwnd = nullptr;
  Current.armed = false;
  Current.rearm = false;
}
