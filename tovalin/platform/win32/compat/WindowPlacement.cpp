/*
 * Moves, sizes, shows, minimizes, maximizes and reparents windows and sends the messages that go
 * with it. SetWindowPosWithMessages is the common path: it reads the old state under the lock,
 * lets the window adjust the request unlocked, then locks again to store rectangles, order and
 * activation before it reports the outcome. ShowWindow, SetParent and the deferred sets lead into
 * it, and DPI changes are announced at its end. Window rectangles are stored in screen
 * coordinates, while callers give and get a child's position relative to its parent's client area.
 * Handlers may destroy the window, so handles are looked up again after a send.
 */
#include "tovalin/platform/win32/compat/WindowPlacementInternal.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserPlacement.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

// Declared beside the z-order code in WindowState.cpp.
ActivationChange ApplyOrderAndActivationLocked(WindowManager& manager, Window& found, HWND insertAfter, UINT flags);
// When this answers true, SetWindowPosWithMessages requires insertAfter to be an existing window
// other than the one being placed.
bool InsertAfterNamesWindow(HWND insertAfter);

namespace {

// WINDOWPOS flags Windows adds for WM_WINDOWPOSCHANGED when the client area
// kept its size or place.
constexpr UINT NoClientSizeFlag = 0x0800;
constexpr UINT NoClientMoveFlag = 0x1000;

// Where a minimized window is kept, off every monitor.
constexpr LONG MinimizedPosition = -32000;

// number × numerator / denominator, halves rounded away from zero.
LONG ScaleByDpiRatio(LONG number, UINT numerator, UINT denominator)
{
    // The wide product cannot overflow a LONG on the way, and the half takes the sign of the
    // product. 101 scaled by 144/96 is (14544 + 48) / 96 = 152, and -101 gives -152. The
    // denominator must not be 0.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

LPARAM PackPoint(LONG x, LONG y)
{
    // The WORD casts keep the low 16 bits, so a negative coordinate survives as a signed 16-bit
    // value: (-8, 20) packs to 0x0014FFF8.
    return static_cast<LPARAM>(
        static_cast<DWORD>(static_cast<WORD>(x)) | (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

RECT OffsetRectBy(RECT rect, LONG dx, LONG dy)
{
    return RECT { rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy };
}

RECT ClientRectOnScreenLocked(const Window& window)
{
    // Until the window has answered WM_NCCALCSIZE it has no frame, and its client area is the
    // whole window.
    if (!window.hasClientRect)
        return window.rect;
    return OffsetRectBy(window.clientRect, window.rect.left, window.rect.top);
}

// Moves every descendant of `parent` by (dx, dy) on the screen.
void MoveDescendantsLocked(WindowManager& manager, HWND parent, LONG dx, LONG dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Children are stored in screen coordinates, so they do not follow a parent by themselves. The
    // list holds windows whose children are still to be moved, and each child moved joins it,
    // which reaches grandchildren too.
    std::vector<HWND> pending { parent };
    while (!pending.empty()) {
        const HWND current = pending.back();
        pending.pop_back();
        for (const auto& [value, window] : manager.windows) {
            // Owned windows also name this window as parent but stay where they are; WS_CHILD
            // tells them apart.
            if (window->parent != current || (window->style & WS_CHILD) == 0)
                continue;
            window->rect = OffsetRectBy(window->rect, dx, dy);
            // The restore rectangle moves along, or a minimized or maximized child would later be
            // restored to where its parent used to be.
            window->normalRect = OffsetRectBy(window->normalRect, dx, dy);
            pending.push_back(window->handle);
        }
    }
}

bool SendsMinMaxInfo(DWORD style)
{
    // Overlapped windows (neither child nor popup) and sizable ones.
    return (style & WS_THICKFRAME) != 0 || (style & (WS_POPUP | WS_CHILD)) == 0;
}

UINT WindowDpiFor(HWND window)
{
    // A result of 0 gives no DPI to work with, so the default of 96 is used and the metrics keep a
    // sensible scale.
    const UINT dpi = GetDpiForWindow(window);
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The border that hangs outside the work area of a maximized window.
SIZE MaximizedBorder(DWORD style, UINT dpi)
{
    // The first match wins, and the order matters because the styles overlap: WS_CAPTION contains
    // both WS_DLGFRAME and WS_BORDER, and a sizable window often has a caption as well.
    if ((style & WS_THICKFRAME) != 0) {
        const int padding = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
        return SIZE { GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + padding,
            GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi) + padding };
    }
    if ((style & WS_DLGFRAME) != 0)
        return SIZE { GetSystemMetricsForDpi(SM_CXDLGFRAME, dpi), GetSystemMetricsForDpi(SM_CYDLGFRAME, dpi) };
    if ((style & WS_BORDER) != 0)
        return SIZE { GetSystemMetricsForDpi(SM_CXBORDER, dpi), GetSystemMetricsForDpi(SM_CYBORDER, dpi) };
    return SIZE { 0, 0 };
}

// Copies a window's state so that callers can work on it without the lock. Only the fields listed
// here are filled; others, such as title or zOrder, keep their defaults, so add a line here before
// reading a further one. The copy does not follow later changes.
bool ReadWindow(HWND window, Window& copy)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* found = FindWindowLocked(manager, window);
    if (found == nullptr)
        return false;
    copy.handle = found->handle;
    copy.style = found->style;
    copy.exStyle = found->exStyle;
    copy.rect = found->rect;
    copy.hasClientRect = found->hasClientRect;
    copy.clientRect = found->clientRect;
    copy.parent = found->parent;
    copy.threadId = found->threadId;
    copy.normalRect = found->normalRect;
    copy.restoreToMaximized = found->restoreToMaximized;
    copy.needsSizeMessages = found->needsSizeMessages;
    copy.dpi = found->dpi;
    return true;
}

// Sends a message only to a window of the calling thread: activation of
// another thread's window changes that thread's state without waiting for it.
void SendToOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr)
        return;
    DWORD thread = 0;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* found = FindWindowLocked(manager, window);
        if (found == nullptr)
            return;
        // Only the thread id leaves the locked block, as the procedure called by the send may need
        // the same lock.
        thread = found->threadId;
    }
    if (thread == GetCurrentThreadId())
        SendMessageW(window, message, wParam, lParam);
}

// Returns a copied list, topmost first, so the caller can send messages without the lock. A window
// may be gone by its turn, which SendToOwnWindow checks.
std::vector<HWND> TopLevelWindowsOfThread(DWORD thread)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    std::vector<HWND> found;
    for (HWND handle : TopLevelWindowsLocked(manager)) {
        Window* window = FindWindowLocked(manager, handle);
        if (window != nullptr && window->threadId == thread)
            found.push_back(handle);
    }
    return found;
}

