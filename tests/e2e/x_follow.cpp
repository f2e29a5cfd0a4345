// Measures how closely the window follows a file that grows: appends rows
// to FILE in batches at a steady rate, and times each batch from its write
// to the first picture that shows it, while counting the CPU time the
// program (PID) spends over the run.
//
//   x_follow WINDOW-ID PID FILE FIRST-ROW ROWS-PER-BATCH INTERVAL-MS SECONDS [SETTLE-MS]
//
// The rows continue the file of bench/window_long.sh: row i is
// "i/360 sin(i/50)+0.1*noise cos(i/77)", FIRST-ROW the next i. A picture is
// a damage of the window covering at least half its width and a third of
// its height. Which data a picture shows is told by the file's reads: the
// meter watches FILE for reads (inotify's IN_ACCESS), and a batch is shown
// by the first picture after the first read that followed its write. The
// CPU time is utime + stime of /proc/PID/stat from the first write until
// the window has settled after the last.
// Prints the median and maximum latency, the three slowest batches, the
// pictures and reads seen and the cores used; exits 1 when a batch was never read or never shown.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// utime + stime of a process in seconds, or a negative value.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');  // the command may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {  // field 3 is the state
    if (k == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (k == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The rows [first, first + count) as the text the file holds.
std::string Rows(long first, int count) {
  std::string text;
  char line[96];
  for (long i = first; i < first + count; ++i) {
    const double noise = static_cast<double>(std::rand()) / RAND_MAX;
    const int n = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", static_cast<double>(i) / 360.0,
                                std::sin(static_cast<double>(i) / 50.0) + 0.1 * noise,
                                std::cos(static_cast<double>(i) / 77.0));
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

struct Meter {
  Display* display = nullptr;
  int damageEvent = 0;
  int minWidth = 0, minHeight = 0;
  int inotifyFd = -1;
  std::vector<double> pictures, reads;

  // Takes every event that is there or comes before `untilMs`.
  void Collect(double untilMs) {
    for (;;) {
      while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type != damageEvent + XDamageNotify) continue;
        const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(e).area;
        if (r.width >= minWidth && r.height >= minHeight) pictures.push_back(NowMs());
      }
      const double left = untilMs - NowMs();
      if (left <= 0) return;
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {inotifyFd, POLLIN, 0}};
      const int timeout = static_cast<int>(std::ceil(left));
      if (poll(fds, 2, timeout) <= 0) continue;
      if ((fds[1].revents & POLLIN) != 0) {
        alignas(inotify_event) char buffer[4096];
        bool read = false;
        for (ssize_t n; (n = ::read(inotifyFd, buffer, sizeof buffer)) > 0;)
          for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            read |= (e->mask & IN_ACCESS) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          }
        if (read) reads.push_back(NowMs());
      }
    }
  }

  // Collects until no picture has come for `quietMs`.
  void Settle(int quietMs, double limitMs) {
    for (;;) {
      const std::size_t before = pictures.size();
      Collect(NowMs() + quietMs);
      if (pictures.size() == before || NowMs() > limitMs) return;
    }
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || argc > 9) {
    std::fprintf(
        stderr,
        "usage: x_follow WINDOW-ID PID FILE FIRST-ROW ROWS-PER-BATCH INTERVAL-MS SECONDS [SETTLE-MS]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int pid = std::atoi(argv[2]);
  const char* path = argv[3];
  const long firstRow = std::atol(argv[4]);
  const int batch = std::atoi(argv[5]);
  const int intervalMs = std::atoi(argv[6]);
  const double seconds = std::atof(argv[7]);
  const int settleMs = argc > 8 ? std::atoi(argv[8]) : 500;
  if (pid <= 0 || firstRow < 0 || batch < 1 || intervalMs < 1 || seconds <= 0 || settleMs < 1) {
    std::fprintf(stderr,
                 "x_follow: PID, ROWS-PER-BATCH, INTERVAL-MS, SECONDS and SETTLE-MS must be positive\n");
    return 2;
  }

  Meter m;
  m.display = XOpenDisplay(nullptr);
  if (m.display == nullptr) {
    std::fprintf(stderr, "x_follow: cannot open the display\n");
    return 1;
  }
  int damageError = 0;
  if (!XDamageQueryExtension(m.display, &m.damageEvent, &damageError)) {
    std::fprintf(stderr, "x_follow: the X server has no DAMAGE extension\n");
    return 1;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(m.display, window, &attributes) == 0) {
    std::fprintf(stderr, "x_follow: no window 0x%lx\n", window);
    return 1;
  }
  m.minWidth = attributes.width / 2;
  m.minHeight = attributes.height / 3;
  XDamageCreate(m.display, window, XDamageReportRawRectangles);
  XFlush(m.display);
  m.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (m.inotifyFd < 0 || inotify_add_watch(m.inotifyFd, path, IN_ACCESS) < 0 || fd < 0) {
    std::fprintf(stderr, "x_follow: cannot watch and append to %s: %s\n", path, std::strerror(errno));
    return 1;
  }

  m.Settle(settleMs, NowMs() + 60000);
  m.pictures.clear();
  m.reads.clear();
  const int batches = static_cast<int>(seconds * 1000.0 / intervalMs);
  std::vector<std::string> texts;
  for (int k = 0; k < batches; ++k) texts.push_back(Rows(firstRow + static_cast<long>(k) * batch, batch));
  std::vector<double> written;
  const double cpu0 = CpuSeconds(pid);
  const double start = NowMs();
  for (int k = 0; k < batches; ++k) {
    m.Collect(start + static_cast<double>(k) * intervalMs);
    const std::string& text = texts[static_cast<std::size_t>(k)];
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::fprintf(stderr, "x_follow: a write to %s failed\n", path);
      return 1;
    }
    written.push_back(NowMs());
  }
  m.Settle(settleMs, NowMs() + 60000);
  const double end = m.pictures.empty() ? NowMs() : std::max(m.pictures.back(), written.back());
  const double cpu1 = CpuSeconds(pid);
  close(fd);

  std::vector<double> latency;
  std::vector<std::pair<double, int>> slowest;  // latency and batch
  int unread = 0, unshown = 0;
  for (std::size_t k = 0; k < written.size(); ++k) {
    const double w = written[k];
    const auto read = std::upper_bound(m.reads.begin(), m.reads.end(), w);
    if (read == m.reads.end()) {
      ++unread;
      continue;
    }
    const auto shown = std::upper_bound(m.pictures.begin(), m.pictures.end(), *read);
    if (shown == m.pictures.end()) {
      ++unshown;
      continue;
    }
    latency.push_back(*shown - w);
    slowest.emplace_back(latency.back(), static_cast<int>(k) + 1);
  }
  std::sort(slowest.rbegin(), slowest.rend());
  const double wall = (end - start) / 1000.0;
  std::printf("%d batches of %d rows every %d ms (%.0f rows/s): %zu pictures, %zu reads\n", batches, batch,
              intervalMs, batch * 1000.0 / intervalMs, m.pictures.size(), m.reads.size());
  if (!latency.empty())
    std::printf("write to picture: min %.1f ms, median %.1f ms, max %.1f ms\n",
                *std::min_element(latency.begin(), latency.end()), Median(latency),
                *std::max_element(latency.begin(), latency.end()));
  if (slowest.size() >= 3)
    std::printf("slowest: batch %d %.1f ms, batch %d %.1f ms, batch %d %.1f ms\n", slowest[0].second,
                slowest[0].first, slowest[1].second, slowest[1].first, slowest[2].second, slowest[2].first);
  std::printf("CPU of pid %d: %.2f s in %.2f s, %.3f cores\n", pid, cpu1 - cpu0, wall, (cpu1 - cpu0) / wall);
  if (unread > 0 || unshown > 0) {
    std::fprintf(stderr, "x_follow: %d batches never read, %d read but never shown\n", unread, unshown);
    return 1;
  }
  XCloseDisplay(m.display);
  return 0;
}
