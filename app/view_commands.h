// The view commands of the client window: the View menu, the keys, the
// mouse (drag a box, wheel, right-drag pan) and the status bar's readout.
#pragma once

#include "platform/types.h"

// A command of the View menu; false for any other id.
bool OnViewCommand(HWND hwnd, USHORT id);
// WM_BUTTON1DOWN/UP, WM_BUTTON2DOWN/UP, WM_MOUSEMOVE and WM_MOUSEWHEEL;
// true when the message was used.
bool OnViewMouse(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// WM_CHAR: "+", "-", F, B, L, Home and the arrow keys; true when used.
bool OnViewKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