// WM_SIZE's wParam and lParam for a window as it is now.
void SendSizeAndMove(HWND handle)
{
    Window window;
    if (!ReadWindow(handle, window))
        return;
    RECT client {};
    GetClientRect(handle, &client);
    // The minimized bit is tested first, so it wins if both state bits are set.
    const WPARAM kind = (window.style & WS_MINIMIZE) != 0 ? SIZE_MINIMIZED
        : (window.style & WS_MAXIMIZE) != 0               ? SIZE_MAXIMIZED
                                                          : SIZE_RESTORED;
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    SendMessageW(handle, WM_SIZE, kind, PackPoint(client.right, client.bottom));
    POINT origin {};
    ClientToScreen(handle, &origin);
    // WM_MOVE gives the client corner, in screen coordinates for a top-level window but relative
    // to the parent's client area for a child.
    if ((window.style & WS_CHILD) != 0 && window.parent != nullptr)
        ScreenToClient(window.parent, &origin);
    SendMessageW(handle, WM_MOVE, 0, PackPoint(origin.x, origin.y));
}

struct DeferredPositions {
    std::vector<WINDOWPOS> positions;
};

// A set's handle is a key into this table and not a pointer, so a stale HDWP fails the lookup and
// is never dereferenced.
struct DeferTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::unique_ptr<DeferredPositions>> sets;
    std::uintptr_t next = 0xD0010;
};

DeferTable& Defers()
{
    static DeferTable* table = new DeferTable();
    return *table;
}

// Taking the set out uses up its handle: the caller then owns the positions and can apply them
// without the table's lock, and a second attempt finds nothing.
std::unique_ptr<DeferredPositions> TakeDeferred(HDWP info)
{
    DeferTable& table = Defers();
    std::lock_guard lock(table.mutex);
    auto found = table.sets.find(reinterpret_cast<std::uintptr_t>(info));
    if (found == table.sets.end())
        return nullptr;
    std::unique_ptr<DeferredPositions> set = std::move(found->second);
    table.sets.erase(found);
    return set;
}

} // namespace

// Gives the screen position of the parent's client corner, or (0, 0) for a window that is no child
// or whose parent is gone. Callers can therefore add or subtract it without asking what kind of
// window they have.
POINT ParentClientOriginLocked(WindowManager& manager, const Window& window)
{
    if ((window.style & WS_CHILD) == 0 || window.parent == nullptr)
        return POINT { 0, 0 };
    Window* parent = FindWindowLocked(manager, window.parent);
    if (parent == nullptr)
        return POINT { 0, 0 };
    const RECT client = ClientRectOnScreenLocked(*parent);
    return POINT { client.left, client.top };
}

// Windows' own MINMAXINFO for a window, before the window adjusts it:
// maximized over the work area of its monitor with the border outside,
// positions relative to the monitor's top-left corner.
MINMAXINFO DefaultMinMaxInfo(HWND window, DWORD style, const RECT& rect)
{
    const UINT dpi = WindowDpiFor(window);
    MINMAXINFO info {};
    MONITORINFO monitor {};
    // GetMonitorInfoW fails unless the structure's size is filled in first.
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor))
        monitor.rcWork = monitor.rcMonitor = RECT { 0, 0, 1920, 1080 };
    const SIZE border = MaximizedBorder(style, dpi);
    // On a 1920 by 1080 monitor whose work area ends at 1040, a border of 8 gives position (-8,
    // -8) and size (1936, 1056), so the border lies just outside the work area.
    info.ptMaxPosition = POINT { monitor.rcWork.left - monitor.rcMonitor.left - border.cx,
        monitor.rcWork.top - monitor.rcMonitor.top - border.cy };
    info.ptMaxSize = POINT { monitor.rcWork.right - monitor.rcWork.left + 2 * border.cx,
        monitor.rcWork.bottom - monitor.rcWork.top + 2 * border.cy };
    info.ptMinTrackSize
        = POINT { GetSystemMetricsForDpi(SM_CXMINTRACK, dpi), GetSystemMetricsForDpi(SM_CYMINTRACK, dpi) };
    info.ptMaxTrackSize
        = POINT { GetSystemMetricsForDpi(SM_CXMAXTRACK, dpi), GetSystemMetricsForDpi(SM_CYMAXTRACK, dpi) };
    return info;
}

