// The render thread: all drawing of the plot, one pass per UM_REDRAW.
#pragma once

#include "platform/types.h"

// Entry routine of the render thread. Draws once at start without a
// request, then sleeps on its queue: every UM_REDRAW gives one complete
// pass, in arrival order, and so does every UM_VIEW whose view is still the
// newest asked for; UM_QUIT ends the thread after the passes queued before
// it; other messages are ignored.
void RenderThreadMain(ULONG param);
