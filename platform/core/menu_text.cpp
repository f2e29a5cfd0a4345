// The texts a menu shows: an item's own and the key that sends its command.
// Kept out of menu.cpp: the linker may take this object from the core's
// archive for a std::string member it also holds, in a program that links
// the core without a backend (a test of another room), and menu.cpp's calls
// into the backend must not come along.
#include <string>

#include "platform/core/menu.h"
#include "platform/core/resources.h"

std::string MenuAccelKeyName(const AccelEntry& entry) {
  std::string key;
  if ((entry.flags & AF_VIRTUALKEY) != 0) {
    if (entry.key == VK_F3)
      key = "F3";
    else if (entry.key == VK_F5)
      key = "F5";
  } else if ((entry.flags & AF_CHAR) != 0 && entry.key >= 'a' && entry.key <= 'z') {
    key = std::string(1, static_cast<char>(entry.key - 'a' + 'A'));
  }
  if (key.empty()) return key;
  return (entry.flags & AF_CONTROL) != 0 ? "Ctrl+" + key : key;
}

std::string MenuItemShownText(const MenuItemTemplate& item, const AccelTable* accel) {
  std::string text = item.text != nullptr ? item.text : "";
  if (text.find('\t') != std::string::npos || accel == nullptr || (item.style & MIS_SUBMENU) != 0)
    return text;
  for (std::size_t i = 0; i < accel->count; ++i) {
    if (accel->entries[i].command != item.id) continue;
    const std::string key = MenuAccelKeyName(accel->entries[i]);
    if (!key.empty()) return text + "\t" + key;
  }
  return text;
}
