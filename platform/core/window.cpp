// Windows in the layer's core, whatever the backend: anchor blocks, window
// classes, standard frame windows, destruction, message sending, the
// default window procedure, window text and the queries any thread may
// make. What needs the toolkit goes through platform/backend.h.
//
// Index: hooks | start and end | classes and frames | destruction |
// messages | text and queries | painting, geometry and focus | main thread
#include "platform/core/window.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/hooks.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/queue_rec.h"
#include "platform/core/resources.h"
#include "platform/core/window_rec.h"
#include "platform/graphics/default_font.h"

namespace {

// Keeps the window records and carries each from creation to release, turning calls on handles
// into record look-ups and backend calls. WinCreateStdWindow needs a class registered beforehand;
// it builds the frame and client records, has the backend make the toolkit side and then sends
// WM_CREATE. WinDestroyWindow takes a window down together with its children and owned windows. A
// destroyed window leaves Alive and the handle table, but its record waits in Graveyard until
// WinTerminate.
std::atomic<HAB> NextAnchor{1};
// Set only on the thread whose backend::Start call returned true, so WinTerminate on another
// thread returns without tearing anything down.
thread_local bool OwnsToolkit = false;

struct WindowClass {
  std::string name;
  PFNWP proc;
  ULONG style;
};
std::vector<WindowClass> Classes;   // GUI thread only
std::vector<HWND> Alive;            // windows not yet destroyed, oldest first
// Another thread may still hold a record pointer it looked up before the handle was retired, for
// example to read `destroying` while presenting. Freeing the record at once would leave that
// pointer dangling.
std::vector<WindowRec*> Graveyard;  // destroyed records, freed at WinTerminate

const WindowClass* FindClass(PCSZ name) {
  for (const auto& c : Classes)
    if (name != nullptr && c.name == name) return &c;
  return nullptr;
}

// Ownership plays no part here: an owned window whose parent is null or the desktop is still
// top-level.
bool IsTopLevel(const WindowRec& w) { return w.parent == nullptr || w.parent == HWND_DESKTOP; }

// The frame hands Close to its client, which ends the program through the
// default answer to WM_CLOSE unless it handles it.
MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_SYSCOMMAND && SHORT1FROMMP(mp1) == SC_CLOSE) {
    const WindowRec* frame = WindowRecOf(hwnd);
    // Relies on the client being created before any other child of the frame. A frame without
    // children gets the WM_CLOSE itself.
    HWND client = frame == nullptr || frame->children.empty() ? hwnd : frame->children.front();
    WinPostMsg(client, WM_CLOSE, nullptr, nullptr);
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
HAB WinInitialize(ULONG) {
  if (backend::Start()) {
    OwnsToolkit = true;
    PsStartDefaultFont(backend::PixelRatio());
    // A host that a test installed before the start stays.
    if (CurrentDialogHost() == nullptr) SetDialogHost(backend::DefaultDialogHost());
  }
  // fetch_add gives the value before the increment, so the first anchor is 1 and the next 2, and
  // threads starting together get different ones.
  return NextAnchor.fetch_add(1);
}

BOOL WinTerminate(HAB) {
  if (!OwnsToolkit) return TRUE;
  OwnsToolkit = false;
  // Windows go while the backend still runs, because destroying them sends WM_DESTROY and calls
  // backend::DestroyWindow. The records are freed after Stop, so anything that looks at them
  // during the stop still finds valid memory.
  DestroyAllWindows();
  if (CurrentDialogHost() == backend::DefaultDialogHost()) SetDialogHost(nullptr);
  backend::Stop();
  for (WindowRec* w : Graveyard) delete w;
  Graveyard.clear();
  PsSetDefaultFont(nullptr);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Classes and frames
// ---------------------------------------------------------------------------
BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG classStyle, ULONG) {
  if (className == nullptr || proc == nullptr) return FALSE;
  for (auto& c : Classes) {
    // Registering a name again affects later windows only: existing ones keep the procedure and
    // style already copied into their records.
    if (c.name == className) {
      c.proc = proc;
      c.style = classStyle;
      return TRUE;
    }
  }
  Classes.push_back(WindowClass{className, proc, classStyle});
  return TRUE;
}

HWND CreateWindowRec(PFNWP proc, HWND parent, HWND owner, ULONG id, ULONG style) {
  auto* w = new WindowRec;
  w->proc = proc;
  w->parent = parent;
  w->owner = owner;
  w->id = id;
  w->style = style;
  w->queue = CurrentThreadQueue();
  // Registration comes first because the parent's list and Alive hold handles, not records. When
  // it fails nothing refers to the record yet, so a plain delete is enough.
  HWND hwnd = RegisterWindowRec(w);
  if (hwnd == nullptr) {
    delete w;
    return nullptr;
  }
  // Children are appended in creation order, on which FrameProc depends. The desktop keeps no list
  // of its windows; those are reached through Alive.
  if (WindowRec* p = parent != HWND_DESKTOP ? WindowRecOf(parent) : nullptr) p->children.push_back(hwnd);
  Alive.push_back(hwnd);
  return hwnd;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ className, PCSZ title,
                        ULONG clientStyle, HMODULE module, ULONG resourceId, HWND* client) {
  const WindowClass* cls = FindClass(className);
  if (!backend::IsGuiThread() || cls == nullptr) return nullptr;
  const ULONG flags = createFlags != nullptr ? *createFlags : FCF_STANDARD;

  HWND frame = CreateWindowRec(FrameProc, parent, nullptr, 0, frameStyle);
  HWND cw = frame != nullptr ? CreateWindowRec(cls->proc, frame, frame, 0x8008, clientStyle) : nullptr;
  // Covers both failures: without a frame, WinDestroyWindow gets a null handle and does nothing;
  // with a frame but no client, it takes the frame down again.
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
  // Stored before WM_CREATE is sent, so the client's procedure can already use the caller's
  // variable.
  if (client != nullptr) *client = cw;

  backend::FrameParts parts{};
  if ((flags & FCF_MENU) != 0) parts.menu = FindMenu(module, resourceId);
  if ((flags & FCF_ACCELTABLE) != 0) parts.accel = FindAccelTable(module, resourceId);
  if ((flags & FCF_ICON) != 0) parts.icon = FindIcon(module, resourceId);
  parts.shellPosition = (flags & FCF_SHELLPOSITION) != 0;
  // After the client, which stays the frame's first child.
  if ((flags & FCF_STATUSBAR) != 0) {
    // The status bar has no procedure, so WinSendMsg to it returns null without calling the hook.
    parts.statusBar = CreateWindowRec(nullptr, frame, frame, FID_STATUSBAR, WS_VISIBLE);
    if (WindowRec* status = WindowRecOf(parts.statusBar)) status->className = "#statusbar";
  }
  backend::CreateFrame(frame, cw, parts);

  // The backend has built the frame by now, and the client finishes its WM_CREATE work before
  // ShowWindow is called.
  WinSendMsg(cw, WM_CREATE, nullptr, nullptr);
  backend::ShowWindow(frame, (frameStyle & WS_VISIBLE) != 0);
  return frame;
}

// ---------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------
BOOL WinDestroyWindow(HWND hwnd) {
  WindowRec* rec = hwnd != HWND_DESKTOP ? WindowRecOf(hwnd) : nullptr;
  if (rec == nullptr || rec->destroying) return FALSE;
  // Set before WM_DESTROY goes out, so a handler that destroys the same window again gets FALSE
  // and the message is not sent twice.
  rec->destroying = true;
  WinSendMsg(hwnd, WM_DESTROY, nullptr, nullptr);
  // Children, then the windows this one owns.
  for (HWND child : std::vector<HWND>(rec->children)) WinDestroyWindow(child);
  // Collected before destroying, since each destruction erases from Alive and would invalidate the
  // loop; the children are copied for the same reason. A collected window that went down with an
  // earlier one has a retired handle and is refused.
  std::vector<HWND> owned;
  for (HWND w : Alive) {
    const WindowRec* other = WindowRecOf(w);
    if (other->owner == hwnd && !other->destroying) owned.push_back(w);
  }
  for (HWND w : owned) WinDestroyWindow(w);

  // Code that walks a children list, such as WinWindowFromID, uses each record without a null
  // check, so a destroyed window must leave the list.
  if (WindowRec* parent = rec->parent != HWND_DESKTOP ? WindowRecOf(rec->parent) : nullptr) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  // The handle still resolves during the backend call. It leaves Alive before it is retired,
  // because loops over Alive expect each entry to have a record.
  backend::DestroyWindow(hwnd, IsTopLevel(*rec));
  Alive.erase(std::remove(Alive.begin(), Alive.end(), hwnd), Alive.end());
  RetireWindowRec(hwnd);
  rec->children.clear();
  Graveyard.push_back(rec);
  return TRUE;
}

void DestroyAllWindows() {
  // Top-level windows first, unowned ones before owned ones; each takes its
  // children and owned windows along.
  while (!Alive.empty()) {
    HWND top = nullptr;
    // An unowned top-level window replaces an earlier choice, an owned one is taken only when
    // nothing is chosen yet. With F, D owned by F, and G in Alive, the first round picks G and the
    // second picks F, which takes D along.
    for (HWND w : Alive) {
      const WindowRec* rec = WindowRecOf(w);
      if (IsTopLevel(*rec) && (top == nullptr || rec->owner == nullptr)) top = w;
    }
    if (top == nullptr) top = Alive.front();
    // A refused window is dropped from the list, since otherwise the loop would pick it forever.
    if (!WinDestroyWindow(top)) Alive.erase(std::remove(Alive.begin(), Alive.end(), top), Alive.end());
  }
}

BOOL WinIsWindow(HAB, HWND hwnd) {
  // The desktop has a record too, so it has to be excluded by name.
  return hwnd != HWND_DESKTOP && WindowRecOf(hwnd) != nullptr ? TRUE : FALSE;
}

HWND WinWindowFromID(HWND parent, ULONG id) {
  const WindowRec* p = parent != HWND_DESKTOP ? WindowRecOf(parent) : nullptr;
  if (p == nullptr) return nullptr;
  // Looks at direct children only; the first one created wins when ids repeat.
  for (HWND child : p->children)
    if (WindowRecOf(child)->id == id) return child;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || w->proc == nullptr) return nullptr;
  // The hook runs before the procedure and sees a local copy of the message, so changes it makes
  // to that copy do not reach the procedure. The whole call runs on the calling thread, without a
  // queue.
  if (PFNSENDMSGHOOK hook = CurrentSendHook()) {
    SMHSTRUCT message{mp2, mp1, msg, hwnd};
    hook(0, &message, FALSE);
  }
  return w->proc(hwnd, msg, mp1, mp2);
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

// ---------------------------------------------------------------------------
// Text and queries
// ---------------------------------------------------------------------------
namespace {

// Copies at most length - 1 characters and the terminator.
LONG CopyOut(const std::string& from, LONG length, PSZ to) {
  if (to == nullptr || length <= 0) return 0;
  // With length 8 and a text of 8 characters, 7 are copied and to[7] takes the terminator, which
  // std::string::copy does not write.
  const std::size_t n = std::min<std::size_t>(from.size(), static_cast<std::size_t>(length - 1));
  from.copy(to, n);
  to[n] = '\0';
  return static_cast<LONG>(n);
}

// Filters out the desktop, which WindowRecOf would resolve, so that callers cannot change its
// text, style or position.
WindowRec* WindowOf(HWND hwnd) { return hwnd != HWND_DESKTOP ? WindowRecOf(hwnd) : nullptr; }

}  // namespace

BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect) {
  // Uses WindowRecOf directly, so the desktop's rectangle can be queried as well.
  WindowRec* w = WindowRecOf(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = RECTL{0, 0, w->cx.load(), w->cy.load()};
  return TRUE;
}

HWND WinQueryWindow(HWND hwnd, LONG relation) {
  const WindowRec* w = WindowOf(hwnd);
  if (w == nullptr) return nullptr;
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
  WindowRec* w = WindowOf(hwnd);
  if (w == nullptr) return FALSE;
  w->text = text != nullptr ? text : "";
  // The record holds the text that WinQueryWindowText returns; the backend hears of a change only
  // on the GUI thread.
  if (backend::IsGuiThread()) backend::TextChanged(hwnd);
  return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG length, PSZ text) {
  const WindowRec* w = WindowOf(hwnd);
  return w != nullptr ? CopyOut(w->text, length, text) : 0;
}

LONG WinQueryClassName(HWND hwnd, LONG length, PSZ name) {
  const WindowRec* w = WindowOf(hwnd);
  return w != nullptr ? CopyOut(w->className, length, name) : 0;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  const WindowRec* w = WindowOf(hwnd);
  // An id of 0 cannot be told apart from a failed query.
  if (w == nullptr || index != QWS_ID) return 0;
  return static_cast<USHORT>(w->id);
}

// ---------------------------------------------------------------------------
// Painting, geometry and focus
// ---------------------------------------------------------------------------
BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL) {
  if (WindowOf(hwnd) == nullptr) return FALSE;
  // The rectangle is not passed on, so the whole window is invalidated.
  backend::Invalidate(hwnd);
  return TRUE;
}

