#pragma once

// The user's session: notifications of session changes (lock, unlock,
// connect, ...) to registered windows, and the messages with which the
// session's end is announced to top-level windows.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
inline constexpr DWORD NOTIFY_FOR_ALL_SESSIONS = 1;

// wParam of WM_WTSSESSION_CHANGE; lParam is the session id.
inline constexpr WPARAM WTS_CONSOLE_CONNECT = 0x1;
inline constexpr WPARAM WTS_CONSOLE_DISCONNECT = 0x2;
inline constexpr WPARAM WTS_REMOTE_CONNECT = 0x3;
inline constexpr WPARAM WTS_REMOTE_DISCONNECT = 0x4;
inline constexpr WPARAM WTS_SESSION_LOGON = 0x5;
inline constexpr WPARAM WTS_SESSION_LOGOFF = 0x6;
inline constexpr WPARAM WTS_SESSION_LOCK = 0x7;
inline constexpr WPARAM WTS_SESSION_UNLOCK = 0x8;
inline constexpr WPARAM WTS_SESSION_REMOTE_CONTROL = 0x9;
inline constexpr WPARAM WTS_SESSION_CREATE = 0xA;
inline constexpr WPARAM WTS_SESSION_TERMINATE = 0xB;

// The end of the session: WM_QUERYENDSESSION asks every top-level window
// whether the session may end (TRUE lets it), then WM_ENDSESSION tells each
// whether it does (wParam TRUE) or not. lParam carries the ENDSESSION_* flags
// (none for a shut-down or restart).
inline constexpr LPARAM ENDSESSION_CLOSEAPP = 0x00000001;
inline constexpr LPARAM ENDSESSION_CRITICAL = 0x40000000;
inline constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);

// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist,
// ERROR_INVALID_PARAMETER for other flags. Each registration needs its own
// unregistration; a destroyed window's registrations end with it.
BOOL WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND window);
