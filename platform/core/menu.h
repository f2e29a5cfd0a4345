// The menu bar of a frame window, changed at run time: check marks, and
// the items of a submenu whose contents the program replaces.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

struct AccelEntry;
struct AccelTable;
struct MenuItemTemplate;

// The name of an accelerator's key as a menu shows it ("Ctrl+O", "F5"),
// empty for a key the layer does not name.
std::string MenuAccelKeyName(const AccelEntry& entry);
// The text a menu item shows: its own, and when that names no key (has no
// tab), a tab and the key of the first entry of `accel` that sends the
// item's command. A backend shows the part after the tab right-aligned.
std::string MenuItemShownText(const MenuItemTemplate& item, const AccelTable* accel);

// Sets or clears the check mark of item `id` of the frame's menu bar.
BOOL WinCheckMenuItem(HWND frame, USHORT id, BOOL checked);
BOOL WinIsMenuItemChecked(HWND frame, USHORT id);

// Replaces the items of the submenu `submenuId` by `count` items (their
// depth is ignored: all go directly into the submenu); the texts are
// copied. An empty submenu is shown greyed.
BOOL TsSetSubmenuItems(HWND frame, USHORT submenuId, const MenuItemTemplate* items, std::size_t count);
// The number of items the last TsSetSubmenuItems gave the submenu, and the
// text of one of them as WinQueryWindowText copies it (0 when none).
ULONG TsQuerySubmenuCount(HWND frame, USHORT submenuId);
LONG TsQuerySubmenuItemText(HWND frame, USHORT submenuId, ULONG index, LONG length, PSZ text);
