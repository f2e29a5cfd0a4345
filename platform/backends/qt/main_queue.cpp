// The GUI thread's queue inside Qt's event loop. A posted message travels
// as a Qt event to the dispatcher object and is delivered to `delivered`;
// WinGetMsg takes it from there, and a nested loop (a modal box or file
// dialog) dispatches it at once.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/message_queue.h"
#include "platform/backends/qt/qt_backend.h"
#include "platform/core/window.h"

namespace qtbackend {
namespace {

constexpr QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::User + 1);

struct MessageEvent : QEvent {
  explicit MessageEvent(const QMSG& m) : QEvent(kMessageEvent), msg(m) {}
  QMSG msg;
};

// Inside a nested loop the queue is dispatched at once, oldest first, so
// that the messages a WinGetMsg had taken but not yet returned keep their
// place before the newer ones. A WM_QUIT stays at the front for the main
// loop's WinGetMsg, with what was posted after it.
void Deliver(const QMSG& msg) {
  Toolkit.delivered.push_back(msg);
  if (Toolkit.inGet) return;
  while (!Toolkit.delivered.empty() && Toolkit.delivered.front().msg != WM_QUIT) {
    const QMSG next = Toolkit.delivered.front();
    Toolkit.delivered.pop_front();
    if (WinIsWindow(0, next.hwnd)) WinDispatchMsg(0, &next);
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

}  // namespace

void MakeDispatcher() {
  std::lock_guard<std::mutex> guard(Toolkit.earlyLock);
  Toolkit.dispatcher = new Dispatcher;
}

void DeleteDispatcher() {
  QCoreApplication::removePostedEvents(Toolkit.dispatcher);
  Toolkit.delivered.clear();
  std::lock_guard<std::mutex> guard(Toolkit.earlyLock);
  delete Toolkit.dispatcher;
  Toolkit.dispatcher = nullptr;
}

void FlushEarlyWork() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> guard(Toolkit.earlyLock);
    work.swap(Toolkit.earlyWork);
  }
  for (auto& fn : work) QMetaObject::invokeMethod(Toolkit.dispatcher, std::move(fn), Qt::QueuedConnection);
}

}  // namespace qtbackend

using qtbackend::Toolkit;

namespace backend {

bool OwnsMainQueue() { return true; }

BOOL PostMain(const QMSG& msg) {
  if (Toolkit.dispatcher == nullptr) return FALSE;
  QCoreApplication::postEvent(Toolkit.dispatcher, new qtbackend::MessageEvent(msg));
  return TRUE;
}

BOOL GetMain(QMSG* msg) {
  Toolkit.inGet = true;
  while (Toolkit.delivered.empty()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  Toolkit.inGet = false;
  *msg = Toolkit.delivered.front();
  Toolkit.delivered.pop_front();
  return msg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMain(QMSG* msg, ULONG options) {
  if (Toolkit.delivered.empty()) {
    Toolkit.inGet = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Toolkit.inGet = false;
  }
  if (Toolkit.delivered.empty()) return FALSE;
  *msg = Toolkit.delivered.front();
  if ((options & PM_REMOVE) != 0) Toolkit.delivered.pop_front();
  return TRUE;
}

void DropMain() { Toolkit.delivered.clear(); }

void PostWork(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> guard(Toolkit.earlyLock);
    if (Toolkit.dispatcher == nullptr) {
      Toolkit.earlyWork.push_back(std::move(fn));
      return;
    }
  }
  QMetaObject::invokeMethod(Toolkit.dispatcher, std::move(fn), Qt::QueuedConnection);
}

bool RunNestedLoop(const std::function<bool()>& done, int limitMs) {
  const bool saved = Toolkit.inGet;
  Toolkit.inGet = false;
  QElapsedTimer clock;
  clock.start();
  // Wakes the wait below once the time is up, should nothing else happen.
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(std::max(limitMs, 0));
  bool finished = true;
  while (!done()) {
    if (clock.elapsed() >= limitMs) {
      finished = false;
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  Toolkit.inGet = saved;
  return finished;
}

}  // namespace backend
