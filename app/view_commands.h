// The view commands of the client window: the View menu, the keys, the
// mouse (drag a box, wheel, right-drag pan) and the status bar's readout.
#pragma once

#include "platform/types.h"

// Reads the settings file and sets the View menu's check items and the
// status bar from it; once a start, after the frame is made.
void StartView();
// UM_PLOTCHANGED: the data (a load, a tool) or an option of the picture
// changed. Under Fit Automatically a change of the data gets the fitted
// view; the status bar shows the new state.
void OnPlotChanged(bool dataChanged);
// A command of the View menu; false for any other id.
bool OnViewCommand(HWND hwnd, USHORT id);
// WM_BUTTON1DOWN/UP, WM_BUTTON2DOWN/UP, WM_MOUSEMOVE and WM_MOUSEWHEEL;
// true when the message was used.
bool OnViewMouse(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// WM_CHAR: "+", "-", F, B, L, Home and the arrow keys; true when used.
bool OnViewKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
