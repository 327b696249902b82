/*
 * Answers window order and owner queries from a list of the top-level windows, taken afresh for
 * the call through EnumWindows, top first. GetTopWindow reads its front, and GetWindow finds the
 * window in it and steps one place either way. The owner query reads the window's own long values
 * instead and needs no list.
 */
#include "tovalin/platform/win32/compat/WinUserZOrder.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <vector>

namespace Win32Compat::Internal {

namespace {

BOOL CollectZOrderWindow(HWND window, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
    return TRUE;
}

// EnumWindows gives the top-level windows top first.
std::vector<HWND> TopLevelWindowsInZOrder()
{
    std::vector<HWND> windows;
    EnumWindows(CollectZOrderWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace

} // namespace Win32Compat::Internal

BOOL EnumDesktopWindows(HDESK desktop, WNDENUMPROC callback, LPARAM lParam)
{
    if (desktop != nullptr)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    return EnumWindows(callback, lParam);
}

HWND GetTopWindow(HWND window)
{
    // Child windows keep no Z order here, so only the desktop has a top window.
    if (window != nullptr)
        return nullptr;
    const std::vector<HWND> windows = Win32Compat::Internal::TopLevelWindowsInZOrder();
    return windows.empty() ? nullptr : windows.front();
}

HWND GetWindow(HWND window, UINT command)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (command == GW_OWNER)
        return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0
            ? nullptr
            : reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT));
    // GW_OWNER was answered above, so what passes this test is one of the four sibling commands,
    // which lets the switch below take its default as GW_HWNDPREV.
    if (command > GW_HWNDPREV) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::vector<HWND> windows = Win32Compat::Internal::TopLevelWindowsInZOrder();
    const auto found = std::find(windows.begin(), windows.end(), window);
    // A child window is not in the list, and gets null without an error code.
    if (found == windows.end())
        return nullptr;
    switch (command) {
    case GW_HWNDFIRST:
        return windows.front();
    case GW_HWNDLAST:
        return windows.back();
    case GW_HWNDNEXT:
        return found + 1 == windows.end() ? nullptr : *(found + 1);
    default:
        return found == windows.begin() ? nullptr : *(found - 1);
    }
}
