#include "tovalin/platform/win32/compat/ConfigurationTesting.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/WinUser.h"

namespace Win32Compat::Internal {

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

void BroadcastToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (HWND window : TopLevelWindows()) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, configurationMessageTimeoutMs, &result);
    }
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void ResetConfiguration()
{
    Internal::ResetDisplays();
    Internal::ResetDpiAwareness();
    Internal::ResetSystemMetrics();
    Internal::ResetInterfaceSettings();
    Internal::ResetLocale();
    Internal::ResetExecutionStates();
    Internal::ResetSessionNotifications();
    ClearRegistry();
    for (const char* name : { "SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
             "GetSystemMetricsForDpi", "AdjustWindowRectExForDpi" })
        SetProcedureAvailable(name, true);
}

void BroadcastSettingChange(UINT action, std::optional<std::u16string> area)
{
    const LPARAM lParam = area ? reinterpret_cast<LPARAM>(area->c_str()) : 0;
    Internal::BroadcastToTopLevelWindows(WM_SETTINGCHANGE, action, lParam);
}

} // namespace Win32Compat::Testing
