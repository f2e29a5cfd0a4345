// Work handed to the GUI thread's event loop.
#pragma once

#include <functional>

// Runs `fn` on the GUI thread from its event loop, after the messages and
// events already waiting. Before the toolkit has started, the call waits
// for WinInitialize of the GUI thread. Any thread may call this.
void PostToMainThread(std::function<void()> fn);

// Runs the GUI thread's events in a nested loop, as a modal box does, until
// `done` returns true or `limitMs` milliseconds have passed; true when done.
// Posted messages are dispatched meanwhile. Call it on the GUI thread.
bool RunNestedLoop(const std::function<bool()>& done, int limitMs);
