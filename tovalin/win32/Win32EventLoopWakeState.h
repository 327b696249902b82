#pragma once

#include "tovalin/platform/win32/compat/WinUser.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Tovalin::Platform::Win32 {

class Win32Clipboard;

// Private messages of the dispatcher wake window.
inline constexpr UINT DispatcherWakeMessage = WM_APP + 451;
inline constexpr UINT ApplicationActivationMessage = WM_APP + 452;

// Class of the dispatcher wake window; a second instance finds the primary's
// wake window among the message-only windows by this class and its title.
inline constexpr const char16_t* DispatcherWakeWindowClassName = u"Tovalin.DispatcherWake";

// What the UI thread's event loop shares with the threads that wake it and
// with the single-instance session. Outlives the backend while a wake
// function still holds it; without a window, a wake does nothing.
struct Win32EventLoopWakeState {
    // Thread running the outermost event loop; 0 while no loop runs.
    std::atomic<DWORD> ownerThread { 0 };
    // Running event loops, nested ones counted each.
    std::atomic<std::int32_t> loopDepth { 0 };

    // Guards wakeWindow and wakePosted.
    std::mutex lock;
    // Null once the backend's destruction has begun.
    HWND wakeWindow = nullptr;
    // True while a wake message is queued and not yet handled.
    bool wakePosted = false;

    // UI thread only. The backend's clipboard, which hears WM_CLIPBOARDUPDATE
    // through the wake window; set when the clipboard is created.
    std::weak_ptr<Win32Clipboard> clipboard;

    // UI thread only. Installed by a primary single-instance session: the
    // handler services its pipe whenever wakeHandle is signalled.
    std::function<void()> activationHandler;
    HANDLE wakeHandle = nullptr;

    // Any thread: queues one wake message unless one is already queued.
    // Takes only the lock and never waits for the UI thread.
    void Wake();
};

} // namespace Tovalin::Platform::Win32
