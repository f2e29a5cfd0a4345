// The program's own messages.
#pragma once

#include "platform/types.h"

constexpr ULONG UM_QUIT = WM_USER + 1;    // to the render thread's queue: end the thread
constexpr ULONG UM_REDRAW = WM_USER + 2;  // to the render thread's queue: one drawing pass
constexpr ULONG UM_PLACE = WM_USER + 1;   // to the Tools dialog: place it over the plot
