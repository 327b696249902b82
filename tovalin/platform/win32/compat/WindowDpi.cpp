#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"

#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/WinUser.h"

// The monitor and DPI of a window, from the window manager's rectangle.

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT rect {};
    if (!GetWindowRect(window, &rect))
        return nullptr;
    return MonitorFromRect(&rect, flags);
}

UINT GetDpiForWindow(HWND window)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (Win32Compat::Internal::ProcessDpiAwareness() != Win32Compat::Internal::DpiAwareness::PerMonitorAware)
        return GetDpiForSystem();
    const auto monitor = Win32Compat::Internal::FindMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    return monitor ? monitor->display.dpiX : GetDpiForSystem();
}
