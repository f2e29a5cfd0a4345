// The program's own messages.
#pragma once

#include "platform/types.h"

constexpr ULONG UM_QUIT = WM_USER + 1;    // to the render thread's queue: end the thread
constexpr ULONG UM_REDRAW = WM_USER + 2;  // to the render thread's queue: one drawing pass
// To the render thread's queue: a pass for the view numbered mp1 of
// ViewSerial, skipped when a newer view was asked for before it started.
constexpr ULONG UM_VIEW = WM_USER + 3;
constexpr ULONG UM_PLACE = WM_USER + 1;  // to the Tools dialog: place it over the plot

// To the client window, from the desktop around the program.
constexpr ULONG UM_OPENSTARTUP = WM_USER + 20;  // load the file named on the command line
constexpr ULONG UM_FILECHANGED = WM_USER + 21;  // the watched file changed on disk
constexpr ULONG UM_DROPFILE = WM_USER + 22;     // a drop; mp1 the atom of the file's path, 0 for none
// To the client window, sent by the main thread once a change is in the
// shared data and before its picture is asked for: mp1 TRUE when the data
// changed (a load, a tool's result), FALSE when an option of the picture did.
constexpr ULONG UM_PLOTCHANGED = WM_USER + 30;
