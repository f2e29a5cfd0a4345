// tessary-screenshot: saves what an X display shows as a PNG, for the
// README's pictures and for the end-to-end runs' failure reports.
//
//   tessary-screenshot OUT.png [WINDOW [X Y W H]]
//   tessary-screenshot --compare REF.png WINDOW
//
// The second form grabs WINDOW and looks for REF.png in it, pixel for pixel,
// at the window's left edge and any height (where a frame's client sits,
// between its menu bar and its status bar); it exits 0 when REF is there
// and 1 with the number of differing pixels where it fits best.
// WINDOW is an X window id (decimal or 0x hex, as xdotool and wmctrl print
// it); 0 or none means the whole screen. X Y W H crop the grab to a rectangle
// in that window's coordinates. Runs on the X display in DISPLAY whatever
// QT_QPA_PLATFORM says, since it has to read that display's pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseNumber(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 0);
  return end != text && *end == '\0';
}

int Usage() {
  std::fprintf(stderr,
               "usage: tessary-screenshot OUT.png [WINDOW [X Y W H]]\n"
               "       tessary-screenshot --compare REF.png WINDOW\n");
  return 2;
}

// REF against the grab at its left edge, at every height where it fits (a
// frame's client sits between its menu bar and a status bar), in opaque
// RGB: 0 when one place matches, else 1 with the fewest differing pixels.
int Compare(const QPixmap& grab, const char* refPath) {
  const QImage ref = QImage(QString::fromLocal8Bit(refPath)).convertToFormat(QImage::Format_RGB32);
  const QImage shot = grab.toImage().convertToFormat(QImage::Format_RGB32);
  if (ref.isNull()) {
    std::fprintf(stderr, "tessary-screenshot: cannot read %s\n", refPath);
    return 2;
  }
  if (ref.width() > shot.width() || ref.height() > shot.height()) {
    std::printf("%s is %dx%d, larger than the window's %dx%d\n", refPath, ref.width(), ref.height(),
                shot.width(), shot.height());
    return 1;
  }
  const long long area = static_cast<long long>(ref.width()) * ref.height();
  long long fewest = area;
  for (int top = shot.height() - ref.height(); top >= 0; --top) {
    long long differing = 0;
    for (int y = 0; y < ref.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(shot.constScanLine(top + y));
      for (int x = 0; x < ref.width(); ++x) differing += a[x] != b[x] ? 1 : 0;
      if (differing >= fewest) break;
    }
    if (differing == 0) return 0;
    fewest = std::min(fewest, differing);
  }
  std::printf("%lld of %lld pixels differ where it fits best\n", fewest, area);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool compare = argc == 4 && std::strcmp(argv[1], "--compare") == 0;
  if (compare) {
    argv[1] = argv[2];  // the reference's name; the window follows
    argv[2] = argv[3];
    argc = 3;
  }
  if (argc != 2 && argc != 3 && argc != 7) return Usage();
  long long window = 0;
  long long rect[4] = {0, 0, -1, -1};  // -1 x -1: the whole window
  if (argc >= 3 && (!ParseNumber(argv[2], window) || window < 0)) return Usage();
  if (argc == 7) {
    for (int i = 0; i < 4; ++i) {
      if (!ParseNumber(argv[3 + i], rect[i]) || rect[i] < -1 || rect[i] > 65535) return Usage();
    }
  }

  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "tessary-screenshot: DISPLAY is not set\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "tessary-screenshot: no screen on this display\n");
    return 1;
  }
  const QPixmap picture =
      screen->grabWindow(static_cast<WId>(window), static_cast<int>(rect[0]), static_cast<int>(rect[1]),
                         static_cast<int>(rect[2]), static_cast<int>(rect[3]));
  if (picture.isNull()) {
    std::fprintf(stderr, "tessary-screenshot: could not grab window %lld\n", window);
    return 1;
  }
  if (compare) return Compare(picture, argv[1]);
  if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "tessary-screenshot: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
