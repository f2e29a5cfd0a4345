// tessary-screenshot: saves what an X display shows as a PNG, for the
// README's pictures and for the end-to-end runs' failure reports.
//
//   tessary-screenshot OUT.png [WINDOW [X Y W H]]
//
// WINDOW is an X window id (decimal or 0x hex, as xdotool and wmctrl print
// it); 0 or none means the whole screen. X Y W H crop the grab to a rectangle
// in that window's coordinates. Runs on the X display in DISPLAY whatever
// QT_QPA_PLATFORM says, since it has to read that display's pixels.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

bool ParseNumber(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 0);
  return end != text && *end == '\0';
}

int Usage() {
  std::fprintf(stderr, "usage: tessary-screenshot OUT.png [WINDOW [X Y W H]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
  const QPixmap picture = screen->grabWindow(static_cast<WId>(window), static_cast<int>(rect[0]),
                                             static_cast<int>(rect[1]), static_cast<int>(rect[2]),
                                             static_cast<int>(rect[3]));
  if (picture.isNull()) {
    std::fprintf(stderr, "tessary-screenshot: could not grab window %lld\n", window);
    return 1;
  }
  if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "tessary-screenshot: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
