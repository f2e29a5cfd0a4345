// The View menu and the window around the plot, in-process on the offscreen
// platform: the keys the menus show, the settings kept between runs, Fit
// Automatically and the status bar after each kind of change.
#include <gtest/gtest.h>

#include <string>

#include "platform/menu.h"
#include "platform/resources.h"
#include "resources/resources.h"

namespace {

const MenuItemTemplate* MainMenuItem(USHORT id) {
  const MenuTemplate* menu = FindMenu(0, ID_MAINWND);
  for (std::size_t i = 0; menu != nullptr && i < menu->count; ++i)
    if (menu->items[i].id == id && (menu->items[i].style & MIS_SEPARATOR) == 0) return &menu->items[i];
  return nullptr;
}

std::string Shown(USHORT id) {
  const MenuItemTemplate* item = MainMenuItem(id);
  return item != nullptr ? MenuItemShownText(*item, FindAccelTable(0, ID_MAINWND)) : "(no item)";
}

// The part after the tab: the key the menu shows beside the item.
std::string KeyOf(USHORT id) {
  const std::string text = Shown(id);
  const auto tab = text.find('\t');
  return tab == std::string::npos ? "" : text.substr(tab + 1);
}

}  // namespace

TEST(MenuKeys, EveryItemShowsTheKeyThatSendsIt) {
  const struct {
    USHORT id;
    const char* key;
  } cases[] = {
      {IDM_OPEN, "Ctrl+O"},   {IDM_SAVE, "Ctrl+S"},    {IDM_RELOAD, "F5"},      {IDM_EXPORT, "Ctrl+E"},
      {IDM_COPY, "Ctrl+C"},   {IDM_EXIT, "F3"},        {IDM_ZOOMIN, "+"},       {IDM_ZOOMOUT, "-"},
      {IDM_FIT, "F"},         {IDM_FULLVIEW, "Home"},  {IDM_STATUSBAR, "B"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyOf(c.id), c.key) << Shown(c.id);
  // An item that no key sends shows none; a submenu never does.
  EXPECT_EQ(KeyOf(IDM_WATCH), "");
  EXPECT_EQ(KeyOf(IDM_FILE), "");
}

TEST(MenuKeys, EveryAcceleratorOfAMenuCommandIsNamedInTheMenu) {
  const AccelTable* accel = FindAccelTable(0, ID_MAINWND);
  ASSERT_NE(accel, nullptr);
  for (std::size_t i = 0; i < accel->count; ++i) {
    const AccelEntry& entry = accel->entries[i];
    EXPECT_NE(MenuAccelKeyName(entry), "") << "entry " << i;
    if (MainMenuItem(entry.command) == nullptr) continue;
    EXPECT_NE(KeyOf(entry.command), "") << "command " << entry.command;
  }
}

TEST(MenuKeys, NamesOfTheKeys) {
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_VIRTUALKEY, VK_F3, 1}), "F3");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_VIRTUALKEY, VK_F5, 1}), "F5");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_CHAR | AF_CONTROL, 'q', 1}), "Ctrl+Q");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_CHAR, 'z', 1}), "Z");
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_CHAR, '1', 1}), "");  // the layer's accelerators take letters only
  EXPECT_EQ(MenuAccelKeyName(AccelEntry{AF_VIRTUALKEY, VK_HOME, 1}), "");
}
