#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>

namespace Win32Compat::Internal {

namespace {

std::vector<HWND> SearchedWindowsLocked(WindowManager& manager, HWND parent)
{
    if (parent == nullptr)
        return TopLevelWindowsLocked(manager);
    std::vector<std::pair<std::uint64_t, HWND>> found;
    for (const auto& [value, window] : manager.windows) {
        const bool inScope = parent == HWND_MESSAGE ? window->messageOnly
                                                    : (window->style & WS_CHILD) != 0 && window->parent == parent;
        if (inScope)
            found.emplace_back(window->creationOrder, window->handle);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<HWND> handles;
    for (const auto& entry : found)
        handles.push_back(entry.second);
    return handles;
}

bool MatchesClass(const Window& window, LPCWSTR className, const std::u16string& foldedClass)
{
    if (className == nullptr)
        return true;
    if (IS_INTRESOURCE(className))
        return window.windowClass->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    return window.windowClass->foldedName == foldedClass;
}

} // namespace

} // namespace Win32Compat::Internal

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    if (parent != nullptr && parent != HWND_MESSAGE && Internal::FindWindowLocked(manager, parent) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (className != nullptr && !Internal::FindClassLocked(manager, className, nullptr)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const std::u16string foldedClass
        = className != nullptr && !IS_INTRESOURCE(className) ? Internal::FoldName(className) : std::u16string();
    const std::u16string foldedTitle = windowName != nullptr ? Internal::FoldName(windowName) : std::u16string();
    const std::vector<HWND> candidates = Internal::SearchedWindowsLocked(manager, parent);
    auto next = candidates.begin();
    if (childAfter != nullptr) {
        next = std::find(candidates.begin(), candidates.end(), childAfter);
        if (next == candidates.end())
            return nullptr;
        ++next;
    }
    for (; next != candidates.end(); ++next) {
        const Internal::Window* window = Internal::FindWindowLocked(manager, *next);
        if (!Internal::MatchesClass(*window, className, foldedClass))
            continue;
        if (windowName != nullptr && Internal::FoldName(window->title) != foldedTitle)
            continue;
        return *next;
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    return FindWindowExW(nullptr, nullptr, className, windowName);
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam)
{
    namespace Internal = Win32Compat::Internal;
    if (callback == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::vector<HWND> windows;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        windows = Internal::TopLevelWindowsLocked(Internal::Manager());
    }
    for (HWND window : windows) {
        // A callback may destroy windows that are still to come.
        if (IsWindow(window) && !callback(window, lParam))
            return FALSE;
    }
    return TRUE;
}
