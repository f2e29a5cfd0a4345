// The toolkit side of windows: the application object, the main queue inside
// Qt's event loop, the frame window with menu, accelerator and icon, the
// client window whose events become window messages, and focus and
// geometry services.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/main_loop.h"
#include "platform/message_queue.h"
#include "platform/qt_internal.h"
#include "platform/queue_rec.h"
#include "platform/resources.h"
#include "platform/toolkit_hooks.h"
#include "platform/window.h"

namespace qtlayer {
std::shared_ptr<const GlyphAtlas> MakeDefaultFont(double ratio);
void InstallDefaultDialogHost();
void RemoveDefaultDialogHost();
}  // namespace qtlayer

namespace {

using qtlayer::WidgetOf;

// The largest client image, in device pixels per side: beyond it the picture
// is drawn at this size (a pass allocates width x height pixels).
constexpr LONG kMaxDeviceSide = 8192;

QApplication* App = nullptr;
bool OwnApp = false;
std::thread::id GuiThread;
std::set<HWND> Alive;              // windows not yet destroyed
std::vector<WindowRec*> Graveyard;  // destroyed records, freed at terminate
std::deque<QMSG> Delivered;        // posted messages taken from the toolkit, oldest first
bool InGet = false;                // a WinGetMsg is waiting (not a nested loop)

constexpr QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::User + 1);

struct MessageEvent : QEvent {
  explicit MessageEvent(const QMSG& m) : QEvent(kMessageEvent), msg(m) {}
  QMSG msg;
};

// Clears InGet while a window procedure runs from a toolkit event, so that
// a modal box it opens dispatches posted messages at once.
struct SentScope {
  bool saved = InGet;
  SentScope() { InGet = false; }
  ~SentScope() { InGet = saved; }
  SentScope(const SentScope&) = delete;
  SentScope& operator=(const SentScope&) = delete;
};

MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || w->destroying) return nullptr;
  SentScope scope;
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

// Inside a nested loop (a modal box or file dialog) the queue is dispatched
// at once, oldest first, so that the messages a WinGetMsg had taken but not
// yet returned keep their place before the newer ones. A WM_QUIT stays at the
// front for the main loop's WinGetMsg, with what was posted after it.
void Deliver(const QMSG& msg) {
  Delivered.push_back(msg);
  if (InGet) return;
  while (!Delivered.empty() && Delivered.front().msg != WM_QUIT) {
    const QMSG next = Delivered.front();
    Delivered.pop_front();
    if (next.hwnd != nullptr && qtlayer::IsAlive(next.hwnd)) WinDispatchMsg(0, &next);
  }
}

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kMessageEvent) return QObject::event(e);
    Deliver(static_cast<MessageEvent*>(e)->msg);
    return true;
  }
};

Dispatcher* MainDispatcher = nullptr;

std::mutex EarlyLock;
std::vector<std::function<void()>> EarlyWork;  // posted before the toolkit started

