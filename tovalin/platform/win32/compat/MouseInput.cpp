#include "tovalin/platform/win32/compat/MouseInputDelivery.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/Threads.h"

#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserFrame.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WinUserPointer.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace Win32Compat::Internal {

namespace {

// A non-client mouse message is its client message less this.
constexpr UINT MouseNonClientOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;
// The timer that measures hover; ids this high are not handed out to programs.
constexpr UINT_PTR MouseHoverTimerId = 0xFFFFFFF0u;
constexpr int MouseVkShift = 0x10;
constexpr int MouseVkControl = 0x11;
constexpr int MouseVkLeftButton = 0x01;
constexpr int MouseVkRightButton = 0x02;
constexpr int MouseVkMiddleButton = 0x04;
constexpr int MouseVkXButton1 = 0x05;
constexpr int MouseVkXButton2 = 0x06;

struct MouseTracking {
    HWND window = nullptr;
    bool nonClient = false;
    bool leave = false;
    bool hover = false;
    DWORD hoverTime = 0;
    POINT hoverOrigin {};
};

struct MouseInputState {
    std::mutex mutex;
    HWND capture = nullptr;
    DWORD captureThread = 0;
    // Where the cursor was last: the window and whether over its frame.
    HWND hoverWindow = nullptr;
    bool hoverNonClient = false;
    std::vector<MouseTracking> tracking;
    // The last press, for double clicks.
    HWND clickWindow = nullptr;
    UINT clickMessage = 0;
    WORD clickButton = 0;
    DWORD clickTime = 0;
    POINT clickPoint {};
    bool clickWasDouble = false;
};

MouseInputState& MouseState()
{
    static auto* const state = new MouseInputState();
    return *state;
}

LPARAM PackPoint(LONG x, LONG y)
{
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) | (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

LPARAM PackWords(WORD low, WORD high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

bool IsWindowAlive(HWND window, DWORD* threadId = nullptr, UINT* classStyle = nullptr)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    const Window* found = FindWindowLocked(manager, window);
    if (found == nullptr || found->destroying)
        return false;
    if (threadId != nullptr)
        *threadId = found->threadId;
    if (classStyle != nullptr)
        *classStyle = found->windowClass ? found->windowClass->style : 0;
    return true;
}

WPARAM MouseKeyState()
{
    WPARAM state = 0;
    const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    if (down(MouseVkLeftButton))
        state |= MK_LBUTTON;
    if (down(MouseVkRightButton))
        state |= MK_RBUTTON;
    if (down(MouseVkShift))
        state |= MK_SHIFT;
    if (down(MouseVkControl))
        state |= MK_CONTROL;
    if (down(MouseVkMiddleButton))
        state |= MK_MBUTTON;
    if (down(MouseVkXButton1))
        state |= MK_XBUTTON1;
    if (down(MouseVkXButton2))
        state |= MK_XBUTTON2;
    return state;
}

bool IsButtonDown(UINT message)
{
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN
        || message == WM_XBUTTONDOWN;
}

bool IsWheel(UINT message)
{
    return message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
}

// The double-click message of a button-down message.
UINT DoubleClickOf(UINT message)
{
    return message + 2;
}

void PostHover(HWND window, bool nonClient, POINT screen)
{
    if (nonClient) {
        PostMessageW(window, WM_NCMOUSEHOVER, static_cast<WPARAM>(HTCLIENT), PackPoint(screen.x, screen.y));
        return;
    }
    POINT client = screen;
    ScreenToClient(window, &client);
    PostMessageW(window, WM_MOUSEHOVER, MouseKeyState(), PackPoint(client.x, client.y));
}

void HoverTimerProc(HWND window, UINT, UINT_PTR, DWORD)
{
    KillTimer(window, MouseHoverTimerId);
    POINT cursor {};
    GetCursorPos(&cursor);
    bool fire = false;
    bool nonClient = false;
    {
        MouseInputState& state = MouseState();
        std::lock_guard lock(state.mutex);
        for (MouseTracking& entry : state.tracking) {
            if (entry.window != window || !entry.hover)
                continue;
            // Hover is reported once; tracking it again needs another call.
            entry.hover = false;
            fire = true;
            nonClient = entry.nonClient;
        }
    }
    if (fire)
        PostHover(window, nonClient, cursor);
}

void ArmHoverTimer(HWND window, DWORD hoverTime)
{
    SetTimer(window, MouseHoverTimerId, hoverTime == HOVER_DEFAULT ? 400u : hoverTime, &HoverTimerProc);
}

void DropTrackingLocked(MouseInputState& state)
{
    state.tracking.erase(std::remove_if(state.tracking.begin(), state.tracking.end(),
                             [](const MouseTracking& entry) { return !entry.leave && !entry.hover; }),
        state.tracking.end());
}

// The cursor is now over `window` (null: over none), in its frame or client
// area: leave notices for the areas it left, hover restarted when it moved
// away from where hover began.
void UpdateTracking(HWND window, bool nonClient, POINT point)
{
    std::vector<std::pair<HWND, UINT>> leaves;
    std::vector<std::pair<HWND, DWORD>> rearm;
    {
        MouseInputState& state = MouseState();
        std::lock_guard lock(state.mutex);
        state.hoverWindow = window;
        state.hoverNonClient = nonClient;
        if (state.tracking.empty())
            return;
        const int hoverWidth = std::max(1, GetSystemMetrics(SM_CXDOUBLECLK) / 2);
        const int hoverHeight = std::max(1, GetSystemMetrics(SM_CYDOUBLECLK) / 2);
        for (MouseTracking& entry : state.tracking) {
            const bool inside = entry.window == window && entry.nonClient == nonClient;
            if (!inside) {
                if (entry.leave)
                    leaves.emplace_back(entry.window, entry.nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE);
                // A leave ends all tracking of that window.
                entry.leave = false;
                entry.hover = false;
                continue;
            }
            if (entry.hover
                && (std::abs(point.x - entry.hoverOrigin.x) > hoverWidth
                    || std::abs(point.y - entry.hoverOrigin.y) > hoverHeight)) {
                entry.hoverOrigin = point;
                rearm.emplace_back(entry.window, entry.hoverTime);
            }
        }
        DropTrackingLocked(state);
    }
    for (const auto& [leftWindow, message] : leaves) {
        KillTimer(leftWindow, MouseHoverTimerId);
        PostMessageW(leftWindow, message, 0, 0);
    }
    for (const auto& [hoverWindow, hoverTime] : rearm)
        ArmHoverTimer(hoverWindow, hoverTime);
}

HWND CurrentCapture()
{
    MouseInputState& state = MouseState();
    std::lock_guard lock(state.mutex);
    return state.capture;
}

// Turns a press into a double click when it repeats the last one quickly
// enough and near enough; the click after a double click starts anew.
bool IsDoubleClick(HWND window, UINT message, WORD button, DWORD time, POINT point)
{
    MouseInputState& state = MouseState();
    std::lock_guard lock(state.mutex);
    const bool repeat = state.clickWindow == window && state.clickMessage == message && state.clickButton == button
        && !state.clickWasDouble && time - state.clickTime <= GetDoubleClickTime()
        && std::abs(point.x - state.clickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2
        && std::abs(point.y - state.clickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    state.clickWindow = window;
    state.clickMessage = message;
    state.clickButton = button;
    state.clickTime = time;
    state.clickPoint = point;
    state.clickWasDouble = repeat;
    return repeat;
}

} // namespace

std::optional<POINT> LastLeftButtonPress()
{
    MouseInputState& state = MouseState();
    std::lock_guard lock(state.mutex);
    if (state.clickWindow == nullptr || (state.clickMessage != WM_LBUTTONDOWN && state.clickMessage != WM_NCLBUTTONDOWN))
        return std::nullopt;
    return state.clickPoint;
}

namespace {

void OnMouseWindowDestroyed(HWND window, DWORD)
{
    MouseInputState& state = MouseState();
    std::lock_guard lock(state.mutex);
    if (state.capture == window) {
        state.capture = nullptr;
        state.captureThread = 0;
    }
    if (state.hoverWindow == window)
        state.hoverWindow = nullptr;
    if (state.clickWindow == window)
        state.clickWindow = nullptr;
    for (MouseTracking& entry : state.tracking) {
        if (entry.window == window) {
            entry.leave = false;
            entry.hover = false;
        }
    }
    DropTrackingLocked(state);
}

// Input for a window of another thread is handed to that thread, which asks
// its window where the point is when it gets there, as Windows' input queue
// does: the injecting thread never waits for a window procedure.
struct MouseDeliveryTask : SentMessage {
    UINT inputMessage = 0;
    POINT point {};
    DWORD mouseData = 0;
    DWORD time = 0;
};

LRESULT RunMouseDeliveryTask(SentMessage& sent)
{
    const auto& task = static_cast<const MouseDeliveryTask&>(sent);
    DeliverMouseInput(task.inputMessage, task.point, task.mouseData, task.time);
    return 0;
}

bool HandOffToWindowThread(HWND target, UINT message, POINT point, DWORD mouseData, DWORD time)
{
    auto task = std::make_shared<MouseDeliveryTask>();
    task->task = &RunMouseDeliveryTask;
    task->inputMessage = message;
    task->point = point;
    task->mouseData = mouseData;
    task->time = time;
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    return QueueOnWindowThreadLocked(manager, target, std::move(task), false);
}

void WatchMouseWindows()
{
    static const bool watching = (AddWindowDestroyedObserver(&OnMouseWindowDestroyed), true);
    (void)watching;
}

} // namespace

void DeliverMouseInput(UINT message, POINT point, DWORD mouseData, DWORD time)
{
    WatchMouseWindows();
    HWND target = CurrentCapture();
    if (target != nullptr && !IsWindowAlive(target))
        target = nullptr;
    const bool captured = target != nullptr;
    LRESULT hit = HTCLIENT;
    if (!captured) {
        target = WindowFromPoint(point);
        if (target == nullptr) {
            UpdateTracking(nullptr, false, point);
            return;
        }
    }
    if (HandOffToWindowThread(target, message, point, mouseData, time))
        return;
    if (!captured) {
        // A window that answers HTTRANSPARENT hands the point to the window
        // beneath it, as long as that is a window of the same thread; input
        // never passes to another thread's window that way.
        std::vector<HWND> passed;
        for (;;) {
            hit = SendMessageW(target, WM_NCHITTEST, 0, PackPoint(point.x, point.y));
            if (hit != HTTRANSPARENT)
                break;
            passed.push_back(target);
            const HWND beneath = WindowFromPointPassing(point, passed);
            DWORD threadId = 0;
            if (beneath == nullptr || !IsWindowAlive(beneath, &threadId) || threadId != GetCurrentThreadId()) {
                UpdateTracking(nullptr, false, point);
                return;
            }
            target = beneath;
        }
    }
    const bool nonClient = hit != HTCLIENT;
    if (captured) {
        // Captured input is client input; tracking still follows the cursor.
        HWND under = WindowFromPoint(point);
        RECT client {};
        POINT local = point;
        const bool inClient = under != nullptr && GetClientRect(under, &client) && ScreenToClient(under, &local)
            && PtInRect(&client, local);
        UpdateTracking(under, under != nullptr && !inClient, point);
    } else {
        UpdateTracking(target, nonClient, point);
    }

    const WORD hitWord = static_cast<WORD>(hit);
    if (IsButtonDown(message)) {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        NoteInputReceiverLocked(manager, target);
    }
    if (!captured && IsButtonDown(message)) {
        HWND top = GetAncestor(target, GA_ROOT);
        if (top != nullptr && top != GetForegroundWindow()) {
            const LRESULT activation = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                PackWords(hitWord, static_cast<WORD>(message)));
            if (activation == MA_ACTIVATE || activation == MA_ACTIVATEANDEAT)
                SetForegroundWindow(top);
            if (activation == MA_ACTIVATEANDEAT || activation == MA_NOACTIVATEANDEAT) {
                SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                    PackWords(hitWord, static_cast<WORD>(message)));
                return;
            }
        }
    }
    if (!captured && !IsWheel(message)) {
        SendMessageW(
            target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), PackWords(hitWord, static_cast<WORD>(message)));
    }

