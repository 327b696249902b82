#pragma once

// Placement of windows with the messages Windows sends for it.
//
// SetWindowPos (and ShowWindow, MoveWindow, SetWindowPlacement and
// EndDeferWindowPos, which all end in it) sends, in this order:
// WM_WINDOWPOSCHANGING (the window may change the WINDOWPOS), WM_GETMINMAXINFO
// when a sizable window is sized, WM_NCCALCSIZE when the size changes or
// SWP_FRAMECHANGED is given, activation messages, then WM_WINDOWPOSCHANGED,
// from which DefWindowProcW sends WM_MOVE and WM_SIZE. CreateWindowExW sends
// WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, then shows a
// window created with WS_VISIBLE.
//
// Activation sends WM_ACTIVATEAPP (when the active thread changes),
// WM_NCACTIVATE and WM_ACTIVATE to the window losing activation and then to
// the window gaining it; DefWindowProcW's WM_ACTIVATE gives the focus to the
// activated window (WM_KILLFOCUS, then WM_SETFOCUS).

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"

inline constexpr UINT WM_QUERYOPEN = 0x0013;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CHILDACTIVATE = 0x0022;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCACTIVATE = 0x0086;

// WM_ACTIVATE's low word of wParam.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE's wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
inline constexpr WPARAM SIZE_MAXSHOW = 3;
inline constexpr WPARAM SIZE_MAXHIDE = 4;

// WM_SHOWWINDOW's lParam: 0 when ShowWindow was called.
inline constexpr LPARAM SW_PARENTCLOSING = 1;
inline constexpr LPARAM SW_OTHERZOOM = 2;
inline constexpr LPARAM SW_PARENTOPENING = 3;
inline constexpr LPARAM SW_OTHERUNZOOM = 4;

inline constexpr int SW_MAX = 11;

// WM_NCCALCSIZE's answers when wParam is TRUE.
inline constexpr LRESULT WVR_ALIGNTOP = 0x0010;
inline constexpr LRESULT WVR_ALIGNLEFT = 0x0020;
inline constexpr LRESULT WVR_ALIGNBOTTOM = 0x0040;
inline constexpr LRESULT WVR_ALIGNRIGHT = 0x0080;
inline constexpr LRESULT WVR_HREDRAW = 0x0100;
inline constexpr LRESULT WVR_VREDRAW = 0x0200;
inline constexpr LRESULT WVR_REDRAW = WVR_HREDRAW | WVR_VREDRAW;
inline constexpr LRESULT WVR_VALIDRECTS = 0x0400;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;
using PWINDOWPOS = WINDOWPOS*;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;
using PMINMAXINFO = MINMAXINFO*;

// With wParam TRUE, rgrc[0] holds the new window rectangle (the window
// answers the new client rectangle there), rgrc[1] the old window rectangle
// and rgrc[2] the old client rectangle, all in the parent's client
// coordinates (screen coordinates for a top-level window).
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    PWINDOWPOS lppos;
};
using LPNCCALCSIZE_PARAMS = NCCALCSIZE_PARAMS*;

inline constexpr UINT WPF_SETMINPOSITION = 0x0001;
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;
inline constexpr UINT WPF_ASYNCWINDOWPLACEMENT = 0x0004;

// length must be sizeof(WINDOWPLACEMENT) (44). rcNormalPosition is in
// workspace coordinates, which on this desktop (no taskbar docked at the top
// or left of the primary monitor) equal screen coordinates.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
using PWINDOWPLACEMENT = WINDOWPLACEMENT*;
using LPWINDOWPLACEMENT = WINDOWPLACEMENT*;

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);

using HDWP = struct HDWP__*;

// A deferred set of SetWindowPos calls, carried out together by
// EndDeferWindowPos. A failed DeferWindowPos frees the set and returns null.
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP info, HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL EndDeferWindowPos(HDWP info);

// Gives a window another parent (null: the desktop); answers the previous
// parent. The window keeps its place on the screen.
HWND SetParent(HWND window, HWND newParent);

inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
inline constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

// The child of `parent` that holds a point given in `parent`'s client
// coordinates, `parent` itself when none does, null when the point lies
// outside `parent`.
HWND ChildWindowFromPoint(HWND parent, POINT point);
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
