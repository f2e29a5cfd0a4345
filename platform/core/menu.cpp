// Run-time changes of a frame's menu bar. The core keeps what the program
// set, so that it can be queried whichever backend shows it.
#include "platform/core/menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"

namespace {

struct SubmenuItem {
  USHORT id;
  std::string text;
};

// What the program set for one frame. The texts are owned copies, so a later query does not depend
// on the caller's templates.
struct FrameMenu {
  std::map<USHORT, bool> checked;
  std::map<USHORT, std::vector<SubmenuItem>> submenus;
};

// GUI thread only, like the frames themselves.
std::map<HWND, FrameMenu> Menus;

// Copies at most length - 1 bytes, ends them with a NUL and returns their number without it:
// "Graph" with length 4 gives "Gra" and 3.
LONG CopyText(const std::string& text, LONG length, PSZ out) {
  if (out == nullptr || length <= 0) return 0;
  const auto n = static_cast<LONG>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1)));
  std::memcpy(out, text.data(), static_cast<std::size_t>(n));
  out[n] = '\0';
  return n;
}

}  // namespace

// The window test comes before Menus[frame], which would add an entry for whatever handle it is
// given.
BOOL WinCheckMenuItem(HWND frame, USHORT id, BOOL checked) {
  if (!WinIsWindow(0, frame)) return FALSE;
  Menus[frame].checked[id] = checked != FALSE;
  backend::CheckMenuItem(frame, id, checked != FALSE);
  return TRUE;
}

// Looks up with find, so that a query adds no entry; an id that was never set counts as unchecked.
BOOL WinIsMenuItemChecked(HWND frame, USHORT id) {
  const auto at = Menus.find(frame);
  if (at == Menus.end() || !WinIsWindow(0, frame)) return FALSE;
  const auto item = at->second.checked.find(id);
  return item != at->second.checked.end() && item->second ? TRUE : FALSE;
}

BOOL TsSetSubmenuItems(HWND frame, USHORT submenuId, const MenuItemTemplate* items, std::size_t count) {
  if (!WinIsWindow(0, frame) || (items == nullptr && count > 0)) return FALSE;
  std::vector<SubmenuItem> kept;
  for (std::size_t i = 0; i < count; ++i)
    kept.push_back({items[i].id, items[i].text != nullptr ? items[i].text : ""});
  // Replaces the whole earlier list; a count of 0, where `items` may be null, stores an empty one.
  Menus[frame].submenus[submenuId] = std::move(kept);
  backend::SetSubmenuItems(frame, submenuId, items, count);
  return TRUE;
}

ULONG TsQuerySubmenuCount(HWND frame, USHORT submenuId) {
  const auto at = Menus.find(frame);
  if (at == Menus.end() || !WinIsWindow(0, frame)) return 0;
  const auto sub = at->second.submenus.find(submenuId);
  return sub == at->second.submenus.end() ? 0 : static_cast<ULONG>(sub->second.size());
}

LONG TsQuerySubmenuItemText(HWND frame, USHORT submenuId, ULONG index, LONG length, PSZ text) {
  // Emptied first, so that each failing return below leaves a valid string in the caller's buffer.
  if (text != nullptr && length > 0) text[0] = '\0';
  const auto at = Menus.find(frame);
  if (at == Menus.end() || !WinIsWindow(0, frame)) return 0;
  const auto sub = at->second.submenus.find(submenuId);
  // The index counts from 0: with three items, 3 is already out of range.
  if (sub == at->second.submenus.end() || index >= sub->second.size()) return 0;
  return CopyText(sub->second[index].text, length, text);
}