    const UINT bits = message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
    const WORD dataWord = static_cast<WORD>(mouseData >> 16);
    if (IsWheel(message)) {
        const WPARAM wParam = static_cast<WPARAM>(PackWords(static_cast<WORD>(MouseKeyState()), dataWord));
        PostInputMessageAt(target, message, wParam, PackPoint(point.x, point.y), bits, time, point);
        return;
    }
    UINT delivered = message;
    DWORD threadId = 0;
    UINT classStyle = 0;
    // The window may have gone while it answered.
    if (!IsWindowAlive(target, &threadId, &classStyle))
        return;
    if (IsButtonDown(message)) {
        const bool doubleClick = IsDoubleClick(target, message, dataWord, time, point);
        // Frames always get double clicks; client areas only with CS_DBLCLKS.
        if (doubleClick && (nonClient || (classStyle & CS_DBLCLKS) != 0))
            delivered = DoubleClickOf(message);
    }
    const bool xButton = message == WM_XBUTTONDOWN || message == WM_XBUTTONUP;
    if (nonClient) {
        const WPARAM wParam = xButton ? static_cast<WPARAM>(PackWords(hitWord, dataWord)) : static_cast<WPARAM>(hit);
        PostInputMessageAt(
            target, delivered - MouseNonClientOffset, wParam, PackPoint(point.x, point.y), bits, time, point);
        return;
    }
    POINT client = point;
    ScreenToClient(target, &client);
    WPARAM wParam = MouseKeyState();
    if (xButton)
        wParam = static_cast<WPARAM>(PackWords(static_cast<WORD>(wParam), dataWord));
    PostInputMessageAt(target, delivered, wParam, PackPoint(client.x, client.y), bits, time, point);
}

