// Measures the time from one wheel notch to the new picture reaching the X
// server: moves the pointer to a point of the window, waits until the window
// has drawn nothing for a while, sends a wheel notch through XTest and waits
// for the first damage to the window that covers a large part of it (at
// least half its width and a third of its height, so that the status bar's
// line does not count). The damage marks the moment the server got the new
// pixels from the program. Notches alternate up and down so that the view
// stays where it was.
//
//   x_latency WINDOW-ID X Y [RUNS] [SETTLE-MS] [TIMEOUT-MS] [-v] [-b NOTCHES [-g GAP-MS]]
//
// X and Y are relative to the window. Prints each run with the rectangle of
// its picture, then the minimum, median and maximum in milliseconds; -v also
// prints every damaged rectangle. With -b each run is a fast spin of NOTCHES
// notches GAP-MS apart (4 ms unless told), and the figure is the time from
// its last notch to its last picture; the count of pictures shows how many
// views were drawn.
// Exits 1 when a notch brought no picture within TIMEOUT-MS.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

Display* display = nullptr;
int damageEvent = 0;
bool verbose = false;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The next event if one comes before `untilMs` (monotonic); false otherwise.
bool NextEvent(XEvent& e, double untilMs) {
  while (XPending(display) == 0) {
    const double left = untilMs - NowMs();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left) + 1) < 0) return false;
  }
  XNextEvent(display, &e);
  return true;
}

// A damaged rectangle, or nothing when the event is another one.
bool Damaged(const XEvent& e, XRectangle& r) {
  if (e.type != damageEvent + XDamageNotify) return false;
  r = reinterpret_cast<const XDamageNotifyEvent&>(e).area;
  if (verbose) std::printf("  damage %dx%d+%d+%d\n", r.width, r.height, r.x, r.y);
  return true;
}

// Waits until the window has had no damage for `quietMs`; false when it
// keeps drawing for `limitMs`.
bool Settle(int quietMs, int limitMs) {
  const double limit = NowMs() + limitMs;
  double quietUntil = NowMs() + quietMs;
  XEvent e;
  XRectangle r{};
  while (NowMs() < quietUntil) {
    if (NowMs() > limit) return false;
    if (NextEvent(e, std::min(quietUntil, limit)) && Damaged(e, r)) quietUntil = NowMs() + quietMs;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  int burst = 1, gapMs = 4;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else if (std::strcmp(argv[i], "-b") == 0 && i + 1 < argc)
      burst = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "-g") == 0 && i + 1 < argc)
      gapMs = std::atoi(argv[++i]);
    else
      args.push_back(argv[i]);
  }
  if (args.size() < 3 || args.size() > 6) {
    std::fprintf(
        stderr,
        "usage: x_latency WINDOW-ID X Y [RUNS] [SETTLE-MS] [TIMEOUT-MS] [-v] [-b NOTCHES [-g GAP-MS]]\n");
    return 2;
  }
  const Window window = std::strtoul(args[0], nullptr, 0);
  const int x = std::atoi(args[1]), y = std::atoi(args[2]);
  const int runs = args.size() > 3 ? std::atoi(args[3]) : 30;
  const int settleMs = args.size() > 4 ? std::atoi(args[4]) : 300;
  const int timeoutMs = args.size() > 5 ? std::atoi(args[5]) : 5000;
  if (runs < 1 || settleMs < 1 || timeoutMs < 1 || burst < 1 || gapMs < 0) {
    std::fprintf(stderr, "x_latency: RUNS, SETTLE-MS, TIMEOUT-MS and NOTCHES must be positive\n");
    return 2;
  }

  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_latency: cannot open the display\n");
    return 1;
  }
  int damageError = 0, testEvent = 0, testError = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "x_latency: the X server has no DAMAGE extension\n");
    return 1;
  }
  if (!XTestQueryExtension(display, &testEvent, &testError, &major, &minor)) {
    std::fprintf(stderr, "x_latency: the X server has no XTEST extension\n");
    return 1;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    std::fprintf(stderr, "x_latency: no window 0x%lx\n", window);
    return 1;
  }
  const int minWidth = attributes.width / 2, minHeight = attributes.height / 3;
  Window child = 0;
  int rootX = 0, rootY = 0;
  XTranslateCoordinates(display, window, attributes.root, x, y, &rootX, &rootY, &child);
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XTestFakeMotionEvent(display, XScreenNumberOfScreen(attributes.screen), rootX, rootY, CurrentTime);
  XFlush(display);

  std::vector<double> took;
  XRectangle picture{};
  for (int run = 0; run < runs; ++run) {
    if (!Settle(settleMs, timeoutMs)) {
      std::fprintf(stderr, "x_latency: the window kept drawing for %d ms\n", timeoutMs);
      return 1;
    }
    const unsigned button = run % 2 == 0 ? 4 : 5;
    if (burst > 1) {
      // A fast spin: the notches gapMs apart, then every picture until the
      // window is quiet; the time runs from the last notch to the last picture.
      int pictures = 0;
      double lastNotch = 0, lastPicture = 0;
      XEvent e;
      XRectangle r{};
      for (int k = 0; k < burst; ++k) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        lastNotch = NowMs();
        XFlush(display);
        const double until = k + 1 < burst ? lastNotch + gapMs : lastNotch + timeoutMs;
        double quietUntil = k + 1 < burst ? until : lastNotch + settleMs;
        while (NowMs() < std::min(until, quietUntil) && NextEvent(e, std::min(until, quietUntil))) {
          if (!Damaged(e, r) || r.width < minWidth || r.height < minHeight) continue;
          ++pictures;
          lastPicture = NowMs();
          picture = r;
          if (k + 1 == burst) quietUntil = lastPicture + settleMs;
        }
      }
      if (lastPicture <= lastNotch) {
        std::fprintf(stderr, "x_latency: burst %d brought no picture after its last notch\n", run + 1);
        return 1;
      }
      took.push_back(lastPicture - lastNotch);
      std::printf("burst %2d (%s): %d notches, %d pictures, the last %6.2f ms after the last notch\n",
                  run + 1, button == 4 ? "up  " : "down", burst, pictures, took.back());
      continue;
    }
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    const double start = NowMs();
    XFlush(display);
    const double limit = start + timeoutMs;
    XEvent e;
    XRectangle r{};
    bool shown = false;
    while (!shown && NextEvent(e, limit))
      shown = Damaged(e, r) && r.width >= minWidth && r.height >= minHeight;
    if (!shown) {
      std::fprintf(stderr, "x_latency: notch %d brought no picture within %d ms\n", run + 1, timeoutMs);
      return 1;
    }
    took.push_back(NowMs() - start);
    std::printf("notch %2d (%s): %6.2f ms, picture %dx%d+%d+%d\n", run + 1, button == 4 ? "up  " : "down",
                took.back(), r.width, r.height, r.x, r.y);
    picture = r;
  }
  std::vector<double> sorted = took;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  std::printf("%zu %s, window %dx%d, picture %dx%d: min %.2f ms, median %.2f ms, max %.2f ms\n", n,
              burst > 1 ? "bursts" : "notches", attributes.width, attributes.height, picture.width,
              picture.height, sorted.front(), median, sorted.back());
  XCloseDisplay(display);
  return 0;
}
