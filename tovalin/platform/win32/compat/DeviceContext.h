#pragma once

// Device contexts of the screen and of windows. GetDC(nullptr) hands out a
// DC whose capabilities describe the primary screen at the system DPI and
// which reads as the composed desktop; a window's DC draws into the pixels
// that window presents: GetDC's from the client area's corner, clipped to
// it, GetWindowDC's from the window's.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int DESKTOPVERTRES = 117;
inline constexpr int DESKTOPHORZRES = 118;

inline constexpr UINT PW_CLIENTONLY = 0x00000001;
inline constexpr UINT PW_RENDERFULLCONTENT = 0x00000002;

inline constexpr DWORD WDA_NONE = 0x00000000;
inline constexpr DWORD WDA_MONITOR = 0x00000001;
inline constexpr DWORD WDA_EXCLUDEFROMCAPTURE = 0x00000011;

HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
// 1 when the DC was handed out by GetDC or GetWindowDC and is now released, else 0.
int ReleaseDC(HWND window, HDC dc);
// 0 for an unknown DC or index.
int GetDeviceCaps(HDC dc, int index);

// Copies what the window last presented into the DC's bitmap; a window that
// never presented draws black.
BOOL PrintWindow(HWND window, HDC dc, UINT flags);

// Only for top-level windows of this process. WDA_MONITOR and
// WDA_EXCLUDEFROMCAPTURE fail (ERROR_NOT_SUPPORTED) while the desktop is not
// composited, as on Windows without desktop composition: nothing could keep
// the window out of captures then.
BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity);
BOOL GetWindowDisplayAffinity(HWND window, DWORD* affinity);

namespace Win32Compat {

// Windows takes WDA_EXCLUDEFROMCAPTURE from Windows 10 build 19041 on; this
// layer takes it whatever RtlGetVersion reports (here the kernel's version,
// not a Windows build), failing the call where the desktop cannot honour it.
inline constexpr bool ExcludesFromCaptureAtAnyVersion = true;

} // namespace Win32Compat
