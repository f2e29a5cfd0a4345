// Basic types, handles and constants of the windowing layer.
//
// The program is written against a message-passing window system; this
// header gives it the names it expects, with our own definitions. Values
// are ours except where the program's own data depend on them (WM_USER,
// the MB_* styles, MBID_*, BN_CLICKED, SPBN_ENDSPIN).
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = unsigned char;
using BOOL = std::uint32_t;
using APIRET = std::uint32_t;
using PVOID = void*;
using PSZ = char*;
using PCSZ = const char*;
using ATOM = std::uint32_t;
using TID = std::uint32_t;
using HMODULE = std::uintptr_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// Results of the kernel calls (Dos*), by the old platform's numbers.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_NOT_SUPPORTED = 50;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_INVALID_PCLASS = 307;    // a priority class the system refuses
constexpr APIRET ERROR_INVALID_THREADID = 309;  // no such thread, or the caller itself

// Message parameters carry either small integers or pointers.
using MPARAM = void*;
using MRESULT = void*;

inline MPARAM MPFROMLONG(std::uintptr_t l) { return reinterpret_cast<MPARAM>(l); }
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
  return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(lo) | (static_cast<std::uintptr_t>(hi) << 16));
}
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFFu); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((LONGFROMMP(mp) >> 16) & 0xFFFFu); }
inline PVOID PVOIDFROMMP(MPARAM mp) { return mp; }
inline MRESULT MRFROMLONG(std::uintptr_t l) { return reinterpret_cast<MRESULT>(l); }
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr)); }

// ---------------------------------------------------------------------------
// Handles: opaque records owned by the layer
// ---------------------------------------------------------------------------
struct QueueRec;
struct PresentationSpace;
struct AtomTableRec;

// A window handle is a number the layer looks up in its window table, never
// a pointer: a handle kept after its window was destroyed names no window,
// not even one created later. HwndTag is never defined.
struct HwndTag;
using HWND = HwndTag*;
using HMQ = QueueRec*;
using HPS = PresentationSpace*;
using HATOMTBL = AtomTableRec*;
using HAB = std::uintptr_t;

constexpr HWND NULLHANDLE_HWND = nullptr;
inline HWND HwndFromValue(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }
inline std::uintptr_t HwndValue(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }
#define HWND_DESKTOP (HwndFromValue(1))

using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------
struct POINTL {
  LONG x;
  LONG y;
};

struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};

struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
};

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_SIZE = 0x0007;
constexpr ULONG WM_COMMAND = 0x0020;
constexpr ULONG WM_CONTROL = 0x0030;
constexpr ULONG WM_SYSCOMMAND = 0x0021;
constexpr ULONG WM_INITDLG = 0x003B;
constexpr ULONG WM_CLOSE = 0x0029;
constexpr ULONG WM_QUIT = 0x002A;
constexpr ULONG WM_PAINT = 0x0023;
constexpr ULONG WM_ERASEBACKGROUND = 0x004F;
constexpr ULONG WM_BUTTON1DOWN = 0x0071;
constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
constexpr ULONG WM_BUTTON2DOWN = 0x0074;
// Pointer and keyboard input of a client window. Mouse messages: mp1 holds
// the pointer's device position (x low, y high, origin lower-left), the
// high word of mp2 the KC_* shift state. WM_MOUSEWHEEL: the low word of mp2
// the turn in eighths of a degree (120 a notch, positive away from the
// user). WM_CHAR: the low word of mp1 the KC_* flags, mp2 the character
// (low word) and the virtual key (high word). Both answer TRUE when used.
constexpr ULONG WM_MOUSEMOVE = 0x0070;
constexpr ULONG WM_BUTTON1UP = 0x0072;
constexpr ULONG WM_BUTTON2UP = 0x0075;
constexpr ULONG WM_CHAR = 0x007A;
constexpr ULONG WM_MOUSEWHEEL = 0x0090;

constexpr USHORT KC_CHAR = 0x0001;
constexpr USHORT KC_VIRTUALKEY = 0x0002;
constexpr USHORT KC_SHIFT = 0x0008;
constexpr USHORT KC_CTRL = 0x0010;
constexpr USHORT KC_ALT = 0x0020;

constexpr USHORT VK_HOME = 0x14;
constexpr USHORT VK_LEFT = 0x15;
constexpr USHORT VK_UP = 0x16;
constexpr USHORT VK_RIGHT = 0x17;
constexpr USHORT VK_DOWN = 0x18;
constexpr ULONG WM_USER = 0x1000;

constexpr USHORT SC_CLOSE = 0x8004;  // WM_SYSCOMMAND: the system menu's Close

// Sources of a WM_COMMAND (low word of mp2).
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;
constexpr USHORT CMDSRC_OTHER = 0;

