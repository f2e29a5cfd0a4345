// The headless backend: the layer without a display or a toolkit, for
// tessary-plot and the tests that need no real window. Windows are their
// records alone; the GUI thread's queue is a sleeping queue like any other;
// dialog controls keep their state here (the core answers the program's
// control messages and notifies the dialog); there is no one to ask, so
// message boxes answer MBID_ERROR and file dialogs are cancelled unless a
// test installs its own host.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/dialog.h"
#include "platform/core/file_dialog.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace {

// The size a frame's client gets from the shell.
constexpr LONG kClientWidth = 800;
constexpr LONG kClientHeight = 600;
// Dialog units in pixels: those of a 10-point sans face at 96 dpi.
constexpr double kUnitX = 1.75;
constexpr double kUnitY = 2.0;

struct Control {
  DlgClass cls = DlgClass::StaticText;
  bool checked = false;
  LONG value = 0;
  LONG lower = 0;
  LONG upper = 0;
  int textLimit = 0;               // 0: no limit
  std::vector<std::string> items;  // a list's choices
  int selected = -1;               // a list's choice, or -1
};

struct Place {
  LONG x = 0, y = 0, cx = 0, cy = 0;
  bool visible = false;
};

struct State {
  std::mutex lock;  // guards guiThread
  std::thread::id guiThread;
  bool started = false;
  std::unordered_map<HWND, Control> controls;
  std::unordered_map<HWND, Place> places;
  std::unordered_map<HWND, HWND> clients;  // frame to client
  HWND focus = nullptr;
};

State Headless;

class NoOneToAsk : public DialogHost {
 public:
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG) override { return MBID_ERROR; }
  void FileDialog(HWND, FILEDLG* dlg) override { dlg->lReturn = DID_CANCEL; }
};

// The record of a control the dialog made, or null.
Control* ControlOf(HWND item) {
  const auto at = Headless.controls.find(item);
  return at != Headless.controls.end() ? &at->second : nullptr;
}

// The spin field's text: the value, cut to the text limit as the real
// field's entry cuts it.
std::string Shown(const Control& c) {
  std::string text = std::to_string(c.value);
  if (c.textLimit > 0 && text.size() > static_cast<std::size_t>(c.textLimit)) text.resize(c.textLimit);
  return text;
}

}  // namespace

