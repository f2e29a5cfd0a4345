// Work handed to the GUI thread's event loop.
#pragma once

#include <functional>

// Runs `fn` on the GUI thread from its event loop, after the messages and
// events already waiting. Before the toolkit has started, the call waits
// for WinInitialize of the GUI thread. Any thread may call this.
void PostToMainThread(std::function<void()> fn);
