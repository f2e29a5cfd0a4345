// The toolkit-free part of windows: anchor blocks, message sending, the
// default window procedure and the queries that any thread may make.
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/hooks.h"
#include "platform/message_queue.h"
#include "platform/queue_rec.h"
#include "platform/toolkit_hooks.h"
#include "platform/window.h"
#include "platform/window_rec.h"

namespace {

// ---------------------------------------------------------------------------
// The window table
// ---------------------------------------------------------------------------
// A handle's value is generation << 16 | slot, generation >= 1; the value 1
// (generation 0) is the desktop. Freed slots are reused oldest first, each
// time with the next generation.
constexpr std::size_t kWindowSlots = 4096;  // windows alive at once
constexpr std::uintptr_t kSlotBits = 16;

// Look-ups read handle and rec without the table lock, hence the atomics. The generation is
// touched only by RegisterWindowRec under that lock, so it can be plain.
struct WindowSlot {
  std::atomic<std::uintptr_t> handle{0};  // 0 while the slot is free
  std::atomic<WindowRec*> rec{nullptr};
  std::uintptr_t generation = 0;
};

WindowRec DesktopWindowRec;
std::array<WindowSlot, kWindowSlots> WindowSlots;
std::mutex WindowTableLock;  // registering and retiring
std::deque<std::size_t> FreeSlots;
std::size_t SlotsUsed = 0;  // slots handed out at least once

const ToolkitHooks* Toolkit = nullptr;
std::atomic<HAB> NextAnchor{1};
// Set per thread, so that WinTerminate shuts the toolkit down only from a thread whose own
// WinInitialize was told it is the GUI thread.
thread_local bool OwnsToolkit = false;
}  // namespace

