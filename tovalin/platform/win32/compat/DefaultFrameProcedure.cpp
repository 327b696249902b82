#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"

#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/MouseInputDelivery.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserFrame.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WinUserPlacement.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Win32Compat::Internal {

namespace {

constexpr UINT FrameLoopEscapeKey = 0x1B;
constexpr UINT FrameLoopReturnKey = 0x0D;
constexpr int FrameLoopLeftButtonKey = 0x01;

struct FrameInsets {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct FrameGeometry {
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT window {};
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    bool menu = false;
};

bool ReadFrameGeometry(HWND handle, FrameGeometry& geometry)
{
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        const Window* found = FindWindowLocked(manager, handle);
        if (found == nullptr)
            return false;
        geometry.style = found->style;
        geometry.exStyle = found->exStyle;
        geometry.window = found->rect;
    }
    const UINT dpi = GetDpiForWindow(handle);
    geometry.dpi = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
    geometry.menu = (geometry.style & WS_CHILD) == 0 && GetMenu(handle) != nullptr;
    return true;
}

// The frame around the client area for the window's style, menu and DPI.
FrameInsets InsetsOf(const FrameGeometry& geometry)
{
    RECT frame {};
    AdjustWindowRectExForDpi(&frame, geometry.style, geometry.menu ? TRUE : FALSE, geometry.exStyle, geometry.dpi);
    return FrameInsets { -frame.left, -frame.top, frame.right, frame.bottom };
}

LRESULT DefaultNcCalcSize(HWND window, WPARAM wParam, LPARAM lParam)
{
    RECT* target = wParam != FALSE ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                   : reinterpret_cast<RECT*>(lParam);
    FrameGeometry geometry;
    if (lParam == 0 || !ReadFrameGeometry(window, geometry))
        return 0;
    // A minimized window has no client area.
    if ((geometry.style & WS_MINIMIZE) != 0) {
        target->right = target->left;
        target->bottom = target->top;
        return 0;
    }
    const FrameInsets insets = InsetsOf(geometry);
    target->left += insets.left;
    target->top += insets.top;
    target->right = std::max(target->left, target->right - insets.right);
    target->bottom = std::max(target->top, target->bottom - insets.bottom);
    return 0;
}

POINT PointFromScreenWords(LPARAM lParam)
{
    return POINT { static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF) };
}

