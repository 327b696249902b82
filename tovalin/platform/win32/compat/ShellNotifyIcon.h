#pragma once

// The taskbar's notification area: icons that a window adds, changes and
// removes with Shell_NotifyIconW, their balloons, and the callback messages
// the shell sends the window when the user acts on an icon.
//
// The shell here is virtual: it keeps the icons in process and tells their
// windows what the test interface (ShellTesting.h) makes the user do. A shell
// restart drops every icon and posts the registered "TaskbarCreated" message
// to every top-level window.

#include "tovalin/platform/win32/compat/Unknwn.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstddef>

inline constexpr DWORD NIM_ADD = 0x00000000;
inline constexpr DWORD NIM_MODIFY = 0x00000001;
inline constexpr DWORD NIM_DELETE = 0x00000002;
inline constexpr DWORD NIM_SETFOCUS = 0x00000003;
inline constexpr DWORD NIM_SETVERSION = 0x00000004;

inline constexpr UINT NIF_MESSAGE = 0x00000001;
inline constexpr UINT NIF_ICON = 0x00000002;
inline constexpr UINT NIF_TIP = 0x00000004;
inline constexpr UINT NIF_STATE = 0x00000008;
inline constexpr UINT NIF_INFO = 0x00000010;
inline constexpr UINT NIF_GUID = 0x00000020;
inline constexpr UINT NIF_REALTIME = 0x00000040;
inline constexpr UINT NIF_SHOWTIP = 0x00000080;

inline constexpr DWORD NIS_HIDDEN = 0x00000001;
inline constexpr DWORD NIS_SHAREDICON = 0x00000002;

inline constexpr DWORD NIIF_NONE = 0x00000000;
inline constexpr DWORD NIIF_INFO = 0x00000001;
inline constexpr DWORD NIIF_WARNING = 0x00000002;
inline constexpr DWORD NIIF_ERROR = 0x00000003;
inline constexpr DWORD NIIF_USER = 0x00000004;
inline constexpr DWORD NIIF_NOSOUND = 0x00000010;
inline constexpr DWORD NIIF_LARGE_ICON = 0x00000020;
inline constexpr DWORD NIIF_RESPECT_QUIET_TIME = 0x00000080;
inline constexpr DWORD NIIF_ICON_MASK = 0x0000000F;

inline constexpr UINT NOTIFYICON_VERSION = 3;
inline constexpr UINT NOTIFYICON_VERSION_4 = 4;

// Notifications in the low word of the callback's lParam (WM_USER + n).
inline constexpr UINT NIN_SELECT = 0x0400;
inline constexpr UINT NINF_KEY = 0x1;
inline constexpr UINT NIN_KEYSELECT = NIN_SELECT | NINF_KEY;
inline constexpr UINT NIN_BALLOONSHOW = 0x0402;
inline constexpr UINT NIN_BALLOONHIDE = 0x0403;
inline constexpr UINT NIN_BALLOONTIMEOUT = 0x0404;
inline constexpr UINT NIN_BALLOONUSERCLICK = 0x0405;
inline constexpr UINT NIN_POPUPOPEN = 0x0406;
inline constexpr UINT NIN_POPUPCLOSE = 0x0407;

// Mouse and menu messages the shell reports besides those of WinUserHooks.h.
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;

// 976 bytes on 64-bit Windows.
struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

// The sizes of the record's earlier versions, which the shell accepts too.
inline constexpr DWORD NOTIFYICONDATAW_V1_SIZE = static_cast<DWORD>(offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(WCHAR));
inline constexpr DWORD NOTIFYICONDATAW_V2_SIZE = static_cast<DWORD>(offsetof(NOTIFYICONDATAW, guidItem));
inline constexpr DWORD NOTIFYICONDATAW_V3_SIZE = static_cast<DWORD>(offsetof(NOTIFYICONDATAW, hBalloonIcon));

// 40 bytes on 64-bit Windows.
struct NOTIFYICONIDENTIFIER {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    GUID guidItem;
};
using PNOTIFYICONIDENTIFIER = NOTIFYICONIDENTIFIER*;

// An icon is named by guidItem when NIF_GUID is set, else by hWnd and uID.
// FALSE when the record's size is unknown, the icon is already there
// (NIM_ADD) or missing (every other message), the window does not exist,
// or the version asked for is not one the shell knows.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

// The icon's rectangle in screen coordinates: S_OK, or E_INVALIDARG for a
// bad identifier and E_FAIL when the icon is not on the taskbar or hidden.
HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* iconLocation);