// Returns null for a null record or when all slots are taken. The table only stores the pointer;
// it never deletes the record.
HWND RegisterWindowRec(WindowRec* rec) {
  if (rec == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(WindowTableLock);
  std::size_t slot = 0;
  if (!FreeSlots.empty()) {
    slot = FreeSlots.front();
    FreeSlots.pop_front();
  } else if (SlotsUsed < kWindowSlots) {
    slot = SlotsUsed++;
  } else {
    return nullptr;
  }
  WindowSlot& s = WindowSlots[slot];
  // The first window in slot 5 gets 1 << 16 | 5 = 0x10005, the next one there 0x20005. The old
  // handle then no longer equals the slot's value and names nothing.
  s.generation += 1;
  const std::uintptr_t value = (s.generation << kSlotBits) | slot;
  s.rec.store(rec);
  // Stored last, so a slot that shows this value already holds its record.
  s.handle.store(value);
  return HwndFromValue(value);
}

WindowRec* WindowRecOf(HWND hwnd) {
  const std::uintptr_t value = HwndValue(hwnd);
  // Tested before the generation, because the desktop's value 1 has generation 0 and would be
  // refused by the next check.
  if (hwnd == HWND_DESKTOP) return &DesktopWindowRec;
  if ((value >> kSlotBits) == 0) return nullptr;
  const std::uintptr_t slot = value & ((std::uintptr_t{1} << kSlotBits) - 1);
  // The slot field can hold values up to 65535 while the table has 4096 entries, so a made-up
  // handle must be stopped before indexing.
  if (slot >= kWindowSlots) return nullptr;
  const WindowSlot& s = WindowSlots[slot];
  WindowRec* rec = s.rec.load();
  // Checked after the record was read: a slot retired meanwhile fails here.
  return s.handle.load() == value ? rec : nullptr;
}

void RetireWindowRec(HWND hwnd) {
  // The look-up also proves that the slot index taken from the handle below lies inside the table.
  if (hwnd == HWND_DESKTOP || WindowRecOf(hwnd) == nullptr) return;
  std::lock_guard<std::mutex> guard(WindowTableLock);
  const std::size_t slot = HwndValue(hwnd) & ((std::uintptr_t{1} << kSlotBits) - 1);
  WindowSlot& s = WindowSlots[slot];
  // Checked again under the lock: another thread may have retired the same handle since the
  // look-up. Without this the slot would enter FreeSlots twice and later be given to two windows.
  if (s.handle.load() != HwndValue(hwnd)) return;
  s.handle.store(0);
  s.rec.store(nullptr);
  FreeSlots.push_back(slot);
}

// One hook of each kind serves the whole process, because the anchor and queue arguments of the
// calls below are ignored.
std::atomic<PFNSENDMSGHOOK> SendHook{nullptr};
std::atomic<PFNINPUTHOOK> InputHook{nullptr};

void SetToolkitHooks(const ToolkitHooks* hooks) { Toolkit = hooks; }

// Replaces an installed hook of the same type without chaining to it. An unknown type changes
// nothing and returns FALSE.
BOOL WinSetHook(HAB, HMQ, LONG type, PVOID hook, HMODULE) {
  if (type == HK_SENDMSG) SendHook.store(reinterpret_cast<PFNSENDMSGHOOK>(hook));
  else if (type == HK_INPUT) InputHook.store(reinterpret_cast<PFNINPUTHOOK>(hook));
  else return FALSE;
  return TRUE;
}

BOOL WinReleaseHook(HAB, HMQ, LONG type, PVOID hook, HMODULE) {
  if (type == HK_SENDMSG) {
    auto expected = reinterpret_cast<PFNSENDMSGHOOK>(hook);
    // Removes the hook only if it is still the installed one. After another hook has replaced it,
    // the call leaves the newcomer in place and returns FALSE.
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
  // The flag is only ever set here, so a later call that gets false from initialize does not take
  // ownership away from the thread.
  if (Toolkit != nullptr && Toolkit->initialize()) OwnsToolkit = true;
  return NextAnchor.fetch_add(1);
}

BOOL WinTerminate(HAB) {
  if (OwnsToolkit && Toolkit != nullptr) Toolkit->terminate();
  // Cleared so that a second WinTerminate on this thread does not shut the toolkit down again.
  OwnsToolkit = false;
  return TRUE;
}

// Calls the window procedure directly on the calling thread, without a queue. A null result can
// mean either the procedure's own answer or that there was no window or procedure to call.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || w->proc == nullptr) return nullptr;
  if (PFNSENDMSGHOOK hook = SendHook.load()) {
    // The hook sees a local record of the message. The procedure is called with the original
    // arguments, so changes the hook makes to the record do not reach it.
    SMHSTRUCT message{mp2, mp1, msg, hwnd};
    hook(0, &message, FALSE);
  }
  return w->proc(hwnd, msg, mp1, mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
  switch (msg) {
    case WM_CLOSE:
      // Posted rather than sent, so WM_CLOSE returns before the quit message is handled. The
      // window itself is not destroyed here.
      WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    default:
      return nullptr;
  }
}

// The rectangle is relative to the window itself: the lower-left corner is always 0,0, so xRight
// and yTop are its width and height.
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = RECTL{0, 0, w->cx.load(), w->cy.load()};
  return TRUE;
}

HWND WinQueryWindow(HWND hwnd, LONG relation) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP) return nullptr;
  switch (relation) {
    case QW_OWNER:
      return w->owner;
    case QW_PARENT:
      return w->parent;
    default:
      return nullptr;
  }
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP) return FALSE;
  w->text = text != nullptr ? text : "";
  // Told after the new text is stored, so a toolkit that queries the window from this call reads
  // the new text.
  if (Toolkit != nullptr && Toolkit->textChanged != nullptr) Toolkit->textChanged(hwnd);
  return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG length, PSZ text) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || text == nullptr || length <= 0) return 0;
  // The guard above ensures length is at least 1, so length - 1 cannot turn into a huge unsigned
  // number. A buffer of 10 takes at most 9 characters.
  const std::size_t n = std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(length - 1));
  w->text.copy(text, n);
  // std::string::copy writes no terminator, so it is added here; the returned count leaves it out.
  text[n] = '\0';
  return static_cast<LONG>(n);
}

LONG WinQueryClassName(HWND hwnd, LONG length, PSZ name) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || name == nullptr || length <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(w->className.size(), static_cast<std::size_t>(length - 1));
  w->className.copy(name, n);
  name[n] = '\0';
  return static_cast<LONG>(n);
}

// Only QWS_ID is answered. The 0 given for a bad handle or another index cannot be told from a
// window whose id is 0.
USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || index != QWS_ID) return 0;
  return static_cast<USHORT>(w->id);
}
