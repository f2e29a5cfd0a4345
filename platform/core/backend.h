// The backend interface: what needs a toolkit or a display, behind the
// layer's core. Exactly one backend is linked into a program:
//   platform_qt        Qt 6 Widgets, for the real window (qt_*.cpp);
//   platform_headless  no display and no toolkit, for tessary-plot and the
//                      tests that need no real window (headless_backend.cpp).
// The core (window records and procedures, queues, presentation spaces, the
// rasteriser, the glyph atlas, atoms, threads, memory) calls these functions;
// the program never does. Every function runs on the GUI thread unless it
// says otherwise.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

class DialogHost;
struct DlgTemplate;
struct FILEDLG;
struct MenuTemplate;
struct AccelTable;
struct IconTemplate;
struct MenuItemTemplate;
struct PsImage;
struct SWP;

namespace backend {

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
// Called by the first WinInitialize of a thread that may own windows; true
// when the calling thread became the GUI thread.
bool Start();
// Called by the GUI thread's WinTerminate, after its windows are gone.
void Stop();
// Any thread: whether the calling thread is the GUI thread.
bool IsGuiThread();
// Device pixels per logical pixel of the screen the windows appear on.
double PixelRatio();
// The host that shows message boxes and file dialogs unless a test installed
// its own.
DialogHost* DefaultDialogHost();
// Closes every open modal box and file dialog as its Escape would.
void CloseModalDialogs();

// ---------------------------------------------------------------------------
// The GUI thread's queue
// ---------------------------------------------------------------------------
// Whether the GUI thread's queue lives in the toolkit's event loop and is
// served by the functions below; without one it is a sleeping queue like
// every other thread's.
bool OwnsMainQueue();
// Any thread. Posted messages keep their order; they are also dispatched
// while a modal box runs its own loop.
BOOL PostMain(const QMSG& msg);
// Waits for the next message; FALSE for WM_QUIT.
BOOL GetMain(QMSG* msg);
BOOL PeekMain(QMSG* msg, ULONG options);
// The queue is being destroyed: messages not yet delivered are dropped.
void DropMain();
// Any thread: runs `fn` on the GUI thread after what is already waiting;
// before Start, once Start has run.
void PostWork(std::function<void()> fn);
// Runs the GUI thread's events until `done` or `limitMs` have passed.
bool RunNestedLoop(const std::function<bool()>& done, int limitMs);

// ---------------------------------------------------------------------------
// Windows: the toolkit's side of records the core made
// ---------------------------------------------------------------------------
struct FrameParts {
  const MenuTemplate* menu;  // or null
  const AccelTable* accel;   // or null
  const IconTemplate* icon;  // or null
  bool shellPosition;        // the shell chooses size and place
  HWND statusBar;            // the status bar's record, or null
};
// The frame and its client; the client gets WM_SIZE when it is shown.
void CreateFrame(HWND frame, HWND client, const FrameParts& parts);
// Shows a frame or dialog (or lays it out unseen) and sends its client the
// first WM_SIZE if no resize has done so yet.
void ShowWindow(HWND hwnd, bool visible);
// A dialog's window and its controls, one record each (the controls are the
// dialog's children, in template order).
void CreateDialog(HWND dialog, const DlgTemplate& tpl);
// The dialog blocks input to every other window of the program while shown.
void SetDialogModal(HWND dialog);
// The window is destroyed: its toolkit objects go (a top-level window's take
// its children's along).
void DestroyWindow(HWND hwnd, bool topLevel);
void TextChanged(HWND hwnd);
void Invalidate(HWND hwnd);
// A rubber-band rectangle over a client's picture (device coordinates), or
// none for null.
void TrackRect(HWND client, const RECTL* rect);

// ---------------------------------------------------------------------------
// Geometry and focus
// ---------------------------------------------------------------------------
BOOL MapWindowPoints(HWND from, HWND to, POINTL* points, LONG count);
BOOL SetWindowPos(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL QueryWindowPos(HWND hwnd, SWP* pos);
BOOL SetFocus(HWND hwnd);
HWND QueryFocus();

// ---------------------------------------------------------------------------
// Dialog controls
// ---------------------------------------------------------------------------
// The core decodes the control messages of WinSendDlgItemMsg once, checks
// the item's class and sends the notifications (control_messages.cpp);
// these calls only read and change a control of that class. None of them
// notifies the dialog.
// A check box's mark.
bool QueryCheck(HWND box);
void SetCheck(HWND box, bool checked);
// A spin button's limits (lower <= upper; the value is held to them), its
// value (held to the limits), the text its field shows and the most
// characters the field takes (at least 1).
void SetSpinLimits(HWND spin, LONG lower, LONG upper);
void SetSpinValue(HWND spin, LONG value);
LONG QuerySpinValue(HWND spin);
std::string QuerySpinText(HWND spin);
void SetSpinTextLimit(HWND spin, int chars);
// A drop-down list's items and its selection (an index, or -1 for none).
// The core passes 0 <= index <= count to insert and index < count to select.
int QueryListCount(HWND list);
void InsertListItem(HWND list, int index, std::string_view text);
void SelectListItem(HWND list, int index);
int QueryListSelection(HWND list);
void DeleteListItems(HWND list);

BOOL MapDlgPoints(HWND dialog, POINTL* points, ULONG count, BOOL toWindow);
// The dialog's tab stops in the order Tab visits them.
void TabStops(HWND dialog, std::function<void(HWND)> visit);

// ---------------------------------------------------------------------------
// Menus, the clipboard and drops
// ---------------------------------------------------------------------------
// The check mark of the item `id` of a frame's menus.
void CheckMenuItem(HWND frame, USHORT id, bool checked);
void SetSubmenuItems(HWND frame, USHORT submenuId, const MenuItemTemplate* items, std::size_t count);
// Puts the picture on the clipboard; false when there is no clipboard.
bool SetClipboardImage(const PsImage& image);
// The clipboard's image; false when it holds none.
bool ClipboardImage(PsImage& image);
// Whether the window (a frame or dialog) takes drops; a drop on it goes to
// TsDropped (platform/drop.h).
void AcceptDrops(HWND window, bool accept);

// ---------------------------------------------------------------------------
// Kernel descriptors the GUI thread's event loop waits on
// ---------------------------------------------------------------------------
// Runs `ready` on the GUI thread whenever fd is readable, until
// UnwatchDescriptor; false when the backend has no event loop to wait in.
bool WatchDescriptor(int fd, std::function<void()> ready);
void UnwatchDescriptor(int fd);

}  // namespace backend
