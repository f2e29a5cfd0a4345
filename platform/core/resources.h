// Resource tables of the program's own module: menus, accelerators, the
// icon, dialog templates and the string table. The tables are data that
// the program hands to the layer at start-up; the layer only reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIS_CHECKABLE = 0x0800;  // shows a check mark when MIA_CHECKED
constexpr USHORT MIA_CHECKED = 0x2000;    // a check item's mark, at the start
constexpr USHORT MIA_DISABLED = 0x4000;
constexpr USHORT MIT_NONE = 0xFFFF;

// One menu item; a submenu's items follow it with depth + 1.
struct MenuItemTemplate {
  int depth;         // 0: menu bar
  USHORT style;      // MIS_*
  USHORT attribute;  // MIA_*
  USHORT id;         // command id, MIT_NONE for separators
  PCSZ text;         // "~" marks the mnemonic
};

struct MenuTemplate {
  ULONG id;
  const MenuItemTemplate* items;
  std::size_t count;
};

constexpr USHORT AF_CHAR = 0x0001;        // key: a lower-case letter
constexpr USHORT AF_VIRTUALKEY = 0x0002;  // key: a VK_* value
constexpr USHORT AF_CONTROL = 0x0010;     // with the Ctrl key held
constexpr USHORT VK_F3 = 0x22;
constexpr USHORT VK_F5 = 0x24;

struct AccelEntry {
  USHORT flags;
  USHORT key;
  USHORT command;
};

struct AccelTable {
  ULONG id;
  const AccelEntry* entries;
  std::size_t count;
};

// Icon as rows of palette characters, top row first; '.' is transparent.
struct IconTemplate {
  ULONG id;
  int width;
  int height;
  const char* const* rows;
  const char* palette;          // characters that index `colors`
  const std::uint32_t* colors;  // 0xRRGGBB per palette character
};

// Dialog item classes.
// MultiLineText: a read-only text of several lines in a fixed-pitch face,
// scrolled with the keyboard, set with WinSetWindowText. ComboBox: a
// drop-down list of choices (LM_* messages in platform/dialog.h).
enum class DlgClass { PushButton, CheckBox, SpinButton, StaticText, GroupBox, MultiLineText, ComboBox };

constexpr ULONG BS_PUSHBUTTON = 0x0000;
constexpr ULONG BS_AUTOCHECKBOX = 0x0004;
constexpr ULONG SPBS_MASTER = 0x0010;
constexpr ULONG SPBS_NUMERICONLY = 0x0004;
constexpr ULONG SPBS_JUSTRIGHT = 0x0008;
constexpr ULONG MLS_READONLY = 0x0040;
constexpr ULONG CBS_DROPDOWNLIST = 0x0004;
constexpr ULONG SS_TEXT = 0x0001;
constexpr ULONG SS_GROUPBOX = 0x0005;
constexpr ULONG DT_LEFT = 0x0000;
constexpr ULONG DT_TOP = 0x0000;

struct DlgItemTemplate {
  DlgClass cls;
  USHORT id;
  PCSZ text;
  LONG x, y, cx, cy;  // dialog units, origin lower-left of the dialog
  ULONG style;        // WS_* | class style
  PCSZ font;          // presentation parameter PP_FONTNAMESIZE, or nullptr
};

struct DlgTemplate {
  ULONG id;
  PCSZ title;
  LONG x, y, cx, cy;  // dialog units
  ULONG style;
  ULONG frameFlags;
  const DlgItemTemplate* items;
  std::size_t count;
};

struct StringEntry {
  ULONG id;
  PCSZ text;
};

struct ResourceModule {
  const MenuTemplate* menus;
  std::size_t menuCount;
  const AccelTable* accels;
  std::size_t accelCount;
  const IconTemplate* icons;
  std::size_t iconCount;
  const DlgTemplate* dialogs;
  std::size_t dialogCount;
  const StringEntry* strings;
  std::size_t stringCount;
};

// Makes `module` the program's own module, which the module handle 0
// (NULLHANDLE) names in every call below. Until then, and for any other
// handle, nothing is found.
void WinRegisterResources(const ResourceModule* module);

const MenuTemplate* FindMenu(HMODULE module, ULONG id);
const AccelTable* FindAccelTable(HMODULE module, ULONG id);
const IconTemplate* FindIcon(HMODULE module, ULONG id);
const DlgTemplate* FindDialog(HMODULE module, ULONG id);

// Copies string `id` into buffer, at most `length` characters with the
// terminator; returns the number of characters copied (0 if none).
LONG WinLoadString(HAB hab, HMODULE module, ULONG id, LONG length, PSZ buffer);