BOOL WinInvalidateRegion(HWND hwnd, PVOID, BOOL includeChildren) {
  return WinInvalidateRect(hwnd, nullptr, includeChildren);
}

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* update) {
  // Reports the full window as the update area, matching WinInvalidateRect, which keeps no partial
  // area.
  if (update != nullptr) WinQueryWindowRect(hwnd, update);
  return hps != nullptr ? hps : WinGetPS(hwnd);
}

BOOL WinEndPaint(HPS hps) { return WinReleasePS(hps); }

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count) {
  // A null array is refused even when count is 0.
  if (points == nullptr || count < 0) return FALSE;
  return backend::MapWindowPoints(from, to, points, count);
}

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
  if (WindowOf(hwnd) == nullptr) return FALSE;
  // The window to be placed behind is ignored; only position, size and flags reach the backend.
  return backend::SetWindowPos(hwnd, x, y, cx, cy, flags);
}

BOOL WinSetFocus(HWND, HWND hwnd) {
  if (WindowOf(hwnd) == nullptr) return FALSE;
  return backend::SetFocus(hwnd);
}

HWND WinQueryFocus(HWND) { return backend::QueryFocus(); }

BOOL WinShowWindow(HWND hwnd, BOOL show) {
  WindowRec* w = WindowOf(hwnd);
  if (w == nullptr) return FALSE;
  // The style bit is kept in step with what the backend is asked to show.
  w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
  backend::ShowWindow(hwnd, show != FALSE);
  return TRUE;
}

BOOL WinShowTrackRect(HWND hwnd, const RECTL* rect) {
  if (WindowOf(hwnd) == nullptr) return FALSE;
  // A null rectangle is passed on unchecked because it is the request to hide.
  backend::TrackRect(hwnd, rect);
  return TRUE;
}
