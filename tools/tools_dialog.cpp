// The Tools dialog: its buttons run the numeric tools on the shared data,
// its boxes set the options and its spin buttons hold the filter bounds.
// Every message it handles ends with one redraw request.
#include "tools/tools_dialog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/dialog.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "resources/resources.h"
#include "tools/transforms.h"

namespace {

void PlaceOverOwner(HWND dialog) {
  HWND owner = WinQueryWindow(dialog, QW_OWNER);
  RECTL rect{};
  WinQueryWindowRect(owner, &rect);
  POINTL corner{rect.xLeft, rect.yBottom};
  WinMapWindowPoints(owner, HWND_DESKTOP, &corner, 1);
  WinSetWindowPos(dialog, nullptr, corner.x, corner.y, 0, 0, SWP_MOVE | SWP_SHOW);
  WinSetFocus(HWND_DESKTOP, owner);
}

// The option a check box sets, or null.
int* OptionOf(USHORT id) {
  switch (id) {
    case IDD_YLOG:
      return &YLog;
    case IDD_LINEAR:
      return &LinearSmoothing;
    case IDD_SCALEEACH:
      return &ScaleEachCol;
    case IDD_SINGLECOL:
      return &ReadSingleCol;
    default:
      return nullptr;
  }
}

// Text limit, limits (upper, lower 0) and value of one filter spin button;
// the field takes every value its limits allow (at least 8 characters).
void SetFilterSpin(HWND dialog, USHORT id, int upper, int value) {
  constexpr int lower = 0;
  const int digits =
      std::max({8, std::snprintf(nullptr, 0, "%d", upper), std::snprintf(nullptr, 0, "%d", lower)});
  const auto param = [](int v) { return MPFROMLONG(static_cast<ULONG>(v)); };
  WinSendDlgItemMsg(dialog, id, SPBM_SETTEXTLIMIT, param(digits), nullptr);
  WinSendDlgItemMsg(dialog, id, SPBM_SETLIMITS, param(upper), param(lower));
  WinSendDlgItemMsg(dialog, id, SPBM_SETCURRENTVALUE, param(value), nullptr);
}

// Esc (DID_CANCEL) stops a tool or a load that runs in the background,
// through the client window, which knows both.
void OnCommand(USHORT id) {
  if (id == DID_CANCEL)
    WinSendMsg(App.ClientWindow, UM_CANCELWORK, nullptr, nullptr);
  else
    RunToolCommand(id);
}

// The filter bound a spin button holds, or null.
int* BoundOf(USHORT id) {
  switch (id) {
    case IDD_LOWFREQ:
      return &LowFreq;
    case IDD_HIFREQ:
      return &HiFreq;
    case IDD_THRESHOLD:
      return &Threshold;
    default:
      return nullptr;
  }
}

void OnControl(HWND dialog, USHORT id, USHORT code) {
  if (code == BN_CLICKED) {
    if (int* option = OptionOf(id)) {
      const bool checked = LONGFROMMR(WinSendDlgItemMsg(dialog, id, BM_QUERYCHECK, nullptr, nullptr)) != 0;
      {
        std::lock_guard<std::mutex> guard(SharedDataLock);
        *option = checked ? 1 : 0;
      }
      WinSendMsg(App.ClientWindow, UM_PLOTCHANGED, MPFROMLONG(FALSE), nullptr);
    }
  } else if (code == SPBN_ENDSPIN) {
    if (int* bound = BoundOf(id)) {
      int value = 0;
      WinSendDlgItemMsg(dialog, id, SPBM_QUERYVALUE, MPFROMP(&value), nullptr);
      std::lock_guard<std::mutex> guard(SharedDataLock);
      *bound = value;
    }
  }
}

}  // namespace

MRESULT ToolsDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case UM_PLACE:
      PlaceOverOwner(hwnd);
      break;
    case WM_COMMAND:
      OnCommand(SHORT1FROMMP(mp1));
      break;
    case WM_CONTROL:
      OnControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      break;
    case WM_DESTROY:
      App.ToolsDialog = nullptr;
      return nullptr;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
  WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
  return nullptr;
}

// The dialog may answer with notifications of its own, so the values are
// read first and no lock is held while they are sent.
void ShowFilterBounds() {
  HWND dialog = App.ToolsDialog;
  if (dialog == nullptr) return;
  const int low = LowFreq, high = HiFreq, threshold = Threshold;
  SetFilterSpin(dialog, IDD_LOWFREQ, FilterBandLimit(), low);
  SetFilterSpin(dialog, IDD_HIFREQ, FilterBandLimit(), high);
  SetFilterSpin(dialog, IDD_THRESHOLD, FilterThresholdLimit(), threshold);
}

void OpenToolsDialog(HWND owner) {
  App.ToolsDialog = WinLoadDlg(HWND_DESKTOP, owner, ToolsDialogProc, 0, IDD_TOOLS, nullptr);
  WinPostMsg(App.ToolsDialog, UM_PLACE, nullptr, nullptr);
}
