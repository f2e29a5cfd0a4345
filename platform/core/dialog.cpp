// Dialogs in the layer's core: records for a dialog built from a template
// and for its controls, the default dialog procedure, the control messages
// (decoded in control_messages.cpp) and the tab order, which the backend
// answers.
#include "platform/core/dialog.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/control_messages.h"
#include "platform/core/main_loop.h"
#include "platform/core/message_box.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace {

// Any window with a record passes, a control as well as a dialog; only the desktop is shut out.
// WinQueryWindowPos relies on this to answer for controls.
WindowRec* DialogOf(HWND hwnd) { return hwnd != HWND_DESKTOP ? WindowRecOf(hwnd) : nullptr; }

// The dialogs in WinProcessDlg and the result each was dismissed with, once
// it was (GUI thread only).
struct ModalDialog {
  bool dismissed = false;
  ULONG result = DID_CANCEL;
};
// An entry exists only while WinProcessDlg runs for that window, so finding one is how
// WinDismissDlg tells a modal dialog from a modeless one.
std::unordered_map<HWND, ModalDialog> ModalDialogs;

}  // namespace

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dlgProc, HMODULE module, ULONG dlgId, PVOID createParams) {
  const DlgTemplate* tpl = FindDialog(module, dlgId);
  if (tpl == nullptr || dlgProc == nullptr || !backend::IsGuiThread()) return nullptr;
  HWND dialog =
      CreateWindowRec(dlgProc, parent == nullptr ? HWND_DESKTOP : parent, owner, tpl->id, tpl->style);
  WindowRec* rec = DialogOf(dialog);
  if (rec == nullptr) return nullptr;
  rec->className = "#1";
  rec->text = tpl->title != nullptr ? tpl->title : "";
  for (std::size_t i = 0; i < tpl->count; ++i) {
    const DlgItemTemplate& item = tpl->items[i];
    // A control gets no window procedure and has the dialog as both parent and owner. One whose
    // record can't be made is skipped, and the dialog still loads.
    WindowRec* control = DialogOf(CreateWindowRec(nullptr, dialog, dialog, item.id, item.style));
    if (control == nullptr) continue;
    control->text = item.text != nullptr ? item.text : "";
    // AnswerControlMessage picks the message rules by this class; without it the control would
    // answer every message with 0.
    control->controlClass = item.cls;
  }
  backend::CreateDialog(dialog, *tpl);
  // Sent once the backend has built the dialog and before it is shown, so the procedure can fill
  // the controls unseen; createParams arrives as mp2.
  WinSendMsg(dialog, WM_INITDLG, nullptr, createParams);
  if ((tpl->style & WS_VISIBLE) != 0) backend::ShowWindow(dialog, true);
  return dialog;
}

MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    const USHORT id = SHORT1FROMMP(mp1);
    if (id == DID_OK || id == DID_CANCEL) WinDismissDlg(hwnd, id);
    // Other commands stop here too and don't reach WinDefWindowProc.
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

BOOL WinDismissDlg(HWND hwnd, ULONG result) {
  if (DialogOf(hwnd) == nullptr) return FALSE;
  backend::ShowWindow(hwnd, false);
  // Only records the result; the loop in WinProcessDlg ends when it next tests for it. A modeless
  // dialog has no entry and is just hidden.
  if (const auto modal = ModalDialogs.find(hwnd); modal != ModalDialogs.end()) modal->second = {true, result};
  return TRUE;
}

ULONG WinProcessDlg(HWND hwnd) {
  // A nested call for the same dialog is refused, since its erase would take away the entry the
  // outer call still reads.
  if (DialogOf(hwnd) == nullptr || !backend::IsGuiThread() || ModalDialogs.count(hwnd) != 0) return DID_ERROR;
  ModalDialogs[hwnd] = ModalDialog{};
  const ModalScope scope;
  backend::SetDialogModal(hwnd);
  backend::ShowWindow(hwnd, true);
  // Destroying the dialog ends the loop as well; without a dismissal before that, the result is
  // DID_CANCEL.
  auto done = [hwnd] { return ModalDialogs[hwnd].dismissed || DialogOf(hwnd) == nullptr; };
  // The loop sleeps until an event comes; a backend without an event loop
  // returns once no message is left, and then no one can answer.
  while (!done())
    if (!RunNestedLoop(done, INT_MAX) && !backend::OwnsMainQueue()) break;
  // Copied because the erase destroys the entry.
  const ModalDialog modal = ModalDialogs[hwnd];
  ModalDialogs.erase(hwnd);
  // WinDismissDlg has already hidden a dismissed dialog; this hides one the loop gave up on.
  if (!modal.dismissed && DialogOf(hwnd) != nullptr) backend::ShowWindow(hwnd, false);
  return modal.dismissed ? modal.result : DID_CANCEL;
}

MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND item = WinWindowFromID(dialog, id);
  if (item == nullptr) return nullptr;
  return AnswerControlMessage(dialog, item, msg, mp1, mp2);
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* pos) {
  if (DialogOf(hwnd) == nullptr || pos == nullptr) return FALSE;
  return backend::QueryWindowPos(hwnd, pos);
}

BOOL WinMapDlgPoints(HWND dialog, POINTL* points, ULONG count, BOOL toWindow) {
  if (DialogOf(dialog) == nullptr || points == nullptr) return FALSE;
  return backend::MapDlgPoints(dialog, points, count, toWindow);
}

// Steps wrap around: with stops A, B, C, next after C gives A and previous before A gives C. An
// item that is no tab stop gives the first stop, whatever the code.
HWND WinEnumDlgItem(HWND dialog, HWND item, ULONG code) {
  if (DialogOf(dialog) == nullptr) return nullptr;
  std::vector<HWND> stops;
  backend::TabStops(dialog, [&stops](HWND stop) { stops.push_back(stop); });
  if (stops.empty()) return nullptr;
  if (code == EDI_FIRSTTABITEM) return stops.front();
  auto at = std::find(stops.begin(), stops.end(), item);
  if (at == stops.end()) return stops.front();
  if (code == EDI_NEXTTABITEM) return ++at == stops.end() ? stops.front() : *at;
  if (code == EDI_PREVTABITEM) return at == stops.begin() ? stops.back() : *(at - 1);
  return nullptr;
}
