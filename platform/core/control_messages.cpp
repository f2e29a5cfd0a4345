// Control messages, by the class of the control they go to:
//   buttons      BM_CLICK, BM_QUERYCHECK, BM_SETCHECK
//   spin buttons SPBM_QUERYVALUE, SPBM_SETLIMITS, SPBM_SETTEXTLIMIT,
//                SPBM_SETCURRENTVALUE, SPBM_SPINUP, SPBM_SPINDOWN
//   lists        LM_QUERYITEMCOUNT, LM_INSERTITEM, LM_SELECTITEM,
//                LM_QUERYSELECTION, LM_DELETEALL
// The program's own messages notify only where a user's action would:
// a click, a spin, and a list selection that changes.
#include "platform/core/control_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/dialog.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace {

USHORT IdOf(HWND item) { return WinQueryWindowUShort(item, QWS_ID); }

void Notify(HWND dialog, HWND item, USHORT code) {
  WinPostMsg(dialog, WM_CONTROL, MPFROM2SHORT(IdOf(item), code), nullptr);
}

LONG LongFrom(MPARAM mp) { return static_cast<LONG>(LONGFROMMP(mp)); }
SHORT IndexFrom(MPARAM mp) { return static_cast<SHORT>(SHORT1FROMMP(mp)); }

// ---------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------
// BM_CLICK: a push button sends its command; a check box turns its mark
// over and says so.
MRESULT Click(HWND dialog, HWND button, DlgClass cls) {
  if (cls == DlgClass::PushButton) {
    WinPostMsg(dialog, WM_COMMAND, MPFROMLONG(IdOf(button)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    return nullptr;
  }
  backend::SetCheck(button, !backend::QueryCheck(button));
  Notify(dialog, button, BN_CLICKED);
  return nullptr;
}

// Only a check box has a mark to query or set.
MRESULT ButtonMessage(HWND dialog, HWND button, DlgClass cls, ULONG msg, MPARAM mp1) {
  if (msg == BM_CLICK) return Click(dialog, button, cls);
  if (cls != DlgClass::CheckBox) return nullptr;
  if (msg == BM_QUERYCHECK) return MRFROMLONG(backend::QueryCheck(button) ? 1 : 0);
  if (msg == BM_SETCHECK) backend::SetCheck(button, LONGFROMMP(mp1) != 0);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Spin buttons
// ---------------------------------------------------------------------------
// SPBM_QUERYVALUE: with a size, the field's text into a buffer of that many
// chars, cut to fit; without one, the value into an int. A null buffer
// receives nothing.
MRESULT QuerySpin(HWND spin, void* out, USHORT size) {
  if (size > 0) {
    if (auto* text = static_cast<char*>(out)) {
      const std::string shown = backend::QuerySpinText(spin);
      const std::size_t n = std::min<std::size_t>(shown.size(), size - 1u);
      std::memcpy(text, shown.data(), n);
      text[n] = '\0';
    }
  } else if (auto* value = static_cast<int*>(out)) {
    *value = backend::QuerySpinValue(spin);
  }
  return MRFROMLONG(TRUE);
}

// SPBM_SPINUP and SPBM_SPINDOWN press an arrow `steps` times, as the user
// would: the arrow, a change if the limits leave room for one, and the end
// of the spin.
MRESULT Spin(HWND dialog, HWND spin, LONG steps) {
  Notify(dialog, spin, steps > 0 ? SPBN_UPARROW : SPBN_DOWNARROW);
  const LONG before = backend::QuerySpinValue(spin);
  const std::int64_t wanted = std::int64_t{before} + steps;
  backend::SetSpinValue(spin,
                        static_cast<LONG>(std::clamp<std::int64_t>(wanted, std::numeric_limits<LONG>::min(),
                                                                   std::numeric_limits<LONG>::max())));
  if (backend::QuerySpinValue(spin) != before) Notify(dialog, spin, SPBN_CHANGE);
  Notify(dialog, spin, SPBN_ENDSPIN);
  return MRFROMLONG(TRUE);
}

// The steps of a spin message: at least one.
LONG StepsFrom(MPARAM mp) { return std::max<LONG>(1, LongFrom(mp)); }

// The limits come upper first and may come in either order.
MRESULT SetSpinLimits(HWND spin, LONG upper, LONG lower) {
  backend::SetSpinLimits(spin, std::min(lower, upper), std::max(lower, upper));
  return MRFROMLONG(TRUE);
}

MRESULT SpinMessage(HWND dialog, HWND spin, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case SPBM_QUERYVALUE:
      return QuerySpin(spin, PVOIDFROMMP(mp1), SHORT1FROMMP(mp2));
    case SPBM_SETLIMITS:
      return SetSpinLimits(spin, LongFrom(mp1), LongFrom(mp2));
    case SPBM_SETTEXTLIMIT:
      backend::SetSpinTextLimit(spin, std::max<int>(1, SHORT1FROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case SPBM_SETCURRENTVALUE:
      backend::SetSpinValue(spin, LongFrom(mp1));
      return MRFROMLONG(TRUE);
    case SPBM_SPINUP:
      return Spin(dialog, spin, StepsFrom(mp1));
    case SPBM_SPINDOWN:
      return Spin(dialog, spin, -StepsFrom(mp1));
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Drop-down lists
// ---------------------------------------------------------------------------
// LM_INSERTITEM: an index past the end (LIT_END among them) appends; a null
// text is an empty item. Gives the index the item got.
MRESULT InsertListItem(HWND list, SHORT at, PCSZ text) {
  const int count = backend::QueryListCount(list);
  const int index = at < 0 || at > count ? count : at;
  backend::InsertListItem(list, index, text != nullptr ? text : "");
  return MRFROMLONG(static_cast<ULONG>(index));
}

// LM_SELECTITEM: FALSE for an index outside the list; a new selection
// notifies, as the user's choice does.
MRESULT SelectListItem(HWND dialog, HWND list, SHORT at) {
  if (at < 0 || at >= backend::QueryListCount(list)) return MRFROMLONG(FALSE);
  const bool changed = backend::QueryListSelection(list) != at;
  backend::SelectListItem(list, at);
  if (changed) Notify(dialog, list, CBN_LBSELECT);
  return MRFROMLONG(TRUE);
}

MRESULT ListMessage(HWND dialog, HWND list, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return MRFROMLONG(static_cast<ULONG>(backend::QueryListCount(list)));
    case LM_INSERTITEM:
      return InsertListItem(list, IndexFrom(mp1), static_cast<PCSZ>(PVOIDFROMMP(mp2)));
    case LM_SELECTITEM:
      return SelectListItem(dialog, list, IndexFrom(mp1));
    case LM_QUERYSELECTION: {
      const int selected = backend::QueryListSelection(list);
      return MRFROMLONG(selected < 0 ? LIT_NONE : selected);
    }
    case LM_DELETEALL:
      backend::DeleteListItems(list);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

MRESULT AnswerControlMessage(HWND dialog, HWND item, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const WindowRec* rec = WindowRecOf(item);
  if (rec == nullptr || !rec->controlClass.has_value()) return nullptr;
  switch (*rec->controlClass) {
    case DlgClass::PushButton:
    case DlgClass::CheckBox:
      return ButtonMessage(dialog, item, *rec->controlClass, msg, mp1);
    case DlgClass::SpinButton:
      return SpinMessage(dialog, item, msg, mp1, mp2);
    case DlgClass::ComboBox:
      return ListMessage(dialog, item, msg, mp1, mp2);
    default:
      return nullptr;
  }
}
