// Files dropped on a window from a file manager or another program.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// One thing dropped: a local file's path, or the text of anything else (a
// web address, plain text).
struct DroppedItem {
  bool localFile;
  std::string text;
};

// Makes `window` (a frame or a dialog, with its children) take drops: each
// drop posts `msg` to `notify` with mp1 an atom of the system atom table
// naming the path of the first local file dropped, or 0 when nothing
// dropped was a local file. The receiver deletes the atom once it has read
// the path.
BOOL DrgAcceptDroppedFiles(HWND window, HWND notify, ULONG msg);

// What a drop on `window` does; the backends call it, and tests call it in
// place of a real drag. FALSE when the window takes no drops.
BOOL DrgDropped(HWND window, const std::vector<DroppedItem>& items);
