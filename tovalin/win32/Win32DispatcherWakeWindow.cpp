/*
 * Runs the program's reactions to messages that arrive at the wake window: a wake message clears
 * the posted flag and runs the innermost pump frame, an activation message calls the activation
 * handler, and a clipboard update goes to the clipboard service. The wake state travels as the
 * creation parameter into the window's user data, where the handlers find it. The window procedure
 * is noexcept, so an exception from a handler is parked with StorePendingException, and the event
 * loop rethrows it.
 */
#include "tovalin/win32/Win32DispatcherWakeWindow.h"

#include "tovalin/win32/Win32Clipboard.h"
#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32PumpFrame.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <exception>
#include <stdexcept>

namespace Tovalin::Platform::Win32 {
namespace {

Win32EventLoopWakeState* GetWakeStateOf(HWND window)
{
    // Null until WM_NCCREATE has stored the pointer, so each caller checks it.
    return reinterpret_cast<Win32EventLoopWakeState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void HandleDispatcherWake(HWND window)
{
    if (Win32EventLoopWakeState* wakeState = GetWakeStateOf(window)) {
        // Cleared before the pump runs, so that work posted while it runs
        // queues a new wake instead of being lost.
        const std::lock_guard guard(wakeState->lock);
        wakeState->wakePosted = false;
    }
    // The guard's scope has ended here, so the pump runs without holding the lock.
    Win32PumpFrame::RunInnermost();
}

void HandleClipboardUpdate(HWND window)
{
    Win32EventLoopWakeState* wakeState = GetWakeStateOf(window);
    if (wakeState == nullptr)
        return;
    // The locked pointer keeps the clipboard alive until its handler returns, even if its last
    // other owner lets go meanwhile.
    if (const std::shared_ptr<Win32Clipboard> clipboard = wakeState->clipboard.lock())
        clipboard->OnClipboardUpdate();
}

void HandleApplicationActivation(HWND window)
{
    Win32EventLoopWakeState* wakeState = GetWakeStateOf(window);
    if (wakeState == nullptr)
        return;
    // A copy, so that the handler may replace itself while it runs.
    const std::function<void()> handler = wakeState->activationHandler;
    if (handler)
        handler();
}

LRESULT DispatcherWakeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    switch (message) {
    case WM_NCCREATE: {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        // Anything but TRUE would abort the creation and make CreateWindowExW return null.
        return TRUE;
    }
    case DispatcherWakeMessage:
        try {
            HandleDispatcherWake(window);
        } catch (...) {
            StorePendingException(std::current_exception());
        }
        return 0;
    case ApplicationActivationMessage:
        try {
            HandleApplicationActivation(window);
        } catch (...) {
            StorePendingException(std::current_exception());
        }
        return 0;
    case WM_CLIPBOARDUPDATE:
        // Clipboard changes reach the clipboard service through this window;
        // without one alive there is nobody to tell.
        try {
            HandleClipboardUpdate(window);
        } catch (...) {
            StorePendingException(std::current_exception());
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

ATOM RegisterDispatcherWakeWindowClass()
{
    WNDCLASSW windowClass {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = &DispatcherWakeWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = DispatcherWakeWindowClassName;
    return RegisterClassW(&windowClass);
}

} // namespace

HWND CreateDispatcherWakeWindow(Win32EventLoopWakeState& wakeState)
{
    // Initialised by the first call only; a failed registration stays 0, so later calls throw as
    // well instead of trying again.
    static const ATOM windowClass = RegisterDispatcherWakeWindowClass();
    if (windowClass == 0)
        throw std::runtime_error("Could not register the Dispatcher wake window.");
    const HWND window = CreateWindowExW(0, MAKEINTATOM(windowClass), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), &wakeState);
    if (window == nullptr)
        throw std::runtime_error("Could not create the Dispatcher wake window.");
    return window;
}

} // namespace Tovalin::Platform::Win32
