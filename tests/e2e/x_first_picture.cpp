// Measures how long a program takes from its start to its settled first
// picture: starts the command, watches every top-level window that appears
// for damage, and takes the last damage that covers a large part of a
// window (half its width, a third of its height) before the windows have
// been quiet for SETTLE-MS. Then prints that time and the program's peak
// resident memory (VmHWM), and leaves the program running, its pid printed,
// for the caller to measure more or to end.
//
//   x_first_picture SETTLE-MS TIMEOUT-MS COMMAND [ARG...]
//
// Exits 1 when no picture came within TIMEOUT-MS.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The "VmHWM:" line of a process's status, or "?".
std::string PeakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  return "?";
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: x_first_picture SETTLE-MS TIMEOUT-MS COMMAND [ARG...]\n");
    return 2;
  }
  const int settleMs = std::atoi(argv[1]), timeoutMs = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_first_picture: cannot open the display\n");
    return 1;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "x_first_picture: the X server has no DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);  // a window may go before its damage is made
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    // The program's output goes to standard error, so that a caller reading
    // this meter's line through a pipe does not wait for the program to end.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[3], argv + 3);
    std::_Exit(127);
  }
  std::map<Window, XWindowAttributes> watched;
  double last = 0, quietUntil = start + timeoutMs;
  XRectangle picture{};
  while (NowMs() < quietUntil) {
    while (XPending(display) == 0) {
      const double left = quietUntil - NowMs();
      if (left <= 0) break;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left) + 1);
    }
    if (XPending(display) == 0) break;
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == MapNotify) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display, e.xmap.window, &a) != 0) {
        watched[e.xmap.window] = a;
        XDamageCreate(display, e.xmap.window, XDamageReportRawRectangles);
      }
    } else if (e.type == ConfigureNotify && watched.count(e.xconfigure.window) != 0) {
      watched[e.xconfigure.window].width = e.xconfigure.width;
      watched[e.xconfigure.window].height = e.xconfigure.height;
    } else if (e.type == damageEvent + XDamageNotify) {
      const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
      const auto w = watched.find(d.drawable);
      if (w == watched.end() || d.area.width < w->second.width / 2 || d.area.height < w->second.height / 3)
        continue;
      last = NowMs();
      picture = d.area;
      quietUntil = last + settleMs;
    }
  }
  if (last == 0) {
    std::fprintf(stderr, "x_first_picture: no picture within %d ms\n", timeoutMs);
    return 1;
  }
  std::printf("picture %dx%d %.0f ms after the start, peak resident memory%s, pid %d\n", picture.width,
              picture.height, last - start, PeakMemory(pid).c_str(), static_cast<int>(pid));
  XCloseDisplay(display);
  return 0;
}
