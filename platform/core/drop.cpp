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

BOOL DrgAcceptDroppedFiles(HWND window, HWND notify, ULONG msg) {
  if (!WinIsWindow(0, window)) return FALSE;
  Targets[window] = DropTarget{notify, msg};
  backend::AcceptDrops(window, true);
  return TRUE;
}

BOOL DrgDropped(HWND window, const std::vector<DroppedItem>& items) {
  const auto at = Targets.find(window);
  if (at == Targets.end() || !WinIsWindow(0, window)) return FALSE;
  ATOM atom = 0;
  for (const DroppedItem& item : items) {
    if (!item.localFile || item.text.empty()) continue;
    atom = WinAddAtom(WinQuerySystemAtomTable(), item.text.c_str());
    break;
  }
  return WinPostMsg(at->second.notify, at->second.msg, MPFROMLONG(atom), nullptr);
}
