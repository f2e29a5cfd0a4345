// The Qt backend's start and end: the application object, the locale, the
// end forced by a lost display, and the helpers the backend's files share.
#include <QGuiApplication>
#include <QScreen>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/backend.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace qtbackend {

State Toolkit;

void FlushEarlyWork();  // qt_main_queue.cpp
void MakeDispatcher();
void DeleteDispatcher();

namespace {

int AppArgc = 1;
char AppName[] = "tessary";
char* AppArgv[] = {AppName, nullptr};

// Clears inGet while a window procedure runs from a toolkit event, so that
// a modal box it opens dispatches posted messages at once.
struct SentScope {
  bool saved = Toolkit.inGet;
  SentScope() { Toolkit.inGet = false; }
  ~SentScope() { Toolkit.inGet = saved; }
  SentScope(const SentScope&) = delete;
  SentScope& operator=(const SentScope&) = delete;
};

// Qt ends the process with exit() when the display goes away (the X server
// dies). The windows still alive are then destroyed as at a normal end, so
// that their procedures stop the program's threads and clean up, but their
// widgets are left alone: the connection they would talk to is gone.
void DestroyWindowsAtExit() {
  if (Toolkit.app == nullptr || std::this_thread::get_id() != Toolkit.guiThread) return;
  Toolkit.lost = true;
  DestroyAllWindows();
}

// Qt aborts the process (qFatal) when its platform plugin cannot open the
// display. While the application object is made, Qt's messages are held
// back: a fatal one becomes the program's one line and exit status 1, and
// after a good start the held ones go to the handler Qt had.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldMessage> Held;
QtMessageHandler QtHandler = nullptr;

// The display the platform plugin was to open, as the user named it.
std::string DisplayName() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0' && std::string(platform).rfind("xcb", 0) != 0)
    return std::string("(platform ") + platform + ")";
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0' ? display : "(DISPLAY is not set)";
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "tessary: cannot open display %s\n", DisplayName().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  Held.push_back({type, context.category != nullptr ? context.category : "", text});
}

QApplication* MakeApplication() {
  QtHandler = qInstallMessageHandler(HoldMessage);
  auto* app = new QApplication(AppArgc, AppArgv);
  qInstallMessageHandler(QtHandler);
  for (const HeldMessage& m : Held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    if (QtHandler != nullptr) QtHandler(m.type, context, m.text);
  }
  Held.clear();
  return app;
}

}  // namespace

MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || w->destroying) return nullptr;
  SentScope scope;
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

QWidget* WidgetOf(HWND hwnd) {
  if (WindowRecOf(hwnd) == nullptr) return nullptr;
  const auto at = Toolkit.widgets.find(hwnd);
  return at != Toolkit.widgets.end() ? at->second : nullptr;
}

HWND WindowOfWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  for (const auto& [hwnd, w] : Toolkit.widgets)
    if (w == widget) return hwnd;
  return nullptr;
}

QWidget* TopLevelOf(HWND owner) {
  QWidget* w = WidgetOf(owner);
  if (w != nullptr) return w->window();
  return QApplication::activeWindow();
}

// Paths in titles and boxes come from the file system, which speaks UTF-8 here.
QString FromProgramText(const char* text) {
  return text == nullptr ? QString() : QString::fromLocal8Bit(text);
}

QString MnemonicText(const char* text) {
  if (text == nullptr) return {};
  // The first "~" marks the mnemonic; any later one (in a path) is shown.
  std::string out;
  bool marked = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '~' && !marked) {
      out += '&';
      marked = true;
    } else if (*p == '&') {
      out += "&&";
    } else {
      out += *p;
    }
  }
  return QString::fromLocal8Bit(out.c_str());
}

int DesktopHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace qtbackend

using qtbackend::Toolkit;

namespace backend {

bool Start() {
  if (Toolkit.app != nullptr) return false;
  static const bool registered = std::atexit(qtbackend::DestroyWindowsAtExit) == 0;
  (void)registered;
  if (QCoreApplication::instance() != nullptr) {
    Toolkit.app = qobject_cast<QApplication*>(QCoreApplication::instance());
    Toolkit.ownApp = false;
  } else {
    Toolkit.app = qtbackend::MakeApplication();
    Toolkit.ownApp = true;
  }
  if (Toolkit.app == nullptr) return false;
  // The toolkit adopts the user's locale; numbers are formatted and read
  // with a decimal point, whatever the locale says, as the labels and the
  // data files have them.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);
  Toolkit.guiThread = std::this_thread::get_id();
  Toolkit.lost = false;
  qtbackend::MakeDispatcher();
  qtbackend::FlushEarlyWork();
  return true;
}

void Stop() {
  qtbackend::DeleteDispatcher();
  Toolkit.widgets.clear();
  if (Toolkit.ownApp) delete Toolkit.app;
  Toolkit.app = nullptr;
  Toolkit.ownApp = false;
}

bool IsGuiThread() { return Toolkit.app != nullptr && std::this_thread::get_id() == Toolkit.guiThread; }

double PixelRatio() { return Toolkit.app != nullptr ? Toolkit.app->devicePixelRatio() : 1.0; }

}  // namespace backend
