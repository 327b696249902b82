#include "tovalin/platform/win32/compat/WinUserCoordinates.h"

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <mutex>

namespace Win32Compat::Internal {

namespace {

RECT ClientRectOfLocked(const Window& window)
{
    if (window.hasClientRect)
        return window.clientRect;
    return RECT { 0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top };
}

// The screen position of the window's client origin.
bool ClientOriginLocked(WindowManager& manager, HWND handle, POINT& origin)
{
    Window* found = FindWindowLocked(manager, handle);
    if (found == nullptr)
        return false;
    const RECT client = ClientRectOfLocked(*found);
    origin = POINT { found->rect.left + client.left, found->rect.top + client.top };
    return true;
}

} // namespace

} // namespace Win32Compat::Internal

BOOL GetClientRect(HWND window, LPRECT rect)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (rect == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const RECT client = Internal::ClientRectOfLocked(*found);
    *rect = RECT { 0, 0, client.right - client.left, client.bottom - client.top };
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    POINT origin {};
    if (point == nullptr || !Internal::ClientOriginLocked(manager, window, origin))
        return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    POINT origin {};
    if (point == nullptr || !Internal::ClientOriginLocked(manager, window, origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    // A null window stands for the screen.
    POINT fromOrigin {};
    POINT toOrigin {};
    if ((from != nullptr && !Internal::ClientOriginLocked(manager, from, fromOrigin))
        || (to != nullptr && !Internal::ClientOriginLocked(manager, to, toOrigin))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LONG dx = fromOrigin.x - toOrigin.x;
    const LONG dy = fromOrigin.y - toOrigin.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(static_cast<WORD>(dx) | (static_cast<DWORD>(static_cast<WORD>(dy)) << 16));
}
