// Dialogs from templates and their controls.
//
// WinLoadDlg builds a modeless dialog from a template of the resources:
// push buttons (never default buttons), auto check boxes, numeric spin
// buttons, static texts, a group box, read-only multi-line texts and
// drop-down lists, laid out in dialog units of the dialog font with the
// template's lower-left origin. A pressed button
// sends WM_COMMAND (id, CMDSRC_PUSHBUTTON) to the dialog procedure, a box
// or spin button sends WM_CONTROL (MPFROM2SHORT(id, notification)), and Esc
// sends WM_COMMAND DID_CANCEL; only WinDefDlgProc would close the dialog.
// In a dialog with a DID_OK button, Enter sends WM_COMMAND DID_OK (on a
// focused push button, it presses that button). A static text's mnemonic
// moves the focus to the item after it in the template.
// WinProcessDlg shows a dialog modally until it is dismissed.
#pragma once

#include "platform/core/window.h"
#include "platform/types.h"

constexpr ULONG BM_CLICK = 0x0120;     // presses a button or box as a click would
constexpr ULONG SPBM_SPINUP = 0x0205;  // mp1: steps; arrow press and end of spin
constexpr ULONG SPBM_SPINDOWN = 0x0206;

constexpr ULONG DID_ERROR = 0xFFFF;  // WinProcessDlg could not run the dialog

constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;  // the list's items
constexpr ULONG LM_INSERTITEM = 0x0161;      // mp1: index or LIT_END, mp2: PCSZ text
constexpr ULONG LM_SELECTITEM = 0x0164;      // mp1: index, mp2: TRUE; a change notifies CBN_LBSELECT
constexpr ULONG LM_QUERYSELECTION = 0x0165;  // the selected index, or LIT_NONE
constexpr ULONG LM_DELETEALL = 0x016E;
constexpr SHORT LIT_END = -1;
constexpr SHORT LIT_NONE = -1;
constexpr USHORT CBN_LBSELECT = 4;  // WM_CONTROL: the user chose another item

constexpr ULONG EDI_FIRSTTABITEM = 0;
constexpr ULONG EDI_NEXTTABITEM = 2;
constexpr ULONG EDI_PREVTABITEM = 3;

struct SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
};

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dlgProc, HMODULE module, ULONG dlgId, PVOID createParams);
// The default dialog procedure: DID_OK and DID_CANCEL commands dismiss
// (hide) the dialog; everything else is ignored.
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDismissDlg(HWND hwnd, ULONG result);
// Shows the dialog modal to its owner and dispatches messages until it is
// dismissed; gives the result WinDismissDlg was called with (DID_CANCEL
// when nothing can ever dismiss it: the headless backend with no message
// left). The dialog stays until the caller destroys it.
ULONG WinProcessDlg(HWND hwnd);

// Sends a control message to the item `id` of the dialog. The controls
// answer:
//   BM_QUERYCHECK           check state (0 or 1)
//   BM_SETCHECK             mp1: new state
//   SPBM_QUERYVALUE         mp1: LONG* or int* receiving the current value;
//                           with MPFROM2SHORT(size, 0) as mp2, mp1 is a
//                           buffer of size chars receiving the field's text
//   SPBM_SETLIMITS          mp1: upper limit, mp2: lower limit
//   SPBM_SETTEXTLIMIT       mp1: most characters the entry field takes
//   SPBM_SETCURRENTVALUE    mp1: new value (clamped to the limits)
// with BM_CLICK, SPBM_SPINUP/SPINDOWN and the LM_* messages above. A
// message the control's class does not know gives 0.
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);

// A window's position and size: a control's in device pixels of its dialog,
// a dialog's or frame's on the desktop; origin lower-left.
BOOL WinQueryWindowPos(HWND hwnd, SWP* pos);
// Converts between dialog units and device pixels of the dialog.
BOOL WinMapDlgPoints(HWND dialog, POINTL* points, ULONG count, BOOL toWindow);
// Tab stops of a dialog in the order Tab visits them.
HWND WinEnumDlgItem(HWND dialog, HWND item, ULONG code);
