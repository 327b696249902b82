#pragma once

// Icons and cursors: made from a mask and a 32-bit colour bitmap, drawn
// with their alpha, and the cursor the desktop shows.

#include "tovalin/platform/win32/compat/WinGdi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

inline LPCWSTR MakeIntResourceW(WORD id)
{
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) MakeIntResourceW(static_cast<WORD>(i))
#endif
#ifndef IDC_ARROW
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#endif
#ifndef IDI_APPLICATION
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#endif

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;
inline constexpr UINT DI_COMPAT = 0x0004;
inline constexpr UINT DI_DEFAULTSIZE = 0x0008;

inline constexpr DWORD CURSOR_SHOWING = 0x00000001;
inline constexpr DWORD CURSOR_SUPPRESSED = 0x00000002;

struct CURSORINFO {
    DWORD cbSize;
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
};
using PCURSORINFO = CURSORINFO*;

// The icon copies the bitmaps: the caller still owns and deletes them.
HICON CreateIconIndirect(PICONINFO info);
// Hands out new copies of the mask and colour bitmaps, which the caller deletes.
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON CopyIcon(HICON icon);
// The shared system icons and cursors (LoadIconW, LoadCursorW) stay: destroying one does nothing.
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
// Widths of 0 with DI_DEFAULTSIZE clear mean the icon's own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFreeBrush,
    UINT flags);

// Only the system's own icons and cursors (a null instance) are known.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorInfo(PCURSORINFO info);
