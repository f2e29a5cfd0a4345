// The Tools dialog.
#pragma once

#include "platform/types.h"

// The dialog procedure of template 100.
MRESULT ToolsDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Loads dialog template 100 owned by `owner`, keeps it in ToolsDialog and
// asks it to place itself over the owner's lower-left corner.
void OpenToolsDialog(HWND owner);

// After a successful FFT, the open dialog's filter spin buttons take the
// new bounds and limits; nothing when the dialog is not open.
void ShowFilterBounds();
