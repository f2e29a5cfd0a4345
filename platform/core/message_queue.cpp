// Message queues: the sleeping queue of secondary threads, and the routing
// of the main thread's queue to the backend's event loop.
#include "platform/core/message_queue.h"

#include "platform/core/backend.h"
#include "platform/core/hooks.h"
#include "platform/core/queue_rec.h"
#include "platform/core/window_rec.h"

namespace {

thread_local HMQ ThreadQueue = nullptr;

bool IsMainQueue(HMQ hmq) { return hmq != nullptr && hmq->isMain; }

// Takes the first message of a secondary queue; waits when asked to.
BOOL TakeMessage(HMQ hmq, QMSG* qmsg, bool wait, bool remove) {
  std::unique_lock<std::mutex> guard(hmq->lock);
  if (wait) hmq->arrived.wait(guard, [hmq] { return !hmq->messages.empty(); });
  if (hmq->messages.empty()) return FALSE;
  *qmsg = hmq->messages.front();
  if (remove) hmq->messages.pop_front();
  return TRUE;
}

// Posts to a queue: the main one through the toolkit side.
BOOL PostToQueue(HMQ hmq, const QMSG& qmsg) {
  if (IsMainQueue(hmq)) return backend::PostMain(qmsg);
  // Notified under the lock: once the receiver sees the message it may
  // end its thread and destroy the queue.
  std::lock_guard<std::mutex> guard(hmq->lock);
  hmq->messages.push_back(qmsg);
  hmq->arrived.notify_one();
  return TRUE;
}

}  // namespace

HMQ CurrentThreadQueue() { return ThreadQueue; }

HMQ WinCreateMsgQueue(HAB, LONG) {
  if (ThreadQueue != nullptr) return ThreadQueue;
  auto* q = new QueueRec;
  q->isMain = backend::OwnsMainQueue() && backend::IsGuiThread();
  ThreadQueue = q;
  return q;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  if (hmq == nullptr) return FALSE;
  if (backend::IsGuiThread()) {
    // The GUI thread's queue takes its windows along.
    DestroyAllWindows();
    if (IsMainQueue(hmq)) backend::DropMain();
  }
  if (ThreadQueue == hmq) ThreadQueue = nullptr;
  delete hmq;
  return TRUE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (hmq == nullptr) return FALSE;
  return PostToQueue(hmq, QMSG{nullptr, msg, mp1, mp2});
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || w->queue == nullptr) return FALSE;
  return PostToQueue(w->queue, QMSG{hwnd, msg, mp1, mp2});
}

BOOL WinGetMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG) {
  HMQ hmq = ThreadQueue;
  if (hmq == nullptr) return FALSE;
  if (IsMainQueue(hmq)) return backend::GetMain(qmsg);
  TakeMessage(hmq, qmsg, true, true);
  return qmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG, ULONG options) {
  HMQ hmq = ThreadQueue;
  if (hmq == nullptr) return FALSE;
  if (IsMainQueue(hmq)) return backend::PeekMain(qmsg, options);
  return TakeMessage(hmq, qmsg, false, (options & PM_REMOVE) != 0);
}

MRESULT WinDispatchMsg(HAB, const QMSG* qmsg) {
  if (qmsg == nullptr || qmsg->hwnd == HWND_DESKTOP) return nullptr;
  // A message posted to a window that has been destroyed since goes nowhere.
  WindowRec* w = WindowRecOf(qmsg->hwnd);
  if (w == nullptr || w->proc == nullptr || w->destroying) return nullptr;
  QMSG copy = *qmsg;
  if (InputHookSwallows(&copy)) return nullptr;
  return w->proc(copy.hwnd, copy.msg, copy.mp1, copy.mp2);
}
