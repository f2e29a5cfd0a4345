// The control messages of WinSendDlgItemMsg, decoded once for every
// backend: the parameters are unpacked and checked here, the answer and the
// notifications follow the controls' rules here, and the backend is asked
// only to read or change a control's state (backend.h, "Dialog controls").
#pragma once

#include "platform/types.h"

// The answer of the control `item` of `dialog` to `msg` (the list is in
// platform/core/dialog.h); 0 for a message the item's class does not know
// and for a window that is no dialog control.
MRESULT AnswerControlMessage(HWND dialog, HWND item, ULONG msg, MPARAM mp1, MPARAM mp2);
