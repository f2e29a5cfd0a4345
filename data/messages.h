// The program's own messages.
#pragma once

#include "platform/types.h"

constexpr ULONG UM_QUIT = WM_USER + 1;    // to the render thread's queue: end the thread
constexpr ULONG UM_REDRAW = WM_USER + 2;  // to the render thread's queue: one drawing pass
// To the render thread's queue: a pass for the view numbered mp1 of
// ViewSerial, skipped when a newer view was asked for before it started.
constexpr ULONG UM_VIEW = WM_USER + 3;
constexpr ULONG UM_PLACE = WM_USER + 1;   // to the Tools dialog: place it over the plot
