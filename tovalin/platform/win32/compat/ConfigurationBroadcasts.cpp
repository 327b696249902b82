#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"

// Until the window manager is in, no window can be named, notified or placed.

HMONITOR MonitorFromWindow(HWND, DWORD)
{
    return nullptr;
}

UINT GetDpiForWindow(HWND)
{
    return 0;
}

namespace Win32Compat::Internal {

void ResetSessionNotifications()
{
}

void BroadcastToTopLevelWindows(UINT, WPARAM, LPARAM)
{
}

} // namespace Win32Compat::Internal
