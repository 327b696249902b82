#pragma once

// The monitors of the virtual desktop and the mouse cursor on it.
//
// Monitors come from a configuration that the layer's test interface sets
// (by default one 1920×1080 monitor at 96 DPI); a new configuration is
// announced to top-level windows with WM_DISPLAYCHANGE (wParam the bits per
// pixel, lParam the primary monitor's width and height as low and high word). Coordinates are physical
// pixels of the virtual screen whatever the process's DPI awareness.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;

inline constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;
inline constexpr int CCHDEVICENAME = 32;

// cbSize 40.
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

// cbSize 104.
struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[CCHDEVICENAME];
};
using LPMONITORINFOEXW = MONITORINFOEXW*;

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, LPRECT monitorRect, LPARAM data);

// Only a null DC is supported: the callback is given each monitor's
// rectangle in virtual-screen coordinates, and a clip rectangle only limits
// the monitors to those that intersect it.
BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);

BOOL GetCursorPos(LPPOINT point);