// Compares snapshots taken before and after a change and sends what differs: first the
// deactivation, then the activation, then the focus messages. Equal snapshots send nothing. The
// manager's lock must not be held, as handlers run in here.
void SendActivationMessages(const ActivationSnapshot& before, const ActivationSnapshot& after, bool clickActive)
{
    // Losing the foreground to no window at all does not count as a change of application.
    const bool appChanged = before.foregroundThread != after.foregroundThread && after.foreground != nullptr;
    if (appChanged && after.foregroundThread == after.thread)
        SyncThreadKeyState();
    if (before.active != after.active) {
        // The window losing activation may be the one being destroyed, so it is checked before it
        // is told.
        if (before.active != nullptr && IsWindow(before.active)) {
            SendToOwnWindow(before.active, WM_NCACTIVATE, FALSE, 0);
            SendToOwnWindow(before.active, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(after.active));
        }
        // WM_ACTIVATEAPP goes to the top-level windows of the calling thread alone, here because
        // that thread lost the foreground and below because it gained it.
        if (appChanged && before.foregroundThread == after.thread) {
            for (HWND window : TopLevelWindowsOfThread(before.foregroundThread))
                SendToOwnWindow(window, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(after.foregroundThread));
        }
        if (after.active != nullptr) {
            if (appChanged && after.foregroundThread == after.thread) {
                for (HWND window : TopLevelWindowsOfThread(after.thread))
                    SendToOwnWindow(window, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(before.foregroundThread));
            }
            SendToOwnWindow(after.active, WM_NCACTIVATE, TRUE, 0);
            const WORD kind = clickActive ? WA_CLICKACTIVE : WA_ACTIVE;
            const bool minimized = IsIconic(after.active) != FALSE;
            // A nonzero high word tells the handler that the window is minimized: WA_ACTIVE for a
            // minimized window is 0x10001.
            SendToOwnWindow(after.active, WM_ACTIVATE, static_cast<WPARAM>(kind) | (minimized ? 0x10000u : 0u),
                reinterpret_cast<LPARAM>(before.active));
        }
    }
    if (before.focus != after.focus) {
        if (before.focus != nullptr && IsWindow(before.focus))
            SendToOwnWindow(before.focus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(after.focus), 0);
        // The handlers above may have moved the focus again, so WM_SETFOCUS is sent only if the
        // window still has it.
        if (after.focus != nullptr && GetFocus() == after.focus)
            SendToOwnWindow(after.focus, WM_SETFOCUS, reinterpret_cast<WPARAM>(before.focus), 0);
    }
}

void SendCreationMinMaxInfo(HWND handle)
{
    Window window;
    if (!ReadWindow(handle, window) || !SendsMinMaxInfo(window.style))
        return;
    MINMAXINFO info = DefaultMinMaxInfo(handle, window.style, window.rect);
    // The window may change the limits in place; the default answer stands for whatever it leaves
    // alone.
    SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* found = FindWindowLocked(manager, handle);
    if (found == nullptr)
        return;
    // The created size keeps to the tracking limits.
    const LONG width = std::clamp<LONG>(found->rect.right - found->rect.left, 0, info.ptMaxTrackSize.x);
    // The lower bound is 0 and not ptMinTrackSize, so a window can be created smaller than its
    // minimum but not larger than its maximum. A width of 5000 under a maximum of 1940 becomes
    // 1940.
    const LONG height = std::clamp<LONG>(found->rect.bottom - found->rect.top, 0, info.ptMaxTrackSize.y);
    found->rect.right = found->rect.left + width;
    found->rect.bottom = found->rect.top + height;
    found->normalRect = found->rect;
}

void SendCreationNcCalcSize(HWND handle)
{
    RECT proposed {};
    POINT origin {};
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* found = FindWindowLocked(manager, handle);
        if (found == nullptr)
            return;
        origin = ParentClientOriginLocked(manager, *found);
        // The window is asked in coordinates relative to its parent's client area, so the parent's
        // origin is taken off.
        proposed = OffsetRectBy(found->rect, -origin.x, -origin.y);
        found->normalRect = found->rect;
        // Zero makes DeliverWindowDpi ignore the window while its handler runs; the real value is
        // stored once the answer is in.
        found->dpi = 0;
    }
    // The handler overwrites the proposed rectangle, so the original is kept to measure the answer
    // against.
    const RECT window = proposed;
    SendMessageW(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed));
    const UINT dpi = GetDpiForWindow(handle);
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* found = FindWindowLocked(manager, handle);
    if (found == nullptr)
        return;
    found->hasClientRect = true;
    // The answer is stored relative to the window's corner, and an inverted one becomes empty. A
    // window at (100, 100, 500, 400) that answers (108, 131, 492, 392) gets the client rectangle
    // (8, 31, 392, 292).
    found->clientRect = RECT { proposed.left - window.left, proposed.top - window.top,
        proposed.left - window.left + std::max<LONG>(proposed.right - proposed.left, 0),
        proposed.top - window.top + std::max<LONG>(proposed.bottom - proposed.top, 0) };
    found->dpi = dpi;
}

void ShowCreatedWindow(HWND window, DWORD style)
{
    // Popups and children hear of their size and place right after
    // WM_CREATE; overlapped windows when they are first shown.
    if ((style & (WS_POPUP | WS_CHILD)) != 0) {
        bool owed = false;
        {
            WindowManager& manager = Manager();
            std::lock_guard lock(manager.mutex);
            if (Window* found = FindWindowLocked(manager, window)) {
                // The debt is cleared before the messages go out, so a handler that shows the
                // window does not cause them to be sent twice.
                owed = found->needsSizeMessages;
                found->needsSizeMessages = false;
            }
        }
        if (owed)
            SendSizeAndMove(window);
        if (!IsWindow(window))
            return;
    }
    if ((style & WS_VISIBLE) == 0)
        return;
    // The state bits are applied by ShowWindow, which takes a restore
    // rectangle from the created one.
    const int command = (style & WS_MINIMIZE) != 0 ? SW_SHOWMINIMIZED
        : (style & WS_MAXIMIZE) != 0               ? SW_SHOWMAXIMIZED
                                                   : SW_SHOW;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        // With a state bit still set, ShowWindow would take the window for minimized or maximized
        // already and would not place it.
        if (Window* found = FindWindowLocked(manager, window))
            found->style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    }
    ShowWindow(window, command);
}

