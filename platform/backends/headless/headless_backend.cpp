// The headless backend: the layer without a display or a toolkit, for
// tessary-plot and the tests that need no real window. Windows are their
// records alone; the GUI thread's queue is a sleeping queue like any other;
// dialog controls keep their state here and notify their dialog as the real
// controls do; there is no one to ask, so message boxes answer MBID_ERROR
// and file dialogs are cancelled unless a test installs its own host.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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
  int value = 0;
  int lower = 0;
  int upper = 0;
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

void Notify(HWND dialog, USHORT id, USHORT code) {
  WinPostMsg(dialog, WM_CONTROL, MPFROM2SHORT(id, code), nullptr);
}

USHORT IdOf(HWND item) { return WinQueryWindowUShort(item, QWS_ID); }

// The spin field's text: the value, cut to the text limit as the real
// field's entry cuts it.
std::string Shown(const Control& c) {
  std::string text = std::to_string(c.value);
  if (c.textLimit > 0 && text.size() > static_cast<std::size_t>(c.textLimit)) text.resize(c.textLimit);
  return text;
}

void Spin(HWND dialog, HWND item, Control& c, int steps) {
  const USHORT id = IdOf(item);
  Notify(dialog, id, steps > 0 ? SPBN_UPARROW : SPBN_DOWNARROW);
  const long long wanted = static_cast<long long>(c.value) + steps;
  const int value = static_cast<int>(std::clamp<long long>(wanted, c.lower, c.upper));
  if (value != c.value) {
    c.value = value;
    Notify(dialog, id, SPBN_CHANGE);
  }
  Notify(dialog, id, SPBN_ENDSPIN);
}

void Click(HWND dialog, HWND item, Control& c) {
  const USHORT id = IdOf(item);
  if (c.cls == DlgClass::PushButton) {
    WinPostMsg(dialog, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  } else if (c.cls == DlgClass::CheckBox) {
    c.checked = !c.checked;
    Notify(dialog, id, BN_CLICKED);
  }
}

// A drop-down list's messages; a change of the selection notifies, as the
// user's choice does.
MRESULT ListMessage(HWND dialog, HWND item, Control& c, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const int count = static_cast<int>(c.items.size());
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return MRFROMLONG(count);
    case LM_INSERTITEM: {
      const auto at = static_cast<SHORT>(SHORT1FROMMP(mp1));
      const int index = at < 0 || at > count ? count : at;
      const auto* text = static_cast<PCSZ>(PVOIDFROMMP(mp2));
      c.items.insert(c.items.begin() + index, text != nullptr ? text : "");
      if (c.selected < 0) c.selected = 0;  // a drop-down list always shows a choice
      return MRFROMLONG(index);
    }
    case LM_SELECTITEM: {
      const auto at = static_cast<SHORT>(SHORT1FROMMP(mp1));
      if (at < 0 || at >= count) return MRFROMLONG(FALSE);
      if (c.selected != at) Notify(dialog, IdOf(item), CBN_LBSELECT);
      c.selected = at;
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION:
      return MRFROMLONG(c.selected < 0 ? LIT_NONE : c.selected);
    case LM_DELETEALL:
      c.items.clear();
      c.selected = -1;
      return nullptr;
    default:
      return nullptr;
  }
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
MRESULT ControlMessage(HWND dialog, HWND item, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const auto at = Headless.controls.find(item);
  if (at == Headless.controls.end()) return nullptr;
  Control& c = at->second;
  const bool spin = c.cls == DlgClass::SpinButton;
  switch (msg) {
    case BM_QUERYCHECK:
      return MRFROMLONG(c.checked ? 1 : 0);
    case BM_SETCHECK:
      c.checked = LONGFROMMP(mp1) != 0;
      return nullptr;
    case BM_CLICK:
      Click(dialog, item, c);
      return nullptr;
    case SPBM_QUERYVALUE:
      if (!spin) return MRFROMLONG(FALSE);
      if (const USHORT size = SHORT1FROMMP(mp2); size > 0) {
        if (auto* text = static_cast<char*>(PVOIDFROMMP(mp1))) {
          const std::string shown = Shown(c);
          const std::size_t n = std::min<std::size_t>(shown.size(), size - 1u);
          std::memcpy(text, shown.data(), n);
          text[n] = '\0';
        }
      } else if (auto* out = static_cast<int*>(PVOIDFROMMP(mp1))) {
        *out = c.value;
      }
      return MRFROMLONG(TRUE);
    case SPBM_SETLIMITS: {
      if (!spin) return nullptr;
      const auto upper = static_cast<LONG>(LONGFROMMP(mp1));
      const auto lower = static_cast<LONG>(LONGFROMMP(mp2));
      c.lower = std::min(lower, upper);
      c.upper = std::max(lower, upper);
      c.value = std::clamp(c.value, c.lower, c.upper);
      return MRFROMLONG(TRUE);
    }
    case SPBM_SETTEXTLIMIT:
      if (!spin) return nullptr;
      c.textLimit = std::max<int>(1, SHORT1FROMMP(mp1));
      return MRFROMLONG(TRUE);
    case SPBM_SETCURRENTVALUE:
      if (!spin) return nullptr;
      c.value = std::clamp(static_cast<int>(static_cast<LONG>(LONGFROMMP(mp1))), c.lower, c.upper);
      return MRFROMLONG(TRUE);
    case SPBM_SPINUP:
    case SPBM_SPINDOWN: {
      if (!spin) return nullptr;
      const int steps = std::max<int>(1, static_cast<int>(LONGFROMMP(mp1)));
      Spin(dialog, item, c, msg == SPBM_SPINUP ? steps : -steps);
      return MRFROMLONG(TRUE);
    }
    default:
      return c.cls == DlgClass::ComboBox ? ListMessage(dialog, item, c, msg, mp1, mp2) : nullptr;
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
