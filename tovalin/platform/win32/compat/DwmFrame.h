#pragma once

// The desktop window manager's frame calls: the frame extended into the
// client area, blur behind a window and DWM's part of the default window
// procedure. On the virtual desktop they are recorded per window and read
// back through FrameTesting.h.

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinGdiRegions.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

struct MARGINS {
    int cxLeftWidth;
    int cxRightWidth;
    int cyTopHeight;
    int cyBottomHeight;
};
using PMARGINS = MARGINS*;

inline constexpr DWORD DWM_BB_ENABLE = 0x00000001;
inline constexpr DWORD DWM_BB_BLURREGION = 0x00000002;
inline constexpr DWORD DWM_BB_TRANSITIONONMAXIMIZED = 0x00000004;

struct DWM_BLURBEHIND {
    DWORD dwFlags;
    BOOL fEnable;
    HRGN hRgnBlur;
    BOOL fTransitionOnMaximized;
};
using PDWM_BLURBEHIND = DWM_BLURBEHIND*;

// Values of DWMWA_NCRENDERING_POLICY.
enum DWMNCRENDERINGPOLICY : DWORD {
    DWMNCRP_USEWINDOWSTYLE = 0,
    DWMNCRP_DISABLED = 1,
    DWMNCRP_ENABLED = 2,
};

// Values of DWMWA_SYSTEMBACKDROP_TYPE.
enum DWM_SYSTEMBACKDROP_TYPE : DWORD {
    DWMSBT_AUTO = 0,
    DWMSBT_NONE = 1,
    DWMSBT_MAINWINDOW = 2,
    DWMSBT_TRANSIENTWINDOW = 3,
    DWMSBT_TABBEDWINDOW = 4,
};

// Values of DWMWA_WINDOW_CORNER_PREFERENCE.
enum DWM_WINDOW_CORNER_PREFERENCE : DWORD {
    DWMWCP_DEFAULT = 0,
    DWMWCP_DONOTROUND = 1,
    DWMWCP_ROUND = 2,
    DWMWCP_ROUNDSMALL = 3,
};

// E_HANDLE for a handle that names no window, E_INVALIDARG for a null
// argument.
HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins);
// The region (when DWM_BB_BLURREGION is set) is copied; the caller keeps
// and deletes its own.
HRESULT DwmEnableBlurBehindWindow(HWND window, const DWM_BLURBEHIND* blurBehind);
// DWM draws no caption buttons on the virtual desktop, so it never handles
// a message: FALSE, with *result 0.
BOOL DwmDefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
