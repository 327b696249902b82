/*
 * Default handling of window placement, activation and client-area messages. A size change passes
 * through twice: WM_WINDOWPOSCHANGING edits the proposed WINDOWPOS in place to fit the tracking
 * limits, and WM_WINDOWPOSCHANGED then reports the finished change as WM_SIZE and WM_MOVE. A
 * window procedure that handles the second message without passing it on here therefore gets
 * neither of those from this code.
 */
#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"

#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserPlacement.h"
#include "tovalin/platform/win32/compat/WindowPlacementInternal.h"

#include <algorithm>
#include <mutex>

namespace Win32Compat::Internal {

namespace {

constexpr UINT PlacementNoClientSize = 0x0800;
constexpr UINT PlacementNoClientMove = 0x1000;

// Keeps the low 16 bits of each value, so negative coordinates survive as two's complement words:
// (-8, 30) packs to 0x001EFFF8. A receiver has to sign-extend each word to get -8 back.
LPARAM PackWords(LONG low, LONG high)
{
    return static_cast<LPARAM>(
        static_cast<DWORD>(static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16));
}

DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

// Sizing a window asks it for its tracking limits and keeps the new size to them.
void KeepToTrackingLimits(HWND window, WINDOWPOS& position)
{
    const DWORD style = StyleOf(window);
    if ((position.flags & SWP_NOSIZE) != 0 || (style & WS_MINIMIZE) != 0)
        return;
    // A popup or child without a sizing frame is left at whatever size was asked for; a window
    // with neither style is still limited.
    if ((style & WS_THICKFRAME) == 0 && (style & (WS_POPUP | WS_CHILD)) != 0)
        return;
    RECT rect {};
    GetWindowRect(window, &rect);
    // The defaults go in first, so a window that ignores WM_GETMINMAXINFO is held to them. The
    // message is sent, not posted, because the handler writes into this local structure.
    MINMAXINFO info = DefaultMinMaxInfo(window, style, rect);
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // A maximized window is still asked for its limits, but its size is not clamped to them.
    if ((style & WS_MAXIMIZE) != 0)
        return;
    // The minimum wins when the limits contradict each other: with minimum 200, maximum 100 and cx
    // 150, the upper bound is raised to 200 and cx becomes 200.
    position.cx = std::min(std::max(position.cx, static_cast<int>(info.ptMinTrackSize.x)), static_cast<int>(std::max(info.ptMaxTrackSize.x, info.ptMinTrackSize.x)));
    position.cy = std::min(std::max(position.cy, static_cast<int>(info.ptMinTrackSize.y)), static_cast<int>(std::max(info.ptMaxTrackSize.y, info.ptMinTrackSize.y)));
}

void ReportPlacement(HWND window, const WINDOWPOS& position)
{
    bool owed = false;
    {
        // The flag is taken and cleared under the lock, so one call alone reports the owed
        // messages. The lock ends with this block, before any SendMessageW below runs window code
        // that may come back into the window manager.
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        if (Window* found = FindWindowLocked(manager, window)) {
            owed = found->needsSizeMessages;
            found->needsSizeMessages = false;
        }
    }
    const DWORD style = StyleOf(window);
    // Owed messages go out even when the flags say that the client area neither changed size nor
    // moved.
    if (owed || (position.flags & PlacementNoClientSize) == 0) {
        RECT client {};
        GetClientRect(window, &client);
        const WPARAM kind = (style & WS_MINIMIZE) != 0 ? SIZE_MINIMIZED
            : (style & WS_MAXIMIZE) != 0               ? SIZE_MAXIMIZED
                                                       : SIZE_RESTORED;
        // A client rectangle starts at (0, 0), so right and bottom are its width and height.
        SendMessageW(window, WM_SIZE, kind, PackWords(client.right, client.bottom));
    }
    if (owed || (position.flags & PlacementNoClientMove) == 0) {
        POINT origin {};
        ClientToScreen(window, &origin);
        // WM_MOVE carries the client origin in the parent's client coordinates for a child, and in
        // screen coordinates otherwise.
        const HWND parent = (style & WS_CHILD) != 0 ? GetParent(window) : nullptr;
        if (parent != nullptr)
            ScreenToClient(parent, &origin);
        SendMessageW(window, WM_MOVE, 0, PackWords(origin.x, origin.y));
    }
}

} // namespace

bool DefaultPlacementProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_WINDOWPOSCHANGING:
        if (lParam != 0)
            KeepToTrackingLimits(window, *reinterpret_cast<WINDOWPOS*>(lParam));
        result = 0;
        return true;
    case WM_WINDOWPOSCHANGED:
        if (lParam != 0)
            ReportPlacement(window, *reinterpret_cast<const WINDOWPOS*>(lParam));
        result = 0;
        return true;
    case WM_ACTIVATE:
        // An activated window that is not minimized takes the keyboard focus,
        // unless the focus already lies inside it.
        if ((wParam & 0xFFFF) != WA_INACTIVE && (wParam >> 16) == 0 && (StyleOf(window) & WS_MINIMIZE) == 0) {
            const HWND focus = GetFocus();
            if (focus != window && !IsChild(window, focus))
                SetFocus(window);
        }
        result = 0;
        return true;
    case WM_NCCALCSIZE:
        // A minimized window has no client area.
        if ((StyleOf(window) & WS_MINIMIZE) == 0 || lParam == 0)
            return false;
        {
            // With either value of wParam, lParam points at data that starts with the proposed
            // window rectangle. Collapsing it onto its top-left corner gives an empty client area.
            RECT& proposed = *reinterpret_cast<RECT*>(lParam);
            proposed.right = proposed.left;
            proposed.bottom = proposed.top;
        }
        result = 0;
        return true;
    default:
        return false;
    }
}

} // namespace Win32Compat::Internal
