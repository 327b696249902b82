#pragma once

// Window state on the virtual desktop: the Z order of top-level windows,
// moving and sizing, enabled and minimised or maximised state, activation,
// the foreground window and keyboard focus, and the desktop's own windows.
//
// Z order: a new top-level window goes on top of its band; windows with
// WS_EX_TOPMOST form a band above all others. EnumWindows lists top-level
// windows top first.
//
// Foreground: as on Windows, SetForegroundWindow succeeds only while this
// process owns the foreground window or there is none; each thread (or
// group of threads joined by AttachThreadInput) has its own active and
// focus window.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinUser.h"

inline const HWND HWND_TOP = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0));
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<LONG_PTR>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2));

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOREPOSITION = SWP_NOOWNERZORDER;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline constexpr UINT SWP_DEFERERASE = 0x2000;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

inline constexpr int SW_FORCEMINIMIZE = 11;

inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;

// Moves, sizes and reorders a window; without SWP_NOACTIVATE a top-level
// window is also activated.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND window);

BOOL IsWindowEnabled(HWND window);
// Answers whether the window was disabled before the call.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);

// The desktop window is a fixed handle that no enumeration lists; the shell
// window is null until a test names one.
HWND GetDesktopWindow();
HWND GetShellWindow();

HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetFocus();
HWND SetFocus(HWND window);
BOOL IsChild(HWND parent, HWND window);
BOOL AttachThreadInput(DWORD attachThreadId, DWORD attachToThreadId, BOOL attach);

// The topmost visible, enabled, uncloaked top-level window under the point.
HWND WindowFromPoint(POINT point);

BOOL PtInRect(const RECT* rect, POINT point);
BOOL IntersectRect(LPRECT result, const RECT* first, const RECT* second);
BOOL IsRectEmpty(const RECT* rect);