void FlushEarlyWork() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> guard(EarlyLock);
    work.swap(EarlyWork);
  }
  for (auto& fn : work) QMetaObject::invokeMethod(MainDispatcher, std::move(fn), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// The main queue
// ---------------------------------------------------------------------------
bool IsGuiThread() { return App != nullptr && std::this_thread::get_id() == GuiThread; }

BOOL PostMain(const QMSG& msg) {
  if (MainDispatcher == nullptr) return FALSE;
  QCoreApplication::postEvent(MainDispatcher, new MessageEvent(msg));
  return TRUE;
}

BOOL TakeDelivered(QMSG* msg) {
  *msg = Delivered.front();
  Delivered.pop_front();
  return msg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL GetMain(QMSG* msg) {
  InGet = true;
  while (Delivered.empty()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  InGet = false;
  return TakeDelivered(msg);
}

BOOL PeekMain(QMSG* msg, ULONG options) {
  if (Delivered.empty()) {
    InGet = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    InGet = false;
  }
  if (Delivered.empty()) return FALSE;
  *msg = Delivered.front();
  if ((options & PM_REMOVE) != 0) Delivered.pop_front();
  return TRUE;
}

void DestroyAll() {
  // Top-level windows first; each takes its children and owned windows along.
  while (!Alive.empty()) {
    HWND top = nullptr;
    for (HWND w : Alive) {
      const WindowRec* rec = WindowRecOf(w);
      if ((rec->parent == nullptr || rec->parent == HWND_DESKTOP) && (top == nullptr || rec->owner == nullptr))
        top = w;
    }
    if (top == nullptr) top = *Alive.begin();
    WinDestroyWindow(top);
  }
  Delivered.clear();
}

const MainQueueOps kMainOps = {IsGuiThread, PostMain, GetMain, PeekMain, DestroyAll};

// ---------------------------------------------------------------------------
// Toolkit start and end
// ---------------------------------------------------------------------------
int AppArgc = 1;
char AppName[] = "tessary";
char* AppArgv[] = {AppName, nullptr};

// The toolkit ends the process with exit() when the display goes away (the
// X server dies). The windows still alive are then destroyed as at a normal
// end, so that their procedures stop the program's threads and clean up,
// but their widgets are left alone: the connection they would talk to is gone.
bool ToolkitLost = false;

void DestroyWindowsAtExit() {
  if (App == nullptr || std::this_thread::get_id() != GuiThread) return;
  ToolkitLost = true;
  DestroyAll();
}

bool InitializeToolkit() {
  if (App != nullptr) return false;
  static const bool registered = std::atexit(DestroyWindowsAtExit) == 0;
  (void)registered;
  if (QCoreApplication::instance() != nullptr) {
    App = qobject_cast<QApplication*>(QCoreApplication::instance());
    OwnApp = false;
  } else {
    App = new QApplication(AppArgc, AppArgv);
    OwnApp = true;
  }
  if (App == nullptr) return false;
  // The toolkit adopts the user's locale; numbers are formatted and read
  // with a decimal point, whatever the locale says, as the labels and the
  // data files have them.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);
  GuiThread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(EarlyLock);
    MainDispatcher = new Dispatcher;
  }
  SetMainQueueOps(&kMainOps);
  qtlayer::InstallDefaultDialogHost();
  PsSetDefaultFont(qtlayer::MakeDefaultFont(App->devicePixelRatio()));
  FlushEarlyWork();
  return true;
}

void TerminateToolkit() {
  DestroyAll();
  QCoreApplication::removePostedEvents(MainDispatcher);
  for (WindowRec* w : Graveyard) delete w;
  Graveyard.clear();
  Delivered.clear();
  qtlayer::RemoveDefaultDialogHost();
  PsSetDefaultFont(nullptr);
  SetMainQueueOps(nullptr);
  {
    std::lock_guard<std::mutex> guard(EarlyLock);
    delete MainDispatcher;
    MainDispatcher = nullptr;
  }
  if (OwnApp) delete App;
  App = nullptr;
  OwnApp = false;
}

void TextChanged(HWND hwnd) {
  if (QWidget* w = WidgetOf(hwnd)) {
    const std::string& text = WindowRecOf(hwnd)->text;
    if (w->isWindow()) w->setWindowTitle(qtlayer::FromProgramText(text.c_str()));
    else w->setProperty("text", qtlayer::MnemonicText(text.c_str()));
  }
}

const ToolkitHooks kHooks = {InitializeToolkit, TerminateToolkit, TextChanged};

struct RegisterHooks {
  RegisterHooks() { SetToolkitHooks(&kHooks); }
} Registered;

// ---------------------------------------------------------------------------
// Window classes
// ---------------------------------------------------------------------------
struct WindowClass {
  std::string name;
  PFNWP proc;
  ULONG style;
};
std::vector<WindowClass> Classes;

const WindowClass* FindClass(PCSZ name) {
  for (const auto& c : Classes)
    if (name != nullptr && c.name == name) return &c;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The client window
// ---------------------------------------------------------------------------

// Takes finished images from the render thread without ever waiting for the
// GUI thread: the image is swapped into `ready_` under a short lock and an
// eventfd wakes the GUI thread, which swaps it into `shown_` and repaints.
class ClientSink : public PresentSink {
 public:
  ClientSink() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~ClientSink() override {
    if (fd_ >= 0) close(fd_);
  }
  ClientSink(const ClientSink&) = delete;
  ClientSink& operator=(const ClientSink&) = delete;

  void Present(PsImage& image) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      std::swap(ready_, image);
      fresh_ = true;
    }
    std::uint64_t one = 1;
    if (fd_ >= 0) [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
  }

  // GUI thread: takes the newest image if there is one.
  bool Take() {
    std::uint64_t count = 0;
    if (fd_ >= 0) [[maybe_unused]] auto n = read(fd_, &count, sizeof count);
    std::lock_guard<std::mutex> guard(lock_);
    if (!fresh_) return false;
    std::swap(ready_, shown_);
    fresh_ = false;
    return true;
  }

  const PsImage& Shown() const { return shown_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  std::mutex lock_;
  PsImage ready_;
  bool fresh_ = false;
  PsImage shown_;  // GUI thread only
};

class ClientWidget : public QWidget {
 public:
  explicit ClientWidget(HWND hwnd) : hwnd_(hwnd), rec_(WindowRecOf(hwnd)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    if (sink_.Fd() >= 0) {
      notifier_ = new QSocketNotifier(sink_.Fd(), QSocketNotifier::Read, this);
      QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { TakeImage(); });
    }
    rec_->sink = &sink_;
  }
  ~ClientWidget() override { rec_->sink = nullptr; }
  ClientWidget(const ClientWidget&) = delete;
  ClientWidget& operator=(const ClientWidget&) = delete;

  void Invalidate() {
    invalidated_ = true;
    update();
  }

  // Sends WM_SIZE when the device size changed.
  void SendSize() {
    const double ratio = devicePixelRatioF();
    const LONG cx = std::clamp<LONG>(static_cast<LONG>(std::lround(width() * ratio)), 0, kMaxDeviceSide);
    const LONG cy = std::clamp<LONG>(static_cast<LONG>(std::lround(height() * ratio)), 0, kMaxDeviceSide);
    if (sized_ && cx == rec_->cx.load() && cy == rec_->cy.load()) return;
    sized_ = true;
    rec_->cx.store(cx);
    rec_->cy.store(cy);
    Send(hwnd_, WM_SIZE, nullptr, MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
  }

  bool Sized() const { return sized_; }

  void TakeImage() {
    if (!sink_.Take()) return;
    handover_ = true;
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    SendSize();
    if ((rec_->classStyle & CS_SIZEREDRAW) != 0) invalidated_ = true;
    erase_ = true;
  }

  void paintEvent(QPaintEvent*) override {
    const bool onlyHandover = handover_ && !invalidated_ && !erase_ && painted_;
    const bool erase = erase_ || !painted_;
    handover_ = invalidated_ = erase_ = false;
    painted_ = true;
    PsRecording eraseFill;
    if (!onlyHandover && qtlayer::IsAlive(hwnd_) && !rec_->destroying) {
      if (erase) {
        HPS hps = WinGetPS(hwnd_);
        RECTL rect{0, 0, rec_->cx.load(), rec_->cy.load()};
        Send(hwnd_, WM_ERASEBACKGROUND, MPFROMP(hps), MPFROMP(&rect));
        eraseFill = PsRecorded(hps);
        WinReleasePS(hps);
      }
      Send(hwnd_, WM_PAINT, nullptr, nullptr);
    }
    QPainter painter(this);
    const PsImage& image = sink_.Shown();
    const double ratio = devicePixelRatioF();
    if (image.width > 0 && image.height > 0) {
      QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                  image.width * 4, QImage::Format_ARGB32_Premultiplied);
      view.setDevicePixelRatio(ratio);
      const double h = image.height / ratio;
      // The image's lower-left corner sits at the window's lower-left corner.
      painter.drawImage(QPointF(0, height() - h), view);
      if (image.width / ratio < width() || h < height()) {
        painter.setClipRegion(QRegion(rect()).subtracted(
            QRect(0, static_cast<int>(height() - h), static_cast<int>(image.width / ratio) + 1,
                  static_cast<int>(h) + 1)));
        painter.fillRect(rect(), Qt::white);
      }
    } else {
      QColor fill(Qt::white);
      for (const auto& op : eraseFill.ops)
        if (op.op == PsOp::Fill) fill = QColor::fromRgb(ColorIndexToRgb(op.a));
      painter.fillRect(rect(), fill);
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    ULONG msg = 0;
    if (e->button() == Qt::LeftButton) msg = WM_BUTTON1DOWN;
    if (e->button() == Qt::RightButton) msg = WM_BUTTON2DOWN;
    if (msg != 0) Send(hwnd_, msg, PointParam(e), nullptr);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Send(hwnd_, WM_BUTTON1DBLCLK, PointParam(e), nullptr);
    else mousePressEvent(e);
  }

 private:
  MPARAM PointParam(const QMouseEvent* e) const {
    const double ratio = devicePixelRatioF();
    const QPointF p = e->position();
    const auto x = std::clamp<long>(std::lround(p.x() * ratio), 0, 65535);
    const auto y = std::clamp<long>(std::lround((height() - p.y()) * ratio), 0, 65535);
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
  }

  HWND hwnd_;
  WindowRec* rec_;  // outlives the widget: records are freed when the toolkit ends
  ClientSink sink_;
  QSocketNotifier* notifier_ = nullptr;
  bool sized_ = false;
  bool handover_ = false;
  bool invalidated_ = false;
  bool erase_ = true;
  bool painted_ = false;
};

// ---------------------------------------------------------------------------
// The frame window
// ---------------------------------------------------------------------------
class FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(HWND frame) : frame_(frame) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The close button asks the client, as the system menu's Close would.
    e->ignore();
    if (qtlayer::IsAlive(frame_)) WinPostMsg(frame_, WM_SYSCOMMAND, MPFROMLONG(SC_CLOSE), nullptr);
  }

 private:
  HWND frame_;
};

// The frame hands Close to its client, which ends the program through the
// default answer to WM_CLOSE unless it handles it.
MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_SYSCOMMAND && SHORT1FROMMP(mp1) == SC_CLOSE) {
    const WindowRec* frame = WindowRecOf(hwnd);
    HWND client = frame == nullptr || frame->children.empty() ? hwnd : frame->children.front();
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void BuildMenu(QMainWindow* frame, HWND client, const MenuTemplate* menu) {
  if (menu == nullptr) return;
  QMenuBar* bar = frame->menuBar();
  QMenu* current = nullptr;
  for (std::size_t i = 0; i < menu->count; ++i) {
    const MenuItemTemplate& item = menu->items[i];
    if (item.depth == 0) {
      if ((item.style & MIS_SUBMENU) != 0) {
        current = bar->addMenu(qtlayer::MnemonicText(item.text));
      } else {
        current = nullptr;
        QAction* action = bar->addAction(qtlayer::MnemonicText(item.text));
        const USHORT id = item.id;
        QObject::connect(action, &QAction::triggered, bar, [client, id] {
          WinPostMsg(client, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        });
      }
      continue;
    }
    if (current == nullptr) continue;
    if ((item.style & MIS_SEPARATOR) != 0) {
      current->addSeparator();
      continue;
    }
    QAction* action = current->addAction(qtlayer::MnemonicText(item.text));
    const USHORT id = item.id;
    QObject::connect(action, &QAction::triggered, current, [client, id] {
      WinPostMsg(client, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    });
  }
}

Qt::Key VirtualKeyToQt(USHORT key) {
  if (key == VK_F3) return Qt::Key_F3;
  return Qt::Key_unknown;
}

void BuildAccelerators(QWidget* frame, HWND client, const AccelTable* table) {
  if (table == nullptr) return;
  for (std::size_t i = 0; i < table->count; ++i) {
    const AccelEntry& entry = table->entries[i];
    if ((entry.flags & AF_VIRTUALKEY) == 0) continue;
    const Qt::Key key = VirtualKeyToQt(entry.key);
    if (key == Qt::Key_unknown) continue;
    // The frame's accelerators also work while one of its owned windows (the
    // Tools dialog) is active; a modal box or file dialog still blocks them.
    auto* shortcut = new QShortcut(QKeySequence(key), frame, nullptr, nullptr, Qt::ApplicationShortcut);
    const USHORT command = entry.command;
    QObject::connect(shortcut, &QShortcut::activated, frame, [client, command] {
      WinPostMsg(client, WM_COMMAND, MPFROMLONG(command), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    });
  }
}

// Alt+F6 moves the activation between a frame and the windows it owns, in
// the order they were created, so that a keyboard user can reach a modeless
// dialog and come back without the window manager's switcher.
void BuildWindowSwitch(QWidget* frame) {
  auto* shortcut =
      new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F6), frame, nullptr, nullptr, Qt::ApplicationShortcut);
  QObject::connect(shortcut, &QShortcut::activated, frame, [frame] {
    std::vector<QWidget*> ring{frame};
    for (QObject* child : frame->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget != nullptr && widget->isWindow() && widget->isVisible() && !widget->isMinimized() &&
          (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Window))
        ring.push_back(widget);
    }
    if (ring.size() < 2) return;
    const auto at = std::find(ring.begin(), ring.end(), QApplication::activeWindow());
    QWidget* next = at == ring.end() || at + 1 == ring.end() ? ring.front() : *(at + 1);
    next->raise();
    next->activateWindow();
  });
}

QIcon BuildIcon(const IconTemplate* icon) {
  if (icon == nullptr) return {};
  QImage image(icon->width, icon->height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const std::string palette = icon->palette;
  for (int y = 0; y < icon->height; ++y) {
    const char* row = icon->rows[y];
    for (int x = 0; x < icon->width && row[x] != '\0'; ++x) {
      const auto at = palette.find(row[x]);
      if (at == std::string::npos) continue;
      image.setPixel(x, y, 0xFF000000u | icon->colors[at]);
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// ---------------------------------------------------------------------------
// Internals shared with the other toolkit files
// ---------------------------------------------------------------------------
namespace qtlayer {

HWND NewWindow(PFNWP proc, HWND parent, HWND owner, ULONG id, ULONG style) {
  auto* w = new WindowRec;
  w->proc = proc;
  w->parent = parent;
  w->owner = owner;
  w->id = id;
  w->style = style;
  w->queue = CurrentThreadQueue();
  HWND hwnd = RegisterWindowRec(w);
  if (hwnd == nullptr) {
    delete w;
    return nullptr;
  }
  if (WindowRec* p = parent != HWND_DESKTOP ? WindowRecOf(parent) : nullptr) p->children.push_back(hwnd);
  Alive.insert(hwnd);
  return hwnd;
}

bool IsAlive(HWND hwnd) { return hwnd != HWND_DESKTOP && WindowRecOf(hwnd) != nullptr; }

WindowRec* RecOf(HWND hwnd) { return IsAlive(hwnd) ? WindowRecOf(hwnd) : nullptr; }

QWidget* WidgetOf(HWND hwnd) {
  const WindowRec* w = RecOf(hwnd);
  return w != nullptr ? static_cast<QWidget*>(w->widget) : nullptr;
}

QWidget* TopLevelOf(HWND owner) {
  QWidget* w = WidgetOf(owner);
  if (w != nullptr) return w->window();
  return QApplication::activeWindow();
}

// Paths in titles and boxes come from the file system, which speaks UTF-8 here.
QString FromProgramText(const char* text) { return text == nullptr ? QString() : QString::fromLocal8Bit(text); }

QString MnemonicText(const char* text) {
  QString out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '~') out += QLatin1Char('&');
    else if (*p == '&') out += QStringLiteral("&&");
    else out += QLatin1Char(*p);
  }
  return out;
}

double PixelRatio(const QWidget* widget) {
  if (widget != nullptr) return widget->devicePixelRatioF();
  return App != nullptr ? App->devicePixelRatio() : 1.0;
}

int DesktopHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace qtlayer

// ---------------------------------------------------------------------------
// Window services
// ---------------------------------------------------------------------------
BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG classStyle, ULONG) {
  if (className == nullptr || proc == nullptr) return FALSE;
  for (auto& c : Classes) {
    if (c.name == className) {
      c.proc = proc;
      c.style = classStyle;
      return TRUE;
    }
  }
  Classes.push_back(WindowClass{className, proc, classStyle});
  return TRUE;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ className, PCSZ title,
                        ULONG clientStyle, HMODULE module, ULONG resourceId, HWND* client) {
  const WindowClass* cls = FindClass(className);
  if (App == nullptr || cls == nullptr) return nullptr;
  const ULONG flags = createFlags != nullptr ? *createFlags : FCF_STANDARD;

  HWND frame = qtlayer::NewWindow(FrameProc, parent, nullptr, 0, frameStyle);
  HWND cw = frame != nullptr ? qtlayer::NewWindow(cls->proc, frame, frame, 0x8008, clientStyle) : nullptr;
  if (cw == nullptr) {
    WinDestroyWindow(frame);
    return nullptr;
  }
  WindowRec* frameRec = WindowRecOf(frame);
  frameRec->className = "#1";
  frameRec->text = title != nullptr ? title : "";
  WindowRec* clientRec = WindowRecOf(cw);
  clientRec->className = cls->name;
  clientRec->classStyle = cls->style;
  clientRec->font = PsDefaultFont();
  if (client != nullptr) *client = cw;

  auto* fw = new FrameWidget(frame);
  frameRec->widget = fw;
  fw->setWindowTitle(qtlayer::FromProgramText(title));
  auto* clientWidget = new ClientWidget(cw);
  clientRec->widget = clientWidget;
  fw->setCentralWidget(clientWidget);
  if ((flags & FCF_MENU) != 0) BuildMenu(fw, cw, FindMenu(module, resourceId));
  if ((flags & FCF_ACCELTABLE) != 0) BuildAccelerators(fw, cw, FindAccelTable(module, resourceId));
  BuildWindowSwitch(fw);
  if ((flags & FCF_ICON) != 0) {
    const QIcon icon = BuildIcon(FindIcon(module, resourceId));
    fw->setWindowIcon(icon);
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
  }
  if ((flags & FCF_SHELLPOSITION) != 0) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize size(800, 600);
    if (screen != nullptr) size = size.boundedTo(screen->availableSize() * 9 / 10);
    fw->resize(size);
  }
  const double ratio = qtlayer::PixelRatio(nullptr);
  fw->setMaximumSize(static_cast<int>(kMaxDeviceSide / ratio), static_cast<int>(kMaxDeviceSide / ratio));

  Send(cw, WM_CREATE, nullptr, nullptr);
  if ((frameStyle & WS_VISIBLE) != 0) fw->show();
  else fw->ensurePolished();
  if (!clientWidget->Sized()) clientWidget->SendSize();
  return frame;
}

BOOL WinDestroyWindow(HWND hwnd) {
  WindowRec* rec = qtlayer::RecOf(hwnd);
  if (rec == nullptr || rec->destroying) return FALSE;
  rec->destroying = true;
  {
    SentScope scope;
    WinSendMsg(hwnd, WM_DESTROY, nullptr, nullptr);
  }
  // Children, then the windows this one owns.
  for (HWND child : std::vector<HWND>(rec->children)) WinDestroyWindow(child);
  std::vector<HWND> owned;
  for (HWND w : Alive) {
    const WindowRec* other = WindowRecOf(w);
    if (other->owner == hwnd && !other->destroying) owned.push_back(w);
  }
  for (HWND w : owned) WinDestroyWindow(w);

  if (WindowRec* parent = qtlayer::RecOf(rec->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  auto* widget = static_cast<QWidget*>(rec->widget);
  const bool topLevel = rec->parent == nullptr || rec->parent == HWND_DESKTOP;
  Alive.erase(hwnd);
  RetireWindowRec(hwnd);
  // Children's widgets go with their top-level widget.
  if (widget != nullptr && topLevel && !ToolkitLost) {
    widget->hide();
    delete widget;
  }
  rec->widget = nullptr;
  rec->children.clear();
  Graveyard.push_back(rec);
  return TRUE;
}

void PostToMainThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> guard(EarlyLock);
    if (MainDispatcher == nullptr) {
      EarlyWork.push_back(std::move(fn));
      return;
    }
  }
  QMetaObject::invokeMethod(MainDispatcher, std::move(fn), Qt::QueuedConnection);
}

void WinUseNoDisplay() {
  // The offscreen platform. Warnings such as a missing runtime folder under
  // cron would mix with the program's messages; a rule set by the user wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false", 0);
}

bool RunNestedLoop(const std::function<bool()>& done, int limitMs) {
  SentScope nested;
  QElapsedTimer clock;
  clock.start();
  // Wakes the wait below once the time is up, should nothing else happen.
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(std::max(limitMs, 0));
  while (!done()) {
    if (clock.elapsed() >= limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return qtlayer::IsAlive(hwnd) ? TRUE : FALSE; }

BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL) {
  if (!qtlayer::IsAlive(hwnd)) return FALSE;
  if (auto* client = dynamic_cast<ClientWidget*>(WidgetOf(hwnd))) client->Invalidate();
  else if (QWidget* w = WidgetOf(hwnd)) w->update();
  return TRUE;
}

BOOL WinInvalidateRegion(HWND hwnd, PVOID, BOOL includeChildren) {
  return WinInvalidateRect(hwnd, nullptr, includeChildren);
}

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* update) {
  if (update != nullptr) WinQueryWindowRect(hwnd, update);
  return hps != nullptr ? hps : WinGetPS(hwnd);
}

BOOL WinEndPaint(HPS hps) { return WinReleasePS(hps); }

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count) {
  if (points == nullptr || count < 0) return FALSE;
  // Through screen coordinates in device-independent pixels, y downwards.
  auto toScreen = [](HWND w, POINTL p) -> QPointF {
    QWidget* widget = WidgetOf(w);
    if (w == HWND_DESKTOP || widget == nullptr)
      return QPointF(p.x, qtlayer::DesktopHeight() - p.y);
    const double ratio = widget->devicePixelRatioF();
    const QPointF local(p.x / ratio, widget->height() - p.y / ratio);
    return QPointF(widget->mapToGlobal(local));
  };
  auto fromScreen = [](HWND w, QPointF s) -> POINTL {
    QWidget* widget = WidgetOf(w);
    if (w == HWND_DESKTOP || widget == nullptr)
      return POINTL{static_cast<LONG>(std::lround(s.x())),
                    static_cast<LONG>(std::lround(qtlayer::DesktopHeight() - s.y()))};
    const double ratio = widget->devicePixelRatioF();
    const QPointF local = widget->mapFromGlobal(s);
    return POINTL{static_cast<LONG>(std::lround(local.x() * ratio)),
                  static_cast<LONG>(std::lround((widget->height() - local.y()) * ratio))};
  };
  for (LONG i = 0; i < count; ++i) points[i] = fromScreen(to, toScreen(from, points[i]));
  return TRUE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
  QWidget* w = WidgetOf(hwnd);
  if (w == nullptr) return FALSE;
  if ((flags & SWP_SIZE) != 0) w->resize(std::max<LONG>(cx, 1), std::max<LONG>(cy, 1));
  if ((flags & SWP_MOVE) != 0) {
    if (w->isWindow()) {
      // Desktop coordinates, origin lower-left, give the frame's lower-left corner.
      const QRect frame = w->frameGeometry();
      w->move(x, qtlayer::DesktopHeight() - y - frame.height());
    } else {
      w->move(x, w->parentWidget() != nullptr ? w->parentWidget()->height() - y - w->height() : y);
    }
  }
  if ((flags & SWP_SHOW) != 0) w->show();
  return TRUE;
}

BOOL WinSetFocus(HWND, HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  if (w == nullptr) return FALSE;
  if (w->window() != nullptr && !w->window()->isActiveWindow()) w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  return TRUE;
}

HWND WinQueryFocus(HWND) {
  QWidget* focus = QApplication::focusWidget();
  for (HWND w : Alive)
    if (WidgetOf(w) != nullptr && WidgetOf(w) == focus) return w;
  return nullptr;
}

HWND WinWindowFromID(HWND parent, ULONG id) {
  const WindowRec* p = qtlayer::RecOf(parent);
  if (p == nullptr) return nullptr;
  for (HWND child : p->children)
    if (WindowRecOf(child)->id == id) return child;
  return nullptr;
}
