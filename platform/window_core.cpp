// The toolkit-free part of windows: anchor blocks, message sending, the
// default window procedure and the queries that any thread may make.
#include <algorithm>
#include <thread>

#include "platform/hooks.h"
#include "platform/message_queue.h"
#include "platform/queue_rec.h"
#include "platform/toolkit_hooks.h"
#include "platform/window.h"
#include "platform/window_rec.h"

WindowRec DesktopWindowRec;

namespace {
const ToolkitHooks* Toolkit = nullptr;
std::atomic<HAB> NextAnchor{1};
thread_local bool OwnsToolkit = false;
}  // namespace

std::atomic<PFNSENDMSGHOOK> SendHook{nullptr};
std::atomic<PFNINPUTHOOK> InputHook{nullptr};

void SetToolkitHooks(const ToolkitHooks* hooks) { Toolkit = hooks; }

BOOL WinSetHook(HAB, HMQ, LONG type, PVOID hook, HMODULE) {
  if (type == HK_SENDMSG) SendHook.store(reinterpret_cast<PFNSENDMSGHOOK>(hook));
  else if (type == HK_INPUT) InputHook.store(reinterpret_cast<PFNINPUTHOOK>(hook));
  else return FALSE;
  return TRUE;
}

BOOL WinReleaseHook(HAB, HMQ, LONG type, PVOID hook, HMODULE) {
  if (type == HK_SENDMSG) {
    auto expected = reinterpret_cast<PFNSENDMSGHOOK>(hook);
    return SendHook.compare_exchange_strong(expected, nullptr) ? TRUE : FALSE;
  }
  if (type == HK_INPUT) {
    auto expected = reinterpret_cast<PFNINPUTHOOK>(hook);
    return InputHook.compare_exchange_strong(expected, nullptr) ? TRUE : FALSE;
  }
  return FALSE;
}

bool InputHookSwallows(QMSG* msg) {
  PFNINPUTHOOK hook = InputHook.load();
  return hook != nullptr && hook(0, msg, 0) != FALSE;
}

HAB WinInitialize(ULONG) {
  if (Toolkit != nullptr && Toolkit->initialize()) OwnsToolkit = true;
  return NextAnchor.fetch_add(1);
}

BOOL WinTerminate(HAB) {
  if (OwnsToolkit && Toolkit != nullptr) Toolkit->terminate();
  OwnsToolkit = false;
  return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (hwnd == nullptr || hwnd == HWND_DESKTOP || hwnd->proc == nullptr) return nullptr;
  if (PFNSENDMSGHOOK hook = SendHook.load()) {
    SMHSTRUCT message{mp2, mp1, msg, hwnd};
    hook(0, &message, FALSE);
  }
  return hwnd->proc(hwnd, msg, mp1, mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
  switch (msg) {
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    default:
      return nullptr;
  }
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect) {
  if (hwnd == nullptr || rect == nullptr) return FALSE;
  *rect = RECTL{0, 0, hwnd->cx.load(), hwnd->cy.load()};
  return TRUE;
}

HWND WinQueryWindow(HWND hwnd, LONG relation) {
  if (hwnd == nullptr || hwnd == HWND_DESKTOP) return nullptr;
  switch (relation) {
    case QW_OWNER:
      return hwnd->owner;
    case QW_PARENT:
      return hwnd->parent;
    default:
      return nullptr;
  }
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
  if (hwnd == nullptr || hwnd == HWND_DESKTOP) return FALSE;
  hwnd->text = text != nullptr ? text : "";
  if (Toolkit != nullptr && Toolkit->textChanged != nullptr) Toolkit->textChanged(hwnd);
  return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG length, PSZ text) {
  if (hwnd == nullptr || hwnd == HWND_DESKTOP || text == nullptr || length <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(hwnd->text.size(), static_cast<std::size_t>(length - 1));
  hwnd->text.copy(text, n);
  text[n] = '\0';
  return static_cast<LONG>(n);
}