// Carries out one move, size, reorder, show or hide with its messages.
BOOL SetWindowPosWithMessages(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    WINDOWPOS position { handle, insertAfter, x, y, width, height, flags };
    RECT oldRect {};
    RECT oldClient {};
    POINT parentOrigin {};
    DWORD style = 0;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* found = FindWindowLocked(manager, handle);
        if (found == nullptr)
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        // With SWP_NOZORDER insertAfter is ignored, so it is not checked either.
        const bool namesWindow = (flags & SWP_NOZORDER) == 0 && InsertAfterNamesWindow(insertAfter);
        if (namesWindow && (insertAfter == handle || FindWindowLocked(manager, insertAfter) == nullptr))
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        style = found->style;
        oldRect = found->rect;
        oldClient = ClientRectOnScreenLocked(*found);
        parentOrigin = ParentClientOriginLocked(manager, *found);
        // Showing a shown window or hiding a hidden one is no change.
        if ((style & WS_VISIBLE) != 0)
            position.flags &= ~SWP_SHOWWINDOW;
        else
            position.flags &= ~SWP_HIDEWINDOW;
    }
    // What the window is told: coordinates relative to its parent's client
    // area, current values where the caller keeps them.
    if ((position.flags & SWP_NOMOVE) != 0) {
        // The values are filled in even when the flags keep them, so that a handler reads true
        // numbers instead of whatever the caller passed.
        position.x = oldRect.left - parentOrigin.x;
        position.y = oldRect.top - parentOrigin.y;
    }
    if ((position.flags & SWP_NOSIZE) != 0) {
        position.cx = oldRect.right - oldRect.left;
        position.cy = oldRect.bottom - oldRect.top;
    }
    position.cx = std::max(position.cx, 0);
    position.cy = std::max(position.cy, 0);
    if ((position.flags & SWP_NOSENDCHANGING) == 0) {
        // The handler may rewrite the position and the flags, and what it leaves is what gets
        // carried out.
        SendMessageW(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
        if (!IsWindow(handle))
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        // The handler could have overwritten the handle or left a negative size, so both are set
        // right again.
        position.hwnd = handle;
        position.cx = std::max(position.cx, 0);
        position.cy = std::max(position.cy, 0);
    }
    RECT newRect { position.x + parentOrigin.x, position.y + parentOrigin.y, 0, 0 };
    // The flags are read afresh because the handler may have changed them; under SWP_NOMOVE any x
    // and y it wrote are ignored.
    if ((position.flags & SWP_NOMOVE) != 0) {
        newRect.left = oldRect.left;
        newRect.top = oldRect.top;
    }
    newRect.right = newRect.left + ((position.flags & SWP_NOSIZE) != 0 ? oldRect.right - oldRect.left : position.cx);
    newRect.bottom = newRect.top + ((position.flags & SWP_NOSIZE) != 0 ? oldRect.bottom - oldRect.top : position.cy);
    // Compares results and not requests, so asking for the size the window already has counts as
    // no change.
    const bool sized = newRect.right - newRect.left != oldRect.right - oldRect.left
        || newRect.bottom - newRect.top != oldRect.bottom - oldRect.top;
    const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;

    // The client area of the new rectangle: asked of the window when its size
    // or frame changes, else moved with the window.
    RECT newClient = OffsetRectBy(oldClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
    // A new frame can change the client area without any change of size, hence the second test.
    if (sized || (position.flags & SWP_FRAMECHANGED) != 0) {
        NCCALCSIZE_PARAMS parameters {};
        // On the way in the three rectangles are the new window, the old window and the old client
        // area; on return the first holds the new client area. They are relative to the parent's
        // client area, unlike the stored ones.
        parameters.rgrc[0] = OffsetRectBy(newRect, -parentOrigin.x, -parentOrigin.y);
        parameters.rgrc[1] = OffsetRectBy(oldRect, -parentOrigin.x, -parentOrigin.y);
        parameters.rgrc[2] = OffsetRectBy(oldClient, -parentOrigin.x, -parentOrigin.y);
        // The handler gets a copy, so what it writes there does not alter the request any more.
        WINDOWPOS calcPosition = position;
        parameters.lppos = &calcPosition;
        SendMessageW(handle, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&parameters));
        newClient = OffsetRectBy(parameters.rgrc[0], parentOrigin.x, parentOrigin.y);
        // An answer turned inside out becomes an empty client area.
        newClient.right = std::max(newClient.right, newClient.left);
        newClient.bottom = std::max(newClient.bottom, newClient.top);
    }

    ActivationChange change;
    ActivationSnapshot before;
    ActivationSnapshot after;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* found = FindWindowLocked(manager, handle);
        if (found == nullptr)
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        // This snapshot and the one below are taken under the same lock as the change, so their
        // difference is this change alone.
        before = TakeActivationSnapshotLocked(manager);
        // Read again instead of using oldClient, because the handlers run since then may have
        // moved the window and its children with it.
        const RECT previousClient = ClientRectOnScreenLocked(*found);
        found->rect = newRect;
        found->hasClientRect = true;
        found->clientRect = OffsetRectBy(newClient, -newRect.left, -newRect.top);
        // ShowWindow sets the state bits before it comes here, so a minimized or maximized
        // rectangle never replaces the one to restore.
        if ((found->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0)
            found->normalRect = newRect;
        // Children follow the client corner, not the window corner: a menu bar that pushes the
        // client area down by 20 moves them by 20 though the window stays put.
        MoveDescendantsLocked(
            manager, handle, newClient.left - previousClient.left, newClient.top - previousClient.top);
        change = ApplyOrderAndActivationLocked(manager, *found, position.hwndInsertAfter, position.flags);
        after = TakeActivationSnapshotLocked(manager);
    }
    // Activation is stored by now; it is announced unlocked because its messages run handlers.
    AnnounceActivation(change);
    SendActivationMessages(before, after);

    // WM_WINDOWPOSCHANGED reports what really happened. Moving a window from (0, 0) to (10, 0)
    // with its size passed unchanged adds SWP_NOSIZE and the flag for an unchanged client size.
    WINDOWPOS changed = position;
    if (!moved)
        changed.flags |= SWP_NOMOVE;
    if (!sized)
        changed.flags |= SWP_NOSIZE;
    if (newClient.right - newClient.left == oldClient.right - oldClient.left
        && newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
        changed.flags |= NoClientSizeFlag;
    if (newClient.left == oldClient.left && newClient.top == oldClient.top)
        changed.flags |= NoClientMoveFlag;
    changed.x = newRect.left - parentOrigin.x;
    changed.y = newRect.top - parentOrigin.y;
    changed.cx = newRect.right - newRect.left;
    changed.cy = newRect.bottom - newRect.top;
    SendMessageW(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));

    // Crossing to a monitor of another DPI.
    AnnounceWindowDpi(handle, DpiChangeCause::Moved);
    DesktopBridge::WindowChanged(handle);
    NoteDesktopWindowChanged();
    return TRUE;
}

