// Drops on a window become a posted message naming the path by an atom, so
// the path's storage lives until the receiver reads it.
#include "platform/core/drop.h"

#include <unordered_map>

#include "platform/core/atoms.h"
#include "platform/core/backend.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"

namespace {

struct DropTarget {
  HWND notify;
  ULONG msg;
};

// GUI thread only.
std::unordered_map<HWND, DropTarget> Targets;

}  // namespace

BOOL TsAcceptDroppedFiles(HWND window, HWND notify, ULONG msg) {
  if (!WinIsWindow(0, window)) return FALSE;
  Targets[window] = DropTarget{notify, msg};
  backend::AcceptDrops(window, true);
  return TRUE;
}

BOOL TsDropped(HWND window, const std::vector<DroppedItem>& items) {
  const auto at = Targets.find(window);
  if (at == Targets.end() || !WinIsWindow(0, window)) return FALSE;
  // The path's text lives in drop_uri.cpp, so that this file needs no
  // string work of its own.
  const char* path = DrgFirstLocalPath(items);
  const ATOM atom = path != nullptr ? WinAddAtom(WinQuerySystemAtomTable(), path) : 0;
  return WinPostMsg(at->second.notify, at->second.msg, MPFROMLONG(atom), nullptr);
}
