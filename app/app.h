// The application shell: entry routine, client window and menu commands.
#pragma once

#include <string>

#include "platform/types.h"

// The data file named on the command line, or empty; loaded once the window
// is shown, as File > Open would load it.
extern std::string StartupFile;

// Start-up, message loop and the end of the program; returns 0.
int TessaryMain();

// The window procedure of class "CLIENT".
MRESULT ClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void OnMenuCommand(HWND hwnd, MPARAM mp1, MPARAM mp2);

// Releases the file image and the string pool and destroys the frame; runs
// once per start, from the client window's WM_DESTROY.
void ShutdownCleanup();

// The commands and messages for working beside the rest of the desktop
// (app/desktop_commands.cpp): Reload, Watch File, Recent Files, Export and
// Copy Picture, the command-line file and drops.
void StartDesktopServices();
void StopDesktopServices();
// False when `id` is none of these commands.
bool OnDesktopCommand(HWND hwnd, USHORT id);
MRESULT OnDesktopMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The picture the client window shows, drawn again into a memory
// presentation space of the client's size; release it with WinReleasePS.
HPS DrawClientPicture();
// File > Export Picture and File > Copy Picture.
void ExportPicture();
void CopyPicture();