namespace {

// WM_DPICHANGED with the suggested rectangle it points to.
struct DpiChangedMessage : SentMessage {
    RECT suggested {};
};

} // namespace

RECT SuggestedDpiRect(const RECT& rect, UINT newDpi, UINT oldDpi, const RECT& monitor)
{
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // A window covering its display keeps covering it, whatever its DPI.
    if (same(rect, monitor))
        return monitor;
    // Any other keeps its place scaled, but stays on its display: a larger
    // rectangle is cut to the display and moved back onto it.
    const LONG monitorWidth = monitor.right - monitor.left;
    const LONG monitorHeight = monitor.bottom - monitor.top;
    LONG width = ScaleByDpiRatio(rect.right - rect.left, newDpi, oldDpi);
    LONG height = ScaleByDpiRatio(rect.bottom - rect.top, newDpi, oldDpi);
    // An empty monitor rectangle, which the caller passes when it has no monitor information,
    // leaves nothing to fit into, so the window is only scaled.
    if (monitorWidth <= 0 || monitorHeight <= 0)
        return RECT { rect.left, rect.top, rect.left + width, rect.top + height };
    width = std::min(width, monitorWidth);
    // Cutting the size first keeps the upper bounds below from falling under the lower ones, which
    // std::clamp requires.
    height = std::min(height, monitorHeight);
    // A window at (1000, 100, 1800, 700) going from 96 to 192 DPI on a 1920 by 1080 monitor scales
    // to 1600 by 1200, is cut to 1600 by 1080 and moved to (320, 0, 1920, 1080).
    const LONG left = std::clamp(rect.left, monitor.left, monitor.right - width);
    const LONG top = std::clamp(rect.top, monitor.top, monitor.bottom - height);
    return RECT { left, top, left + width, top + height };
}

namespace {

// Ends a window's WM_DPICHANGED delivery however the send returns: a mark
// left behind would keep the window from hearing of any DPI again.
class DpiDeliveryMark {
public:
    explicit DpiDeliveryMark(HWND window)
        : m_window(window)
    {
    }
    DpiDeliveryMark(const DpiDeliveryMark&) = delete;
    DpiDeliveryMark& operator=(const DpiDeliveryMark&) = delete;
    ~DpiDeliveryMark()
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        // Looked up by handle, because the window may have been destroyed while it handled the
        // message.
        if (Window* found = FindWindowLocked(manager, m_window))
            found->dpiDelivering = false;
    }

private:
    HWND m_window;
};

// Sends one WM_DPICHANGED when the window's monitor has another DPI than the
// one it last heard of; false when it was not sent. None is sent while the
// window is still handling one: a handler that applies the rectangle it was
// given may land on yet another monitor, and answering that move inside the
// handler lets two monitors hand the window back and forth without end.
bool DeliverWindowDpi(HWND handle, DpiChangeCause cause, bool keepOnMonitor)
{
    Window window;
    // A DPI of 0 marks a window still being created, which has no former DPI to scale from.
    if (!ReadWindow(handle, window) || !window.IsTopLevel() || window.dpi == 0)
        return false;
    const UINT dpi = GetDpiForWindow(handle);
    if (dpi == 0 || dpi == window.dpi)
        return false;
    UINT previousDpi = 0;
    RECT rect {};
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* found = FindWindowLocked(manager, handle);
        // Tested again under the lock, as another thread may have delivered this DPI since the
        // copy was read.
        if (found == nullptr || found->dpiDelivering || found->dpi == 0 || found->dpi == dpi)
            return false;
        previousDpi = found->dpi;
        // Stored before the send, so a second call for the same DPI finds nothing to tell.
        found->dpi = dpi;
        found->dpiDelivering = true;
        rect = found->rect;
    }
    // Made only after this call has set the flag, so an early return above does not end a delivery
    // in progress. Its destructor takes the lock, which the block above has released.
    const DpiDeliveryMark mark(handle);
    // The message owns its rectangle: a bounded send may leave before the
    // window has read it.
    auto message = std::make_shared<DpiChangedMessage>();
    if (keepOnMonitor) {
        MONITORINFO monitor {};
        monitor.cbSize = sizeof(monitor);
        if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor))
            monitor.rcMonitor = RECT {};
        message->suggested = SuggestedDpiRect(rect, dpi, previousDpi, monitor.rcMonitor);
    } else {
        // Without the monitor to keep to, the top-left corner stays and only the size scales: 800
        // by 600 going from 96 to 144 DPI becomes 1200 by 900.
        const LONG width = ScaleByDpiRatio(rect.right - rect.left, dpi, previousDpi);
        const LONG height = ScaleByDpiRatio(rect.bottom - rect.top, dpi, previousDpi);
        message->suggested = RECT { rect.left, rect.top, rect.left + width, rect.top + height };
    }
    message->window = handle;
    message->message = WM_DPICHANGED;
    // The low and high words carry the horizontal and vertical DPI, which are equal here: 144
    // gives 0x00900090.
    message->wParam = static_cast<WPARAM>(dpi) | (static_cast<WPARAM>(dpi) << 16);
    message->lParam = reinterpret_cast<LPARAM>(&message->suggested);
    LRESULT result = 0;
    // A move waits for the handler without limit, since SetWindowPosWithMessages goes on only when
    // it is done. For other causes the wait is bounded, so one hung window does not hold up the
    // rest.
    if (cause == DpiChangeCause::Moved)
        SendPreparedToWindow(message, SMTO_NORMAL, INFINITE, result, false);
    else
        // A window whose thread does not answer in time hears of it once it looks.
        SendPreparedToWindow(message, SMTO_ABORTIFHUNG, configurationMessageTimeoutMs, result, true);
    return true;
}

} // namespace

