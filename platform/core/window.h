// Windows, window classes, window procedures and the frame window.
#pragma once

#include "platform/types.h"

// Anchor block of the calling thread; the first call of a thread that may
// own windows also starts the backend and makes the plot's font.
// WinTerminate on that thread ends what WinInitialize started.
HAB WinInitialize(ULONG options);

BOOL WinTerminate(HAB hab);

BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG classStyle, ULONG windowWords);

// A standard frame window with its client window of class `className`.
// The client receives WM_CREATE and then WM_SIZE before this returns.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ className, PCSZ title,
                        ULONG clientStyle, HMODULE resources, ULONG resourceId, HWND* client);

// Sends WM_DESTROY to the window and to every window it owns or parents,
// exactly once each, then frees them. Destroying a window that is already
// being destroyed does nothing.
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinSetWindowText(HWND hwnd, PCSZ text);
// Copies at most `length` characters including the terminator; returns the length copied.
LONG WinQueryWindowText(HWND hwnd, LONG length, PSZ text);
// The window's class name, as WinQueryWindowText copies text.
LONG WinQueryClassName(HWND hwnd, LONG length, PSZ name);
// QWS_ID gives the window's id; 0 for other indices or no window.
constexpr LONG QWS_ID = -1;
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinInvalidateRegion(HWND hwnd, PVOID region, BOOL includeChildren);
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* update);
BOOL WinEndPaint(HPS hps);

// The window's rectangle in its own device coordinates (origin lower-left).
// Safe to call from any thread.
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect);
HWND WinQueryWindow(HWND hwnd, LONG relation);
// Maps points between the coordinates of two windows; HWND_DESKTOP is the
// screen with its origin at the lower-left corner.
BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count);
BOOL WinSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
// Shows or hides a frame part such as the status bar (or a frame or dialog).
BOOL WinShowWindow(HWND hwnd, BOOL show);
// Shows a rubber-band rectangle over a client window's picture, in its
// device coordinates, or hides it (null). The picture stays as it is.
BOOL WinShowTrackRect(HWND hwnd, const RECTL* rect);
HWND WinQueryFocus(HWND desktop);
HWND WinWindowFromID(HWND parent, ULONG id);