bool Inside(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

LRESULT DefaultNcHitTest(HWND window, LPARAM lParam)
{
    FrameGeometry geometry;
    if (!ReadFrameGeometry(window, geometry))
        return HTNOWHERE;
    const POINT point = PointFromScreenWords(lParam);
    if (!Inside(geometry.window, point))
        return HTNOWHERE;
    if ((geometry.style & WS_MINIMIZE) != 0)
        return HTCAPTION;
    RECT client {};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (Inside(client, point))
        return HTCLIENT;

    const FrameInsets insets = InsetsOf(geometry);
    const RECT& outer = geometry.window;
    const bool maximized = (geometry.style & WS_MAXIMIZE) != 0;
    if ((geometry.style & WS_THICKFRAME) != 0 && !maximized) {
        const bool onLeft = point.x < outer.left + insets.left;
        const bool onRight = point.x >= outer.right - insets.right;
        const bool onTop = point.y < outer.top + insets.bottom;
        const bool onBottom = point.y >= outer.bottom - insets.bottom;
        if (onTop && onLeft)
            return HTTOPLEFT;
        if (onTop && onRight)
            return HTTOPRIGHT;
        if (onBottom && onLeft)
            return HTBOTTOMLEFT;
        if (onBottom && onRight)
            return HTBOTTOMRIGHT;
        if (onLeft)
            return HTLEFT;
        if (onRight)
            return HTRIGHT;
        if (onTop)
            return HTTOP;
        if (onBottom)
            return HTBOTTOM;
    }

    const bool toolWindow = (geometry.exStyle & WS_EX_TOOLWINDOW) != 0;
    const LONG captionTop = outer.top + insets.bottom;
    LONG captionBottom = captionTop;
    if ((geometry.style & WS_CAPTION) == WS_CAPTION) {
        const LONG captionHeight = SystemMetricForDpi(toolWindow ? SM_CYSMCAPTION : SM_CYCAPTION, geometry.dpi);
        captionBottom = captionTop + captionHeight;
        if (point.y >= captionTop && point.y < captionBottom) {
            if ((geometry.style & WS_SYSMENU) != 0) {
                const LONG buttonWidth = toolWindow ? captionHeight : SystemMetricForDpi(SM_CXSIZE, geometry.dpi);
                LONG right = outer.right - insets.right;
                if (point.x >= right - buttonWidth)
                    return HTCLOSE;
                right -= buttonWidth;
                // Either box shows both buttons, the missing one greyed.
                if (!toolWindow && (geometry.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0) {
                    if (point.x >= right - buttonWidth)
                        return HTMAXBUTTON;
                    right -= buttonWidth;
                    if (point.x >= right - buttonWidth)
                        return HTMINBUTTON;
                }
                if (!toolWindow && point.x < outer.left + insets.left + captionHeight)
                    return HTSYSMENU;
            }
            return HTCAPTION;
        }
    }
    if (geometry.menu && point.y >= captionBottom && point.y < client.top)
        return HTMENU;
    return HTBORDER;
}

// Where a mouse message of the loop happened, in screen coordinates.
// A client message's point is relative to where its window was when the
// input came; the loop has moved the window since, so the screen point the
// message carries (its pt) is taken instead.
POINT ScreenPointOfMouseMessage(const MSG& message)
{
    const bool nonClient = message.message >= WM_NCMOUSEMOVE && message.message <= WM_NCXBUTTONDBLCLK;
    return nonClient ? PointFromScreenWords(message.lParam) : message.pt;
}

bool IsButtonDown(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

void SetInSizeMoveLoop(HWND window, bool inside)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    if (Window* found = FindWindowLocked(manager, window))
        found->inSizeMoveLoop = inside;
}

bool IsInSizeMoveLoopNow(HWND window)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    const Window* found = FindWindowLocked(manager, window);
    return found != nullptr && found->inSizeMoveLoop;
}

MINMAXINFO AskTrackingLimits(HWND window, UINT dpi)
{
    MINMAXINFO limits {};
    limits.ptMinTrackSize = POINT { SystemMetricForDpi(SM_CXMINTRACK, dpi), SystemMetricForDpi(SM_CYMINTRACK, dpi) };
    limits.ptMaxTrackSize = POINT { SystemMetricForDpi(SM_CXMAXTRACK, dpi), SystemMetricForDpi(SM_CYMAXTRACK, dpi) };
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    return limits;
}

// The rectangle a sizing drag by (dx, dy) on `edge` gives, within the limits;
// the edges not dragged stay where they are.
RECT SizedRect(RECT rect, WPARAM edge, LONG dx, LONG dy, const MINMAXINFO& limits)
{
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    if (left)
        rect.left += dx;
    if (right)
        rect.right += dx;
    if (top)
        rect.top += dy;
    if (bottom)
        rect.bottom += dy;
    const LONG minWidth = std::max<LONG>(0, limits.ptMinTrackSize.x);
    const LONG minHeight = std::max<LONG>(0, limits.ptMinTrackSize.y);
    const LONG width = std::clamp<LONG>(rect.right - rect.left, minWidth, std::max(minWidth, limits.ptMaxTrackSize.x));
    const LONG height
        = std::clamp<LONG>(rect.bottom - rect.top, minHeight, std::max(minHeight, limits.ptMaxTrackSize.y));
    if (left)
        rect.left = rect.right - width;
    else
        rect.right = rect.left + width;
    if (top)
        rect.top = rect.bottom - height;
    else
        rect.bottom = rect.top + height;
    return rect;
}

void PlaceDuringLoop(HWND window, const RECT& rect, bool move)
{
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0u);
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
}

