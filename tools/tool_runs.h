// The long tools on a worker thread.
//
// Splines, FFT and IFFT pressed in the Tools dialog run on a worker. One
// that is done within ToolWait ends as if it had run at once. Otherwise
// the window goes on, the status bar shows the tool's progress
// (UM_TOOLPROGRESS from the worker) and Esc cancels it; UM_TOOLDONE brings
// the main thread back to commit the result. A result whose data were
// replaced meanwhile (a load) is dropped. Another tool pressed meanwhile
// waits for the running one, so tools apply in the order they were pressed.
#pragma once

#include "platform/types.h"

// Whether a tool runs on the worker (main thread).
bool ToolRunning();
// Stops the running tool, its data as they were; nothing when none runs.
void CancelTool();
// UM_TOOLPROGRESS and UM_TOOLDONE, which the client window passes on.
void OnToolMessage(ULONG msg, MPARAM mp1, MPARAM mp2);
// How long a press waits for its tool before it goes on in the background;
// a negative time never waits (300 ms unless set).
void SetToolWait(int milliseconds);
