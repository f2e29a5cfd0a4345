// SIGINT, SIGTERM and SIGHUP: a window program closes, a program without
// one cleans up and ends by the signal. The handlers call only
// async-signal-safe functions: write, unlink, sigaction, raise and the
// gettid and tgkill system calls.
#include "platform/core/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/core/backend.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/os/file_replace.h"

namespace {

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGTERM};

std::atomic<pid_t> FilesThread{0};        // the thread that makes the temporary files
std::atomic<bool> CloseRequested{false};  // the first signal of a window program came
int WakePipe[2] = {-1, -1};               // written by the handler, read by the GUI thread
HWND CloseWindow = nullptr;               // GUI thread only
ULONG CloseMessage = 0;

pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// On another thread the signal goes on to the files' thread, so that the
// pending files are removed where they are made, never beside it.
bool PassedOn(int sig) {
  const pid_t files = FilesThread.load();
  if (files == 0 || files == ThisThread()) return false;
  syscall(SYS_tgkill, getpid(), files, sig);
  return true;
}

// The default action ends the program once the handler returns: the signal
// is blocked while its handler runs, so raise only makes it pending.
void EndBySignal(int sig) {
  RemovePendingReplacements();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);
}

extern "C" void OnEndSignal(int sig) {
  const int saved = errno;
  if (!PassedOn(sig)) EndBySignal(sig);
  errno = saved;
}

extern "C" void OnCloseSignal(int sig) {
  const int saved = errno;
  if (!CloseRequested.exchange(true)) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(WakePipe[1], &byte, 1);
  } else if (!PassedOn(sig)) {
    EndBySignal(sig);
  }
  errno = saved;
}

void Install(void (*handler)(int)) {
  FilesThread.store(ThisThread());
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int sig : kEndSignals) sigaddset(&action.sa_mask, sig);  // one handler at a time
  action.sa_flags = SA_RESTART;
  for (const int sig : kEndSignals) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

// The GUI thread's side of the pipe: the signal becomes the program's close.
void OnWake() {
  char bytes[16];
  while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
  WinSetEnding(TRUE);
  if (CloseWindow != nullptr) WinPostMsg(CloseWindow, CloseMessage, nullptr, nullptr);
}

}  // namespace

void TsEndOnSignals() { Install(OnEndSignal); }

APIRET TsCloseOnSignals(HWND hwnd, ULONG msg) {
  WinSetEnding(FALSE);
  CloseRequested.store(false);
  if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    TsEndOnSignals();
    return ERROR_NOT_SUPPORTED;
  }
  CloseWindow = hwnd;
  CloseMessage = msg;
  if (!backend::WatchDescriptor(WakePipe[0], OnWake)) {
    TsEndOnSignals();
    return ERROR_NOT_SUPPORTED;
  }
  Install(OnCloseSignal);
  return NO_ERROR;
}

void TsStopClosingOnSignals() {
  TsEndOnSignals();
  WinSetEnding(FALSE);
  if (WakePipe[0] >= 0) backend::UnwatchDescriptor(WakePipe[0]);
  CloseWindow = nullptr;
}