void AnnounceWindowDpi(HWND handle, DpiChangeCause cause)
{
    // The window hears of its new DPI with a rectangle of the same place
    // scaled to it.
    if (!DeliverWindowDpi(handle, cause, cause == DpiChangeCause::DisplayChanged))
        return;
    // Where its handler put it is where it stays: once the handler is done, a
    // window now on a monitor of yet another DPI hears of that one, once, with
    // a rectangle kept on that monitor, so that taking it moves the window no
    // further.
    DeliverWindowDpi(handle, cause, true);
}

namespace {

// The rectangle a maximized window takes, from WM_GETMINMAXINFO.
RECT MaximizedRect(HWND handle, const Window& window)
{
    // A minimized window lies far off every monitor, so its restore rectangle decides which
    // monitor it is maximized on.
    const RECT reference = (window.style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0 ? window.normalRect : window.rect;
    MINMAXINFO info = DefaultMinMaxInfo(handle, window.style, reference);
    SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromRect(&reference, MONITOR_DEFAULTTONEAREST), &monitor);
    // ptMaxPosition is relative to the monitor, so its corner is added back: on a monitor starting
    // at x 1920, a position of -8 gives 1912.
    const LONG left = monitor.rcMonitor.left + info.ptMaxPosition.x;
    const LONG top = monitor.rcMonitor.top + info.ptMaxPosition.y;
    return RECT { left, top, left + info.ptMaxSize.x, top + info.ptMaxSize.y };
}

void SetStateStyle(HWND handle, DWORD add, DWORD remove, bool restoreToMaximized, bool touchRestoreFlag)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* found = FindWindowLocked(manager, handle);
    if (found == nullptr)
        return;
    // Saved only on leaving the normal state. Going from minimized to maximized must not save the
    // off-screen rectangle as the one to restore.
    if ((found->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0 && (add & (WS_MINIMIZE | WS_MAXIMIZE)) != 0)
        found->normalRect = found->rect;
    if ((add & WS_MINIMIZE) != 0)
        found->minPosition = POINT { MinimizedPosition, MinimizedPosition };
    // Removal comes last, so a bit named in both masks ends up cleared.
    found->style = (found->style | add) & ~remove;
    if (touchRestoreFlag)
        found->restoreToMaximized = restoreToMaximized;
}

} // namespace

} // namespace Win32Compat::Internal

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    return Win32Compat::Internal::SetWindowPosWithMessages(window, insertAfter, x, y, width, height, flags);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    // SWP_NOACTIVATE and SWP_NOZORDER limit the call to the rectangle.
    return SetWindowPos(
        window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window)
{
    // SWP_NOACTIVATE is left out, so the call asks for activation as well as for the top place.
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Turns a command into state bits, a target rectangle and flags, and leaves the rest to
// SetWindowPosWithMessages. Except for the argument checks, the result tells whether the window
// was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND handle, int command)
{
    namespace Internal = Win32Compat::Internal;
    Internal::Window window;
    if (!Internal::ReadWindow(handle, window))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (command < 0 || command > SW_MAX)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const bool wasVisible = (window.style & WS_VISIBLE) != 0;
    const bool minimized = (window.style & WS_MINIMIZE) != 0;
    const bool maximized = (window.style & WS_MAXIMIZE) != 0;
    const bool child = (window.style & WS_CHILD) != 0;
    // Order and activation are left alone by default; the commands that activate clear both bits.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    bool show = true;
    bool place = false;
    RECT target = window.rect;
    switch (command) {
    case SW_HIDE:
        // Hiding a hidden window sends nothing at all.
        if (!wasVisible)
            return FALSE;
        show = false;
        flags |= SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        if (command == SW_SHOWMINIMIZED)
            flags &= ~(SWP_NOACTIVATE | SWP_NOZORDER);
        if (!minimized) {
            // Must come before the placement below, as it saves the restore rectangle while the
            // window still has it. The maximized flag is remembered, so a window that goes from
            // maximized to minimized is restored to maximized.
            Internal::SetStateStyle(handle, WS_MINIMIZE, WS_MAXIMIZE, maximized, true);
            const int width = GetSystemMetrics(SM_CXMIN);
            const int height = GetSystemMetrics(SM_CYMIN);
            target = RECT { Internal::MinimizedPosition, Internal::MinimizedPosition,
                Internal::MinimizedPosition + width, Internal::MinimizedPosition + height };
            place = true;
        }
        break;
    case SW_SHOWMAXIMIZED:
        flags &= ~(SWP_NOACTIVATE | SWP_NOZORDER);
        if (!maximized) {
            Internal::SetStateStyle(handle, WS_MAXIMIZE, WS_MINIMIZE, false, true);
            // Read again because SetStateStyle has just changed the style and perhaps the restore
            // rectangle, and MaximizedRect works from both.
            Internal::ReadWindow(handle, window);
            target = Internal::MaximizedRect(handle, window);
            place = true;
        }
        break;
    case SW_SHOW:
    case SW_SHOWNA:
        if (command == SW_SHOW)
            flags &= ~(SWP_NOACTIVATE | SWP_NOZORDER);
        flags |= SWP_NOSIZE | SWP_NOMOVE;
        break;
    default: // SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_RESTORE, SW_SHOWDEFAULT
        if (command != SW_SHOWNOACTIVATE)
            flags &= ~(SWP_NOACTIVATE | SWP_NOZORDER);
        // Tested before the plain restore, or a window minimized from the maximized state would
        // come back at its normal size.
        if (minimized && window.restoreToMaximized) {
            Internal::SetStateStyle(handle, WS_MAXIMIZE, WS_MINIMIZE, false, true);
            Internal::ReadWindow(handle, window);
            target = Internal::MaximizedRect(handle, window);
            place = true;
        } else if (minimized || maximized) {
            Internal::SetStateStyle(handle, 0, WS_MINIMIZE | WS_MAXIMIZE, false, true);
            // The copy read at the start still holds the right rectangle, as SetStateStyle does
            // not save a new one for a window leaving either state.
            target = window.normalRect;
            place = true;
        } else {
            flags |= SWP_NOSIZE | SWP_NOMOVE;
        }
        break;
    }
    // Showing a child changes neither the activation nor its place among its siblings.
    if (child)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    // WM_SHOWWINDOW goes out only when the visibility changes; minimizing a window already shown
    // does not send it.
    if (show && !wasVisible) {
        SendMessageW(handle, WM_SHOWWINDOW, TRUE, 0);
        flags |= SWP_SHOWWINDOW;
    } else if (!show) {
        SendMessageW(handle, WM_SHOWWINDOW, FALSE, 0);
    }
    if (!IsWindow(handle))
        return wasVisible ? TRUE : FALSE;
    if (place) {
        // The frame flag makes the window compute its client area anew even if the rectangle is
        // the same size, since a new state may have another frame.
        flags |= SWP_FRAMECHANGED;
        flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    }
    POINT origin {};
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        // The target is in screen coordinates, but SetWindowPosWithMessages expects a child's
        // position relative to its parent's client area, so the parent's origin is taken off.
        if (Internal::Window* found = Internal::FindWindowLocked(manager, handle))
            origin = Internal::ParentClientOriginLocked(manager, *found);
    }
    Internal::SetWindowPosWithMessages(handle, HWND_TOP, target.left - origin.x, target.top - origin.y,
        target.right - target.left, target.bottom - target.top, flags);
    // Minimizing without activation hands activation on to the next window down.
    if (command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE || command == SW_FORCEMINIMIZE) {
        // SW_SHOWMINIMIZED is not among these commands, because it asks for activation of the
        // minimized window itself.
        Internal::ActivationChange change;
        Internal::ActivationSnapshot before;
        Internal::ActivationSnapshot after;
        {
            Internal::WindowManager& manager = Internal::Manager();
            std::lock_guard lock(manager.mutex);
            before = Internal::TakeActivationSnapshotLocked(manager);
            change = Internal::DeactivateLocked(manager, handle);
            after = Internal::TakeActivationSnapshotLocked(manager);
        }
        Internal::AnnounceActivation(change);
        Internal::SendActivationMessages(before, after);
    }
    // A window first shown hears of its size and place even when neither changed.
    Internal::Window now;
    // The state is read afresh, as a handler may have destroyed the window or the messages may
    // have gone out already. The mark is cleared before sending, so a nested call does not repeat
    // them.
    if (show && Internal::ReadWindow(handle, now) && now.needsSizeMessages) {
        {
            Internal::WindowManager& manager = Internal::Manager();
            std::lock_guard lock(manager.mutex);
            if (Internal::Window* found = Internal::FindWindowLocked(manager, handle))
                found->needsSizeMessages = false;
        }
        Internal::SendSizeAndMove(handle);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement)
{
    namespace Internal = Win32Compat::Internal;
    // The caller must set length first; any other value is refused before the structure is
    // written.
    if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, handle);
    if (found == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    const bool minimized = (found->style & WS_MINIMIZE) != 0;
    const bool maximized = (found->style & WS_MAXIMIZE) != 0;
    // The flag is reported for a minimized window only, since only there does it say what a
    // restore leads to.
    placement->flags = minimized && found->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    placement->showCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = found->minPosition;
    placement->ptMaxPosition = found->maxPosition;
    // In the minimized and maximized states the current rectangle is not the one to restore, so
    // the saved one is reported.
    const RECT normal = (found->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0 ? found->normalRect : found->rect;
    const POINT origin = Internal::ParentClientOriginLocked(manager, *found);
    placement->rcNormalPosition = Internal::OffsetRectBy(normal, -origin.x, -origin.y);
    return TRUE;
}

BOOL SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement)
{
    namespace Internal = Win32Compat::Internal;
    if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    bool normal = false;
    RECT target {};
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindWindowLocked(manager, handle);
        if (found == nullptr)
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        const POINT origin = Internal::ParentClientOriginLocked(manager, *found);
        target = placement->rcNormalPosition;
        // The caller's rectangle is relative to the parent's client area, while the stored one is
        // in screen coordinates.
        found->normalRect = Internal::OffsetRectBy(target, origin.x, origin.y);
        if ((placement->flags & WPF_SETMINPOSITION) != 0)
            found->minPosition = placement->ptMinPosition;
        // The maximized position is taken over without a flag, whereas the minimized one needs
        // WPF_SETMINPOSITION.
        found->maxPosition = placement->ptMaxPosition;
        normal = (found->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0;
    }
    // A window in its normal state takes the rectangle at once; a minimized
    // or maximized one keeps it for its restore.
    if (normal) {
        // Done before ShowWindow, so that a command to maximize saves this new rectangle as the
        // one to restore.
        SetWindowPos(handle, nullptr, target.left, target.top, target.right - target.left,
            target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const UINT command = placement->showCmd;
    const bool minimizing = command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE
        || command == SW_FORCEMINIMIZE;
    ShowWindow(handle, static_cast<int>(command));
    // ShowWindow has set the flag from the window's former state, so the caller's wish has to be
    // written after it. A normal window minimized with WPF_RESTORETOMAXIMIZED is then restored to
    // maximized.
    if (minimizing) {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        if (Internal::Window* found = Internal::FindWindowLocked(manager, handle))
            found->restoreToMaximized = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
    }
    return TRUE;
}

// The count only reserves room; more windows than that can be added, and 0 is allowed.
HDWP BeginDeferWindowPos(int count)
{
    namespace Internal = Win32Compat::Internal;
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Internal::DeferTable& table = Internal::Defers();
    std::lock_guard lock(table.mutex);
    // Keys go up by 4 and are not reused, so the handle of a finished set does not come to name a
    // later one.
    const std::uintptr_t value = table.next;
    table.next += 4;
    auto set = std::make_unique<Internal::DeferredPositions>();
    set->positions.reserve(static_cast<std::size_t>(count));
    table.sets.emplace(value, std::move(set));
    return reinterpret_cast<HDWP>(value);
}

HDWP DeferWindowPos(HDWP info, HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    namespace Internal = Win32Compat::Internal;
    Internal::DeferTable& table = Internal::Defers();
    {
        std::lock_guard lock(table.mutex);
        // Checked before the window, so that a bad set handle is the error reported when both are
        // wrong.
        if (table.sets.find(reinterpret_cast<std::uintptr_t>(info)) == table.sets.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    if (!IsWindow(window)) {
        // A bad window abandons the whole set: positions gathered so far are dropped, and the
        // handle is no longer valid for EndDeferWindowPos.
        Internal::TakeDeferred(info);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard lock(table.mutex);
    // The lock was released while the window was checked, so another thread may have ended the
    // set; the earlier lookup no longer counts.
    auto found = table.sets.find(reinterpret_cast<std::uintptr_t>(info));
    if (found == table.sets.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto& positions = found->second->positions;
    // A window named twice keeps the later request.
    std::erase_if(positions, [&](const WINDOWPOS& entry) { return entry.hwnd == window; });
    // The new request goes to the end, so a window named again is also applied after those named
    // in between.
    positions.push_back(WINDOWPOS { window, insertAfter, x, y, width, height, flags });
    return info;
}

BOOL EndDeferWindowPos(HDWP info)
{
    namespace Internal = Win32Compat::Internal;
    // The set leaves the table first, so handlers run by the moves below may begin and end sets of
    // their own.
    std::unique_ptr<Internal::DeferredPositions> set = Internal::TakeDeferred(info);
    if (!set)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    BOOL all = TRUE;
    // Positions are applied one after the other in the order given. A failure, such as a window
    // destroyed by an earlier handler, makes the result FALSE but does not stop the rest.
    for (const WINDOWPOS& entry : set->positions) {
        if (!SetWindowPos(entry.hwnd, entry.hwndInsertAfter, entry.x, entry.y, entry.cx, entry.cy, entry.flags))
            all = FALSE;
    }
    return all;
}

HWND SetParent(HWND handle, HWND newParent)
{
    namespace Internal = Win32Compat::Internal;
    HWND previous = nullptr;
    POINT position {};
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindWindowLocked(manager, handle);
        // A null parent is allowed and makes the window top-level; any other must exist.
        if (found == nullptr || (newParent != nullptr && Internal::FindWindowLocked(manager, newParent) == nullptr)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A window cannot go inside itself or one of its own descendants.
        for (Internal::Window* ancestor = Internal::FindWindowLocked(manager, newParent); ancestor != nullptr;
             ancestor = (ancestor->style & WS_CHILD) != 0 ? Internal::FindWindowLocked(manager, ancestor->parent)
                                                          : nullptr) {
            if (ancestor->handle == handle) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        }
        const POINT oldOrigin = Internal::ParentClientOriginLocked(manager, *found);
        // A child at (110, 120) in a parent whose client area starts at (100, 100) has position
        // (10, 20); under a parent starting at (500, 300) it goes to (510, 320).
        position = POINT { found->rect.left - oldOrigin.x, found->rect.top - oldOrigin.y };
        // Read before the parent and WS_CHILD change below. For a window that was no child, the
        // desktop is reported and not its owner.
        previous = (found->style & WS_CHILD) != 0 ? found->parent : GetDesktopWindow();
        found->parent = newParent;
        found->insideParent = newParent != nullptr;
        if (newParent == nullptr)
            found->style &= ~WS_CHILD;
        // A fresh number from the creation counter is above those it gave out before, which puts
        // the window in front of its new siblings.
        found->zOrder = static_cast<std::int64_t>(manager.nextCreationOrder++);
    }
    // The window keeps its place relative to its parent's client area.
    SetWindowPos(handle, HWND_TOP, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    return previous;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, parent);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The point is in the parent's client coordinates; outside the parent's
    // window (its frame included) there is no answer.
    const RECT client = Internal::ClientRectOnScreenLocked(*found);
    const POINT screen { client.left + point.x, client.top + point.y };
    if (!PtInRect(&found->rect, screen))
        return nullptr;
    const Internal::Window* best = nullptr;
    // Only direct children are looked at, so a grandchild under the point is not found and its
    // parent is the answer.
    for (const auto& [value, window] : manager.windows) {
        if (window->parent != parent || (window->style & WS_CHILD) == 0 || !PtInRect(&window->rect, screen))
            continue;
        if ((flags & CWP_SKIPINVISIBLE) != 0 && (window->style & WS_VISIBLE) == 0)
            continue;
        if ((flags & CWP_SKIPDISABLED) != 0 && (window->style & WS_DISABLED) != 0)
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) != 0 && (window->exStyle & WS_EX_TRANSPARENT) != 0)
            continue;
        // The table has no order, so each match is compared by place and the highest one wins.
        if (best == nullptr || window->zOrder > best->zOrder)
            best = window.get();
    }
    // A point inside the parent that hits no suitable child gives the parent itself; null means
    // that the point lies outside.
    return best != nullptr ? best->handle : parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    // CWP_ALL sets none of the skip flags, so hidden, disabled and transparent children are found
    // too.
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}
