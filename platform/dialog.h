// Dialogs from templates and their controls.
//
// WinLoadDlg builds a modeless dialog from a template of the resources:
// push buttons (never default buttons), auto check boxes, numeric spin
// buttons, static texts and a group box, laid out in dialog units of the
// dialog font with the template's lower-left origin. A pressed button
// sends WM_COMMAND (id, CMDSRC_PUSHBUTTON) to the dialog procedure, a box
// or spin button sends WM_CONTROL (MPFROM2SHORT(id, notification)), and Esc
// sends WM_COMMAND DID_CANCEL; only WinDefDlgProc would close the dialog.
#pragma once

#include "platform/types.h"

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP dlgProc, HMODULE module, ULONG dlgId, PVOID createParams);
// The default dialog procedure: DID_OK and DID_CANCEL commands dismiss
// (hide) the dialog; everything else is ignored.
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDismissDlg(HWND hwnd, ULONG result);
HWND WinWindowFromID(HWND parent, ULONG id);

// Sends a control message to the item `id` of the dialog. The controls
// answer:
//   BM_QUERYCHECK           check state (0 or 1)
//   BM_SETCHECK             mp1: new state
//   SPBM_QUERYVALUE         mp1: LONG* or int* receiving the current value
//   SPBM_SETLIMITS          mp1: upper limit, mp2: lower limit
//   SPBM_SETTEXTLIMIT       mp1: most characters the entry field takes
//   SPBM_SETCURRENTVALUE    mp1: new value (clamped to the limits)
// A message a control does not know gives 0.
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
