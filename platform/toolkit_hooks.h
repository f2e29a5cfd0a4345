// How the toolkit side plugs into the core of the layer: it registers its
// hooks once, from a static initialiser of the file that creates windows.
#pragma once

#include "platform/types.h"

struct ToolkitHooks {
  // Called by the first WinInitialize of a thread that may own windows;
  // returns true when the calling thread became the GUI thread.
  bool (*initialize)();
  void (*terminate)();
  // A window's text changed: show it.
  void (*textChanged)(HWND hwnd);
};

void SetToolkitHooks(const ToolkitHooks* hooks);
