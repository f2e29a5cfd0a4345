// The program's resources: menu bar 1, accelerator table 1, icon 1, the
// Tools dialog template 100, the Import dialog template 300 and the string
// table. Data only.
#include "resources/resources.h"

#include <cstdint>
#include <iterator>

#include "platform/core/resources.h"

namespace {

// ---------------------------------------------------------------------------
// Menu bar 1
// ---------------------------------------------------------------------------
const MenuItemTemplate kMainMenuItems[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, IDM_FILE, "~File"},
    {1, MIS_TEXT, 0, IDM_OPEN, "~Open Data File"},
    {1, MIS_TEXT, 0, IDM_IMPORT, "~Import...\tCtrl+I"},
    {1, MIS_TEXT, 0, IDM_SAVE, "~Save Modified Data"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_RELOAD, "~Reload\tF5"},
    {1, MIS_TEXT | MIS_CHECKABLE, 0, IDM_WATCH, "~Watch File"},
    {1, MIS_TEXT | MIS_SUBMENU, 0, IDM_RECENT, "Recent ~Files"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_EXPORT, "~Export Picture...\tCtrl+E"},
    {1, MIS_TEXT, 0, IDM_COPY, "~Copy Picture\tCtrl+C"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, 0, IDM_EXIT, "E~xit \tF3"},
    {0, MIS_TEXT | MIS_SUBMENU, 0, IDM_COLORS, "~Colors"},
    {1, MIS_TEXT, 0, IDM_GRID, "~Grid"},
    {1, MIS_TEXT, 0, IDM_GRID + 1, "~1st Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 2, "~2nd Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 3, "~3rd Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 4, "~4th Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 5, "~5th Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 6, "~6th Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 7, "~7th Data Series"},
    {1, MIS_TEXT, 0, IDM_GRID + 8, "~8th Data Series"},
    {1, MIS_TEXT, 0, IDM_BACKGROUND, "~Background"},
    {0, MIS_TEXT | MIS_SUBMENU, 0, IDM_VIEW, "~View"},
    {1, MIS_TEXT, 0, IDM_ZOOMIN, "Zoom ~In\t+"},
    {1, MIS_TEXT, 0, IDM_ZOOMOUT, "Zoom ~Out\t-"},
    {1, MIS_TEXT, 0, IDM_FIT, "~Fit to Data\tF"},
    {1, MIS_TEXT | MIS_CHECKABLE, 0, IDM_FITAUTO, "Fit ~Automatically"},
    {1, MIS_TEXT, 0, IDM_FULLVIEW, "~Full View\tHome"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT | MIS_CHECKABLE, 0, IDM_MAGNITUDE, "Spectrum ~Magnitude"},
    {1, MIS_TEXT | MIS_CHECKABLE, 0, IDM_FREQAXIS, "~Frequency Axis"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT | MIS_CHECKABLE, MIA_CHECKED, IDM_STATUSBAR, "~Status Bar\tB"},
    {1, MIS_TEXT | MIS_CHECKABLE, 0, IDM_LEGEND, "~Legend\tL"},
};

// The first field of a row is its depth: 0 is an entry of the bar, and the rows of depth 1 after
// it fill its submenu. IDM_FILE therefore owns the twelve rows down to Exit. Recent Files is
// marked as a submenu but has no deeper rows, so it starts without items here. The series use
// IDM_GRID + 1 to IDM_GRID + 8, the ids 14 to 21, so a new command must keep out of that range.
const MenuTemplate kMenus[] = {{ID_MAINWND, kMainMenuItems, std::size(kMainMenuItems)}};

