// The application shell: entry routine, client window and menu commands.
#pragma once

#include "platform/types.h"

// Start-up, message loop and the end of the program; returns 0.
int TessaryMain();

// The window procedure of class "CLIENT".
MRESULT ClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void OnMenuCommand(HWND hwnd, MPARAM mp1, MPARAM mp2);

// Releases the file image and the string pool and destroys the frame; runs
// once per start, from the client window's WM_DESTROY.
void ShutdownCleanup();