void MouseLeftDesktopWindows(POINT point)
{
    UpdateTracking(nullptr, false, point);
}

void ResetMouseInput()
{
    MouseInputState& state = MouseState();
    std::lock_guard lock(state.mutex);
    state.capture = nullptr;
    state.captureThread = 0;
    state.hoverWindow = nullptr;
    state.hoverNonClient = false;
    state.tracking.clear();
    state.clickWindow = nullptr;
    state.clickMessage = 0;
    state.clickWasDouble = false;
}

} // namespace Win32Compat::Internal

HWND SetCapture(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WatchMouseWindows();
    DWORD threadId = 0;
    if (!Internal::IsWindowAlive(window, &threadId)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND previous = nullptr;
    DWORD previousThread = 0;
    {
        Internal::MouseInputState& state = Internal::MouseState();
        std::lock_guard lock(state.mutex);
        previous = state.capture;
        previousThread = state.captureThread;
        state.capture = window;
        state.captureThread = threadId;
    }
    if (previous != nullptr && previous != window)
        SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    // Only a capture of the calling thread is reported back.
    return previousThread == GetCurrentThreadId() ? previous : nullptr;
}

BOOL ReleaseCapture()
{
    namespace Internal = Win32Compat::Internal;
    HWND released = nullptr;
    {
        Internal::MouseInputState& state = Internal::MouseState();
        std::lock_guard lock(state.mutex);
        if (state.capture != nullptr && state.captureThread == GetCurrentThreadId()) {
            released = state.capture;
            state.capture = nullptr;
            state.captureThread = 0;
        }
    }
    if (released != nullptr)
        SendMessageW(released, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    Win32Compat::Internal::MouseInputState& state = Win32Compat::Internal::MouseState();
    std::lock_guard lock(state.mutex);
    return state.captureThread == GetCurrentThreadId() ? state.capture : nullptr;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    namespace Internal = Win32Compat::Internal;
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Internal::WatchMouseWindows();
    const bool nonClient = (track->dwFlags & TME_NONCLIENT) != 0;
    Internal::MouseInputState& state = Internal::MouseState();
    if ((track->dwFlags & TME_QUERY) != 0) {
        std::lock_guard lock(state.mutex);
        for (const Internal::MouseTracking& entry : state.tracking) {
            if (!entry.leave && !entry.hover)
                continue;
            track->hwndTrack = entry.window;
            track->dwFlags = (entry.leave ? TME_LEAVE : 0) | (entry.hover ? TME_HOVER : 0)
                | (entry.nonClient ? TME_NONCLIENT : 0);
            track->dwHoverTime = entry.hoverTime;
            return TRUE;
        }
        track->dwFlags = 0;
        track->hwndTrack = nullptr;
        track->dwHoverTime = 0;
        return TRUE;
    }
    if (!Internal::IsWindowAlive(track->hwndTrack)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool wantLeave = (track->dwFlags & TME_LEAVE) != 0;
    const bool wantHover = (track->dwFlags & TME_HOVER) != 0;
    bool leaveNow = false;
    bool armHover = false;
    {
        std::lock_guard lock(state.mutex);
        auto entry = std::find_if(state.tracking.begin(), state.tracking.end(),
            [&](const Internal::MouseTracking& item) { return item.window == track->hwndTrack && item.nonClient == nonClient; });
        if ((track->dwFlags & TME_CANCEL) != 0) {
            if (entry != state.tracking.end()) {
                if (wantLeave)
                    entry->leave = false;
                if (wantHover)
                    entry->hover = false;
            }
            Internal::DropTrackingLocked(state);
            return TRUE;
        }
        const bool over = state.hoverWindow == track->hwndTrack && state.hoverNonClient == nonClient;
        if (!over) {
            // Not over the window or that area: the leave comes at once.
            leaveNow = wantLeave;
        } else {
            if (entry == state.tracking.end()) {
                state.tracking.push_back(Internal::MouseTracking { track->hwndTrack, nonClient });
                entry = state.tracking.end() - 1;
            }
            entry->leave = entry->leave || wantLeave;
            if (wantHover) {
                entry->hover = true;
                entry->hoverTime = track->dwHoverTime;
                GetCursorPos(&entry->hoverOrigin);
                armHover = true;
            }
        }
    }
    if (leaveNow)
        PostMessageW(track->hwndTrack, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    if (armHover)
        Internal::ArmHoverTimer(track->hwndTrack, track->dwHoverTime);
    return TRUE;
}

LONG GetMessageTime()
{
    return static_cast<LONG>(Win32Compat::Internal::CurrentThreadQueue()->lastMessageTime);
}

DWORD GetMessagePos()
{
    const POINT pos = Win32Compat::Internal::CurrentThreadQueue()->lastMessagePos;
    return static_cast<DWORD>(Win32Compat::Internal::PackPoint(pos.x, pos.y));
}
