#pragma once

// Walking the desktop's top-level windows in Z order.

#include "tovalin/platform/win32/compat/WinUser.h"

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;

using HDESK = struct HDESK__*;

// The null desktop is the calling thread's, the only one here.
BOOL EnumDesktopWindows(HDESK desktop, WNDENUMPROC callback, LPARAM lParam);
// With a null window, the top-level window at the top of the Z order.
HWND GetTopWindow(HWND window);
// Top-level windows only: the first, last, next lower or next higher
// window in Z order, or the owner.
HWND GetWindow(HWND window, UINT command);