// ---------------------------------------------------------------------------
// Accelerator table 1
// ---------------------------------------------------------------------------
const AccelEntry kMainAccels[] = {
    {AF_VIRTUALKEY, VK_F3, IDM_EXIT},      {AF_VIRTUALKEY, VK_F5, IDM_RELOAD},
    {AF_CHAR | AF_CONTROL, 'o', IDM_OPEN}, {AF_CHAR | AF_CONTROL, 's', IDM_SAVE},
    {AF_CHAR | AF_CONTROL, 'q', IDM_EXIT}, {AF_CHAR | AF_CONTROL, 'e', IDM_EXPORT},
    {AF_CHAR | AF_CONTROL, 'c', IDM_COPY}, {AF_CHAR | AF_CONTROL, 'i', IDM_IMPORT},
};
// An accelerator sends the same command id as its menu item, so both take one path through the
// program; F3 and Ctrl+Q both give IDM_EXIT. The key named after the tab in a menu label is text
// and does not bind anything, so a change of key has to be made in the label and in this table.
// The letters are in lower case because AF_CHAR entries are matched by character.
const AccelTable kAccels[] = {{ID_MAINWND, kMainAccels, std::size(kMainAccels)}};

// ---------------------------------------------------------------------------
// Icon 1: a red sine over blue axes on dark grey, 32 x 32
// ---------------------------------------------------------------------------
// clang-format off
const char* const kIconRows[] = {
    "gggggggggggggggggggggggggggggggg",
    "gggggggggggggggggggggggggggggggg",
    "gggggggggggggggbgggggggggggggggg",
    "gggggggggggggggbgggggggggggggggg",
    "ggggrrrrrgggggbbbggggggggggggggg",
    "gggrrgggrrgggggbgggggggggggggggg",
    "ggrrgggggrrggggbgggggggggggggggg",
    "ggrgggggggrggggbgggggggggggggggg",
    "grrgggggggrrgggbgggggggggggggggg",
    "grgggggggggrgggbgggggggggggggggg",
    "rrgggggggggrrggbgggggggggggggggg",
    "rggggggggggggrgbgggggggggggggggg",
    "rgggggggggggggrbgggggggggggggggg",
    "gggggggggggggggrgggggggggggggggg",
    "gggggggggggggggbrggggggggggggggg",
    "bbbbbbbbbbbbbbbbbrbbbbbbbbbbbbbb",
    "gggggggggggggggbgrgggggggggggggr",
    "gggggggggggggggbggrggggggggggggr",
    "gggggggggggggggbgggrrgggggggggrr",
    "gggggggggggggggbggggrgggggggggrg",
    "gggggggggggggggbggggrrgggggggrrg",
    "gggggggggggggggbgggggrgggggggrgg",
    "gggggggggggggggbgggggrrgggggrrgg",
    "gggggggggggggggbggggggrrgggrrggg",
    "gggggggggggggggbgggggggrrrrrgggg",
    "gggggggggggggggbgggggggggggggggg",
    "ggggggggggggggbbbggggggggggggggg",
    "gggggggggggggggbgggggggggggggggg",
    "gggggggggggggggbgggggggggggggggg",
    "gggggggggggggggggggggggggggggggg",
    "gggggggggggggggggggggggggggggggg",
    "gggggggggggggggggggggggggggggggg",
};
// clang-format on
const std::uint32_t kIconColors[] = {0x606060, 0x3060FF, 0xFF2020};
// The letters of "gbr" pair by position with kIconColors: g is 0x606060, b is 0x3060FF and r is
// 0xFF2020. A new colour needs a letter and a value at the same place in both. No row count is
// passed along, so kIconRows must hold 32 strings of 32 letters to agree with the two sizes given
// here.
const IconTemplate kIcons[] = {{ID_MAINWND, 32, 32, kIconRows, "gbr", kIconColors}};