// The modal move and size loop: it owns the thread's queue until the button
// goes up (or, started without a pressed button, until a click), Return or
// Escape; everything else that arrives meanwhile is dispatched as usual.
LRESULT RunSizeMoveLoop(HWND window, WPARAM command, LPARAM lParam)
{
    const bool move = (command & 0xFFF0) == SC_MOVE;
    const WPARAM edge = command & 0x000F;
    if (!move && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT))
        return 0;
    if (IsIconic(window) || (move && IsZoomed(window)) || IsInSizeMoveLoopNow(window))
        return 0;
    FrameGeometry geometry;
    if (!ReadFrameGeometry(window, geometry))
        return 0;
    const RECT start = geometry.window;
    const bool pressed = (GetAsyncKeyState(FrameLoopLeftButtonKey) & 0x8000) != 0;
    // Started without a point while the button is held (a program's own drag
    // handle), the window follows the pointer from where the button went
    // down: by now the pointer may already be a step further.
    POINT anchor {};
    const std::optional<POINT> pressedAt = pressed ? Win32Compat::Internal::LastLeftButtonPress() : std::nullopt;
    if (lParam != 0)
        anchor = PointFromScreenWords(lParam);
    else if (pressedAt)
        anchor = *pressedAt;
    else
        GetCursorPos(&anchor);

    SetInSizeMoveLoop(window, true);
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    const MINMAXINFO limits = move ? MINMAXINFO {} : AskTrackingLimits(window, geometry.dpi);
    const auto follow = [&](POINT point) {
        const LONG dx = point.x - anchor.x;
        const LONG dy = point.y - anchor.y;
        RECT rect = start;
        if (move) {
            rect = RECT { rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy };
            SendMessageW(window, WM_MOVING, 0, reinterpret_cast<LPARAM>(&rect));
        } else {
            rect = SizedRect(start, edge, dx, dy, limits);
            SendMessageW(window, WM_SIZING, edge, reinterpret_cast<LPARAM>(&rect));
        }
        PlaceDuringLoop(window, rect, move);
    };

    MSG message {};
    while (IsWindow(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to the thread's own loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0)
            break;
        const UINT kind = message.message;
        if (kind == WM_MOUSEMOVE || kind == WM_NCMOUSEMOVE) {
            follow(ScreenPointOfMouseMessage(message));
            continue;
        }
        if (kind == WM_LBUTTONUP || kind == WM_NCLBUTTONUP || (!pressed && IsButtonDown(kind))) {
            follow(ScreenPointOfMouseMessage(message));
            break;
        }
        if (kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN) {
            if (message.wParam == FrameLoopEscapeKey) {
                PlaceDuringLoop(window, start, false);
                break;
            }
            if (message.wParam == FrameLoopReturnKey)
                break;
            continue;
        }
        if ((kind >= WM_MOUSEFIRST && kind <= WM_MOUSELAST) || (kind >= WM_KEYFIRST && kind <= WM_KEYLAST)
            || (kind >= WM_NCMOUSEMOVE && kind <= WM_NCXBUTTONDBLCLK))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (IsWindow(window)) {
        SetInSizeMoveLoop(window, false);
        SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    }
    return 0;
}

// A caption button acts when the button goes up over it again.
void TrackCaptionButton(HWND window, LRESULT hit, LPARAM lParam)
{
    MSG message {};
    POINT released = PointFromScreenWords(lParam);
    while (IsWindow(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (got < 0)
            return;
        if (message.message == WM_LBUTTONUP || message.message == WM_NCLBUTTONUP) {
            released = ScreenPointOfMouseMessage(message);
            break;
        }
        if (message.message == WM_KEYDOWN && message.wParam == FrameLoopEscapeKey)
            return;
        if ((message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST)
            || (message.message >= WM_NCMOUSEMOVE && message.message <= WM_NCXBUTTONDBLCLK))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (!IsWindow(window))
        return;
    const LPARAM point = static_cast<LPARAM>(
        (static_cast<DWORD>(static_cast<WORD>(released.y)) << 16) | static_cast<WORD>(released.x));
    if (SendMessageW(window, WM_NCHITTEST, 0, point) != hit)
        return;
    WPARAM command = SC_CLOSE;
    if (hit == HTMINBUTTON)
        command = SC_MINIMIZE;
    else if (hit == HTMAXBUTTON)
        command = IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE;
    SendMessageW(window, WM_SYSCOMMAND, command, point);
}

LRESULT DefaultNcLeftButtonDown(HWND window, WPARAM hit, LPARAM lParam)
{
    const auto code = static_cast<LRESULT>(hit);
    if (code == HTCAPTION) {
        SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | static_cast<WPARAM>(HTCAPTION), lParam);
    } else if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
        SendMessageW(window, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(code - HTLEFT) + WMSZ_LEFT, lParam);
    } else if (code == HTMINBUTTON || code == HTMAXBUTTON || code == HTCLOSE) {
        TrackCaptionButton(window, code, lParam);
    }
    return 0;
}

LRESULT DefaultNcLeftButtonDoubleClick(HWND window, WPARAM hit, LPARAM lParam)
{
    const auto code = static_cast<LRESULT>(hit);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    if (code == HTCAPTION && (style & WS_MAXIMIZEBOX) != 0)
        SendMessageW(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
    else if (code == HTSYSMENU)
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, lParam);
    return 0;
}

LRESULT DefaultSysCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    switch (wParam & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE:
        return RunSizeMoveLoop(window, wParam, lParam);
    case SC_MINIMIZE:
        ShowWindow(window, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(window, SW_MAXIMIZE);
        return 0;
    case SC_RESTORE:
        ShowWindow(window, SW_RESTORE);
        return 0;
    case SC_CLOSE:
        SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        // Menu mode (SC_KEYMENU, SC_MOUSEMENU) shows nothing on the virtual
        // desktop.
        return 0;
    }
}

LRESULT DefaultIcon(HWND window, UINT message, WPARAM which, LPARAM icon)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* found = FindWindowLocked(manager, window);
    if (found == nullptr || which > ICON_SMALL2)
        return 0;
    HICON& slot = which == ICON_BIG ? found->bigIcon : found->smallIcon;
    if (message == WM_GETICON)
        return reinterpret_cast<LRESULT>(slot);
    return reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<HICON>(icon)));
}

} // namespace

bool DefaultFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_NCCALCSIZE:
        result = DefaultNcCalcSize(window, wParam, lParam);
        return true;
    case WM_NCHITTEST:
        result = DefaultNcHitTest(window, lParam);
        return true;
    case WM_NCLBUTTONDOWN:
        result = DefaultNcLeftButtonDown(window, wParam, lParam);
        return true;
    case WM_NCLBUTTONDBLCLK:
        result = DefaultNcLeftButtonDoubleClick(window, wParam, lParam);
        return true;
    case WM_SYSCOMMAND:
        result = DefaultSysCommand(window, wParam, lParam);
        return true;
    case WM_SETICON:
    case WM_GETICON:
        result = DefaultIcon(window, message, wParam, lParam);
        if (message == WM_SETICON)
            DesktopBridge::WindowChanged(window);
        return true;
    default:
        return false;
    }
}

} // namespace Win32Compat::Internal