namespace backend {

bool Start() {
  std::lock_guard<std::mutex> guard(Headless.lock);
  if (Headless.started) return false;
  Headless.started = true;
  Headless.guiThread = std::this_thread::get_id();
  return true;
}

void Stop() {
  Headless.controls.clear();
  Headless.places.clear();
  Headless.clients.clear();
  Headless.focus = nullptr;
  std::lock_guard<std::mutex> guard(Headless.lock);
  Headless.started = false;
  Headless.guiThread = {};
}

bool IsGuiThread() {
  std::lock_guard<std::mutex> guard(Headless.lock);
  return Headless.started && std::this_thread::get_id() == Headless.guiThread;
}

double PixelRatio() { return 1.0; }

DialogHost* DefaultDialogHost() {
  static NoOneToAsk host;
  return &host;
}

void CloseModalDialogs() {}

// ---------------------------------------------------------------------------
// The GUI thread's queue: a sleeping queue, so these are never called
// ---------------------------------------------------------------------------
bool OwnsMainQueue() { return false; }
BOOL PostMain(const QMSG&) { return FALSE; }
BOOL GetMain(QMSG*) { return FALSE; }
BOOL PeekMain(QMSG*, ULONG) { return FALSE; }
void DropMain() {}

// Without an event loop the work runs at once, on the calling thread.
void PostWork(std::function<void()> fn) { fn(); }

bool RunNestedLoop(const std::function<bool()>& done, int) {
  QMSG msg{};
  while (!done()) {
    if (!WinPeekMsg(0, &msg, nullptr, 0, 0, PM_REMOVE)) return done();
    WinDispatchMsg(0, &msg);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
void CreateFrame(HWND frame, HWND client, const FrameParts&) {
  Headless.places[frame] = Place{0, 0, kClientWidth, kClientHeight, false};
  Headless.places[client] = Place{0, 0, kClientWidth, kClientHeight, false};
  Headless.clients[frame] = client;
}

void ShowWindow(HWND hwnd, bool visible) {
  Headless.places[hwnd].visible = visible;
  // A frame's client is sized once, as the shell would size it.
  const auto at = Headless.clients.find(hwnd);
  WindowRec* client = at != Headless.clients.end() ? WindowRecOf(at->second) : nullptr;
  if (client == nullptr || client->cx.load() != 0) return;
  client->cx.store(kClientWidth);
  client->cy.store(kClientHeight);
  WinSendMsg(at->second, WM_SIZE, nullptr, MPFROM2SHORT(kClientWidth, kClientHeight));
}

void CreateDialog(HWND dialog, const DlgTemplate& tpl) {
  Headless.places[dialog] =
      Place{static_cast<LONG>(tpl.x * kUnitX), static_cast<LONG>(tpl.y * kUnitY),
            static_cast<LONG>(tpl.cx * kUnitX), static_cast<LONG>(tpl.cy * kUnitY), false};
  const std::vector<HWND>& items = WindowRecOf(dialog)->children;
  for (std::size_t i = 0; i < tpl.count && i < items.size(); ++i) {
    const DlgItemTemplate& item = tpl.items[i];
    Control c;
    c.cls = item.cls;
    Headless.controls[items[i]] = c;
    Headless.places[items[i]] = Place{static_cast<LONG>(item.x * kUnitX), static_cast<LONG>(item.y * kUnitY),
                                      static_cast<LONG>(item.cx * kUnitX),
                                      static_cast<LONG>(item.cy * kUnitY), (item.style & WS_VISIBLE) != 0};
  }
}

// Nothing is shown, so nothing else could take input meanwhile.
void SetDialogModal(HWND) {}

void DestroyWindow(HWND hwnd, bool) {
  Headless.controls.erase(hwnd);
  Headless.places.erase(hwnd);
  Headless.clients.erase(hwnd);
  if (Headless.focus == hwnd) Headless.focus = nullptr;
}

void TextChanged(HWND) {}

// Nothing to show: the rubber band lives in the program.
void TrackRect(HWND, const RECTL*) {}

// Nothing is on screen: the program's redraw requests draw the picture.
void Invalidate(HWND) {}

// ---------------------------------------------------------------------------
// Geometry and focus: the desktop is one plane, origin lower-left
// ---------------------------------------------------------------------------
BOOL MapWindowPoints(HWND from, HWND to, POINTL* points, LONG count) {
  auto origin = [](HWND w) {
    POINTL o{0, 0};
    for (; w != nullptr && w != HWND_DESKTOP; w = WinQueryWindow(w, QW_PARENT)) {
      const auto at = Headless.places.find(w);
      if (at != Headless.places.end()) o.x += at->second.x, o.y += at->second.y;
    }
    return o;
  };
  const POINTL a = origin(from), b = origin(to);
  for (LONG i = 0; i < count; ++i) points[i] = POINTL{points[i].x + a.x - b.x, points[i].y + a.y - b.y};
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
  Place& p = Headless.places[hwnd];
  if ((flags & SWP_MOVE) != 0) p.x = x, p.y = y;
  if ((flags & SWP_SIZE) != 0) p.cx = std::max<LONG>(cx, 1), p.cy = std::max<LONG>(cy, 1);
  if ((flags & SWP_SHOW) != 0) p.visible = true;
  return TRUE;
}

BOOL QueryWindowPos(HWND hwnd, SWP* pos) {
  const Place& p = Headless.places[hwnd];
  *pos = SWP{};
  pos->x = p.x;
  pos->y = p.y;
  pos->cx = p.cx;
  pos->cy = p.cy;
  pos->hwnd = hwnd;
  return TRUE;
}

BOOL SetFocus(HWND hwnd) {
  Headless.focus = hwnd;
  return TRUE;
}

HWND QueryFocus() { return WinIsWindow(0, Headless.focus) ? Headless.focus : nullptr; }

// ---------------------------------------------------------------------------
// Dialog controls
// ---------------------------------------------------------------------------
bool QueryCheck(HWND box) {
  const Control* c = ControlOf(box);
  return c != nullptr && c->checked;
}

void SetCheck(HWND box, bool checked) {
  if (Control* c = ControlOf(box)) c->checked = checked;
}

void SetSpinLimits(HWND spin, LONG lower, LONG upper) {
  if (Control* c = ControlOf(spin)) {
    c->lower = lower;
    c->upper = upper;
    c->value = std::clamp(c->value, lower, upper);
  }
}

void SetSpinValue(HWND spin, LONG value) {
  if (Control* c = ControlOf(spin)) c->value = std::clamp(value, c->lower, c->upper);
}

LONG QuerySpinValue(HWND spin) {
  const Control* c = ControlOf(spin);
  return c != nullptr ? c->value : 0;
}

std::string QuerySpinText(HWND spin) {
  const Control* c = ControlOf(spin);
  return c != nullptr ? Shown(*c) : std::string();
}

void SetSpinTextLimit(HWND spin, int chars) {
  if (Control* c = ControlOf(spin)) c->textLimit = chars;
}

int QueryListCount(HWND list) {
  const Control* c = ControlOf(list);
  return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

// The selection stays on its item, and a drop-down list always shows a
// choice once it has one, as the real list does.
void InsertListItem(HWND list, int index, std::string_view text) {
  Control* c = ControlOf(list);
  if (c == nullptr) return;
  c->items.insert(c->items.begin() + index, std::string(text));
  if (c->selected < 0 || index <= c->selected) ++c->selected;
}

void SelectListItem(HWND list, int index) {
  if (Control* c = ControlOf(list)) c->selected = index;
}

int QueryListSelection(HWND list) {
  const Control* c = ControlOf(list);
  return c != nullptr ? c->selected : -1;
}

void DeleteListItems(HWND list) {
  if (Control* c = ControlOf(list)) {
    c->items.clear();
    c->selected = -1;
  }
}

BOOL MapDlgPoints(HWND, POINTL* points, ULONG count, BOOL toWindow) {
  for (ULONG i = 0; i < count; ++i) {
    const double sx = toWindow ? kUnitX : 1.0 / kUnitX, sy = toWindow ? kUnitY : 1.0 / kUnitY;
    points[i] = POINTL{static_cast<LONG>(std::lround(points[i].x * sx)),
                       static_cast<LONG>(std::lround(points[i].y * sy))};
  }
  return TRUE;
}

// Every push button, check box, spin button, multi-line text and list in
// template order.
void TabStops(HWND dialog, std::function<void(HWND)> visit) {
  for (HWND item : WindowRecOf(dialog)->children) {
    const auto at = Headless.controls.find(item);
    if (at == Headless.controls.end()) continue;
    const DlgClass cls = at->second.cls;
    if (cls != DlgClass::StaticText && cls != DlgClass::GroupBox) visit(item);
  }
}

// ---------------------------------------------------------------------------
// Menus, the clipboard, drops and descriptors: nothing is shown, no one
// drops, and without an event loop nothing waits on a descriptor
// ---------------------------------------------------------------------------
void CheckMenuItem(HWND, USHORT, bool) {}
void SetSubmenuItems(HWND, USHORT, const MenuItemTemplate*, std::size_t) {}
bool SetClipboardImage(const PsImage&) { return false; }
bool ClipboardImage(PsImage&) { return false; }
void AcceptDrops(HWND, bool) {}
bool WatchDescriptor(int, std::function<void()>) { return false; }
void UnwatchDescriptor(int) {}

}  // namespace backend