// Command ids the dialog manager generates.
constexpr USHORT DID_OK = 1;
constexpr USHORT DID_CANCEL = 2;

// Control notifications and messages.
constexpr USHORT BN_CLICKED = 1;
constexpr USHORT SPBN_UPARROW = 0x20A;
constexpr USHORT SPBN_DOWNARROW = 0x20B;
constexpr USHORT SPBN_ENDSPIN = 0x20C;
constexpr USHORT SPBN_CHANGE = 0x20D;
constexpr USHORT SPBN_SETFOCUS = 0x20E;
constexpr USHORT SPBN_KILLFOCUS = 0x20F;

constexpr ULONG BM_QUERYCHECK = 0x0124;
constexpr ULONG BM_SETCHECK = 0x0125;
constexpr ULONG SPBM_SETTEXTLIMIT = 0x0201;
constexpr ULONG SPBM_SETLIMITS = 0x0202;
constexpr ULONG SPBM_SETCURRENTVALUE = 0x0203;
constexpr ULONG SPBM_QUERYVALUE = 0x0204;

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------
constexpr ULONG MB_OK = 0x0000;
constexpr ULONG MB_OKCANCEL = 0x0001;
constexpr ULONG MB_YESNO = 0x0004;
constexpr ULONG MB_ICONHAND = 0x0040;
constexpr ULONG MB_TYPEMASK = 0x000F;  // the buttons part of a style

constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_CANCEL = 2;
constexpr ULONG MBID_YES = 6;
constexpr ULONG MBID_NO = 7;
constexpr ULONG MBID_ERROR = 0xFFFF;

// ---------------------------------------------------------------------------
// Window styles, frame flags, class styles, positioning
// ---------------------------------------------------------------------------
constexpr ULONG WS_VISIBLE = 0x80000000u;
constexpr ULONG WS_CLIPSIBLINGS = 0x10000000u;
constexpr ULONG WS_SAVEBITS = 0x04000000u;
constexpr ULONG WS_GROUP = 0x00010000u;
constexpr ULONG WS_TABSTOP = 0x00020000u;

constexpr ULONG CS_SIZEREDRAW = 0x00000004u;

constexpr ULONG FCF_TITLEBAR = 0x00000001u;
constexpr ULONG FCF_SYSMENU = 0x00000002u;
constexpr ULONG FCF_MENU = 0x00000004u;
constexpr ULONG FCF_SIZEBORDER = 0x00000008u;
constexpr ULONG FCF_MINBUTTON = 0x00000010u;
constexpr ULONG FCF_MAXBUTTON = 0x00000020u;
constexpr ULONG FCF_MINMAX = FCF_MINBUTTON | FCF_MAXBUTTON;
constexpr ULONG FCF_ICON = 0x00004000u;
constexpr ULONG FCF_ACCELTABLE = 0x00008000u;
constexpr ULONG FCF_SHELLPOSITION = 0x00000400u;
constexpr ULONG FCF_TASKLIST = 0x00000800u;
constexpr ULONG FCF_STANDARD = 0x0000CC3Fu;
// A status bar below the client window: the frame's child FID_STATUSBAR,
// showing its window text.
constexpr ULONG FCF_STATUSBAR = 0x00100000u;
constexpr ULONG FID_STATUSBAR = 0x8010;

constexpr ULONG FS_DLGBORDER = 0x00000004u;

constexpr ULONG SWP_SIZE = 0x0001u;
constexpr ULONG SWP_MOVE = 0x0002u;
constexpr ULONG SWP_SHOW = 0x0008u;

constexpr LONG QW_PARENT = 5;
constexpr LONG QW_OWNER = 7;

// ---------------------------------------------------------------------------
// Colour indices of the default colour table
// ---------------------------------------------------------------------------
constexpr LONG CLR_WHITE = -2;
constexpr LONG CLR_BLACK = -1;
constexpr LONG CLR_BACKGROUND = 0;
constexpr LONG CLR_BLUE = 1;
constexpr LONG CLR_RED = 2;
constexpr LONG CLR_PINK = 3;
constexpr LONG CLR_GREEN = 4;
constexpr LONG CLR_CYAN = 5;
constexpr LONG CLR_YELLOW = 6;
constexpr LONG CLR_NEUTRAL = 7;
constexpr LONG CLR_DARKGRAY = 8;
constexpr LONG CLR_DARKBLUE = 9;
constexpr LONG CLR_DARKRED = 10;
constexpr LONG CLR_DARKPINK = 11;
constexpr LONG CLR_DARKGREEN = 12;
constexpr LONG CLR_DARKCYAN = 13;
constexpr LONG CLR_BROWN = 14;
constexpr LONG CLR_PALEGRAY = 15;