// ---------------------------------------------------------------------------
// Dialog template 100: Tools
// ---------------------------------------------------------------------------
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// BS_AUTOCHECKBOX lets the control turn its own tick on and off at a click, so the dialog code
// reads the state and need not toggle it.
constexpr ULONG kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// The style keeps typed input to digits but sets no range. Limits and values have to be given to
// the control at run time.
constexpr ULONG kSpin = WS_VISIBLE | WS_GROUP | WS_TABSTOP | SPBS_MASTER | SPBS_NUMERICONLY | SPBS_JUSTRIGHT;
// Labels have no WS_TABSTOP, so Tab passes over them. WS_GROUP on each one starts a new group,
// which keeps the arrow keys from running on across it from the controls before.
constexpr ULONG kStatic = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
// The font is written as point size, dot, face name, so this is 10 point Helv.
constexpr PCSZ kHelv = "10.Helv";

// A row gives class, id, text, x, y, width, height, style and font. The origin is the lower left
// corner, so a larger y is higher up: Deriv at 143 with height 14 ends at 157, just under the
// dialog's height of 158. The button rows step by 14 (101, 115, 129, 143) and the spin buttons by
// 12 (47, 59, 71), their own heights, so they touch without overlapping.
const DlgItemTemplate kToolsItems[] = {
    {DlgClass::PushButton, IDD_DERIV, "Deriv", 3, 143, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_INTEG, "Integ", 42, 143, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_SPLINES, "Splines", 42, 101, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_FFT, "FFT", 3, 129, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_IFFT, "IFFT", 42, 129, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_1TLANG, "1T Lang", 3, 115, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_2TLANG, "2T Lang", 42, 115, 35, 14, kButton, kHelv},
    {DlgClass::PushButton, IDD_WAVE, "Wave", 3, 101, 35, 14, kButton, kHelv},
    {DlgClass::CheckBox, IDD_YLOG, "Y Log", 2, 32, 31, 10, kCheck, kHelv},
    {DlgClass::PushButton, IDD_SMOOTH, "Smooth", 6, 83, 35, 14, kButton, kHelv},
    {DlgClass::SpinButton, IDD_LOWFREQ, "", 44, 71, 36, 12, kSpin, kHelv},
    {DlgClass::SpinButton, IDD_HIFREQ, "", 44, 59, 36, 12, kSpin, kHelv},
    {DlgClass::StaticText, IDD_LOWFREQ_LABEL, "Low Freq", 6, 72, 37, 11, kStatic, kHelv},
    {DlgClass::StaticText, IDD_HIFREQ_LABEL, "Hi Freq", 6, 60, 37, 11, kStatic, kHelv},
    {DlgClass::StaticText, IDD_THRESHOLD_LABEL, "Threshold", 6, 48, 37, 11, kStatic, kHelv},
    {DlgClass::SpinButton, IDD_THRESHOLD, "", 44, 47, 36, 12, kSpin, kHelv},
    {DlgClass::CheckBox, IDD_LINEAR, "Linear Smoothing", 2, 22, 74, 10, kCheck, kHelv},
    {DlgClass::CheckBox, IDD_SCALEEACH, "Scale Each Col", 2, 12, 74, 10, kCheck, kHelv},
    {DlgClass::CheckBox, IDD_SINGLECOL, "Read Single Col", 2, 2, 74, 10, kCheck, kHelv},
    {DlgClass::GroupBox, IDD_GROUP, "", 2, 43, 81, 61, WS_VISIBLE | WS_GROUP | SS_GROUPBOX, nullptr},
};

// ---------------------------------------------------------------------------
// Dialog template 300: Import, shown by WinProcessDlg; Tab follows this order
// ---------------------------------------------------------------------------
constexpr ULONG kLines = WS_VISIBLE | WS_TABSTOP | MLS_READONLY;
// CBS_DROPDOWNLIST permits a choice from the list but no typing, so the selection is one of the
// entries inserted. The template has no field for entries; they must be filled in at run time.
constexpr ULONG kList = WS_VISIBLE | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST;

