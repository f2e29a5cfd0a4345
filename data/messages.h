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
// To the client window, from a load's worker thread (files/file_commands.h).
// mp1: the per cent done (low half) of the phase (high half: reading, then
// sorting); mp2 the load's number.
constexpr ULONG UM_LOADPROGRESS = WM_USER + 40;
constexpr ULONG UM_LOADDONE = WM_USER + 41;  // the worker is done
// To the client window, from a long tool's worker thread (tools/tool_runs.h).
constexpr ULONG UM_TOOLPROGRESS = WM_USER + 42;  // mp1 the per cent done, mp2 the run's number
constexpr ULONG UM_TOOLDONE = WM_USER + 43;      // the run is computed; mp2 its number
// To the client window: stop what runs in the background (Esc in a
// dialog); the result is TRUE when something was stopped.
constexpr ULONG UM_CANCELWORK = WM_USER + 44;
// To the client window, sent by the main thread once a change is in the
// shared data and before its picture is asked for: mp1 TRUE when the data
// changed (a load, a tool's result), FALSE when an option of the picture did.
constexpr ULONG UM_PLOTCHANGED = WM_USER + 30;
