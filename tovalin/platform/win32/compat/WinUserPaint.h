#pragma once

// Painting: each window keeps an update region (kept here as its bounding
// rectangle), and a thread whose queue holds nothing else gets WM_PAINT for
// its visible windows that have one. BeginPaint hands out a DC for the
// client area and validates it; layered windows compose with their alpha.

#include "tovalin/platform/win32/compat/WinGdi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYNCPAINT = 0x0088;

inline constexpr DWORD LWA_COLORKEY = 0x00000001;
inline constexpr DWORD LWA_ALPHA = 0x00000002;

// RedrawWindow flags the layer honours.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Client coordinates; a null rectangle means the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL RedrawWindow(HWND window, const RECT* update, void* region, UINT flags);
// Sends WM_PAINT at once when the window has a non-empty update region.
BOOL UpdateWindow(HWND window);
// The update region's bounding rectangle (empty when there is none);
// non-zero when the region is not empty.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);

// Sends WM_ERASEBKGND when the region asked for erasing, then validates it.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Only for windows with WS_EX_LAYERED (else ERROR_INVALID_PARAMETER).
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
// Only after SetLayeredWindowAttributes (else ERROR_INVALID_PARAMETER).
BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags);