// Each label stands directly before the control it names, and this order has to survive an edit
// because the ~ key of a label leads to the control after it. The fields, the second combo box and
// Cancel all end at x = 314 (6 + 308, 206 + 108, 264 + 50), which leaves a margin of 6 in the
// width of 320.
const DlgItemTemplate kImportItems[] = {
    {DlgClass::StaticText, IDD_IMPORT_LINES_LABEL, "The file's first ~lines:", 6, 206, 200, 10, kStatic,
     kHelv},
    {DlgClass::MultiLineText, IDD_IMPORT_LINES, "", 6, 148, 308, 57, kLines, kHelv},
    {DlgClass::StaticText, IDD_IMPORT_COLUMNS_LABEL, "The ~columns they give:", 6, 134, 200, 10, kStatic,
     kHelv},
    {DlgClass::MultiLineText, IDD_IMPORT_COLUMNS, "", 6, 76, 308, 57, kLines, kHelv},
    {DlgClass::StaticText, IDD_IMPORT_SEPARATOR_LABEL, "~Separator:", 6, 60, 44, 10, kStatic, kHelv},
    {DlgClass::ComboBox, IDD_IMPORT_SEPARATOR, "", 52, 58, 80, 13, kList, kHelv},
    {DlgClass::StaticText, IDD_IMPORT_X_LABEL, "~x values:", 160, 60, 44, 10, kStatic, kHelv},
    {DlgClass::ComboBox, IDD_IMPORT_X, "", 206, 58, 108, 13, kList, kHelv},
    {DlgClass::CheckBox, IDD_IMPORT_HEADER, "~Header line gives the names", 6, 44, 150, 10, kCheck, kHelv},
    {DlgClass::CheckBox, IDD_IMPORT_DECIMAL, "~Decimal comma", 160, 44, 150, 10, kCheck, kHelv},
    {DlgClass::StaticText, IDD_IMPORT_NOTICE, "", 6, 24, 308, 18, kStatic, kHelv},
    {DlgClass::PushButton, DID_OK, "OK", 206, 6, 50, 14, kButton, kHelv},
    {DlgClass::PushButton, DID_CANCEL, "Cancel", 264, 6, 50, 14, kButton, kHelv},
};

// Tools carries WS_VISIBLE and appears as soon as it is created. Import leaves it out, so its
// controls can be filled before WinProcessDlg shows it. The item counts come from std::size and
// follow the tables by themselves.
const DlgTemplate kDialogs[] = {
    {IDD_TOOLS, "Tools", 65, 43, 86, 158, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
     FCF_TITLEBAR, kToolsItems, std::size(kToolsItems)},
    {IDD_IMPORT, "Import", 40, 40, 320, 220, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, FCF_TITLEBAR,
     kImportItems, std::size(kImportItems)},
};

// ---------------------------------------------------------------------------
// String table
// ---------------------------------------------------------------------------
const StringEntry kStrings[] = {
    {IDS_TITLE, "Tessary"},
    {IDS_OPEN, "Open Data File"},
    {IDS_SAVE, "Save Modified Data"},
    {IDS_SEPARATOR, " - "},
    {IDS_ALLFILES, "*"},
    {IDS_CANTOPEN, "Unable to open selected file"},
    {IDS_CANTALLOC, "Unable to allocate memory to display selected file"},
    {IDS_CANTREAD, "Unable to read selected file"},
    {IDS_EXPORT, "Export Picture"},
    {IDS_IMPORT, "Import"},
};

}  // namespace

// The fields are filled by position, as pairs of table and count: menus, accelerators, icons,
// dialogs, strings. Swapping a pair or parting a table from its count would make a lookup run over
// the wrong length.
const ResourceModule ProgramResources = {
    kMenus,   std::size(kMenus),   kAccels,  std::size(kAccels),  kIcons, std::size(kIcons),
    kDialogs, std::size(kDialogs), kStrings, std::size(kStrings),
};

// Passes the address of a module with static storage, as are the tables it points to, so the
// pointer stays valid for the whole run.
void RegisterProgramResources() { WinRegisterResources(&ProgramResources); }
