#pragma once

// Device contexts. So far only the screen's: GetDC(nullptr) hands out a DC
// whose capabilities describe the primary screen at the system DPI.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int DESKTOPVERTRES = 117;
inline constexpr int DESKTOPHORZRES = 118;

// GetDC of a window fails (null) until windows have device contexts.
HDC GetDC(HWND window);
// 1 when the DC was handed out by GetDC and is now released, else 0.
int ReleaseDC(HWND window, HDC dc);
// 0 for an unknown DC or index.
int GetDeviceCaps(HDC dc, int index);
