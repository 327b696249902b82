#pragma once

// System-wide parameters of the user interface: high contrast, animation,
// the work area, the double-click time. The layer's test interface sets them
// and announces each change to top-level windows with WM_SETTINGCHANGE:
// wParam the SPI_SET* action (0 when none applies), lParam null or the name
// of the changed area (u"intl" for the locale).

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr UINT SPI_SETDOUBLECLICKTIME = 0x0020;
inline constexpr UINT SPI_SETWORKAREA = 0x002F;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETHIGHCONTRAST = 0x0042;
inline constexpr UINT SPI_SETHIGHCONTRAST = 0x0043;
inline constexpr UINT SPI_SETDRAGWIDTH = 0x004C;
inline constexpr UINT SPI_SETDRAGHEIGHT = 0x004D;
inline constexpr UINT SPI_GETCLIENTAREAANIMATION = 0x1042;
inline constexpr UINT SPI_SETCLIENTAREAANIMATION = 0x1043;

inline constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
inline constexpr UINT SPIF_SENDCHANGE = 0x0002;
inline constexpr UINT SPIF_SENDWININICHANGE = SPIF_SENDCHANGE;

inline constexpr DWORD HCF_HIGHCONTRASTON = 0x00000001;
inline constexpr DWORD HCF_AVAILABLE = 0x00000002;
inline constexpr DWORD HCF_HOTKEYACTIVE = 0x00000004;
inline constexpr DWORD HCF_CONFIRMHOTKEY = 0x00000008;
inline constexpr DWORD HCF_HOTKEYSOUND = 0x00000010;
inline constexpr DWORD HCF_INDICATOR = 0x00000020;
inline constexpr DWORD HCF_HOTKEYAVAILABLE = 0x00000040;

// cbSize 16. On return lpszDefaultScheme points to the system's own copy of
// the scheme name, which stays valid for the life of the process.
struct HIGHCONTRASTW {
    UINT cbSize;
    DWORD dwFlags;
    LPWSTR lpszDefaultScheme;
};

// Answers SPI_GETHIGHCONTRAST (uiParam and cbSize must both be
// sizeof(HIGHCONTRASTW)), SPI_GETCLIENTAREAANIMATION (a BOOL) and
// SPI_GETWORKAREA (the primary monitor's work area, a RECT); other actions
// fail with ERROR_INVALID_SPI_VALUE.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

// Milliseconds; 500 unless the layer's test interface sets another.
UINT GetDoubleClickTime();
