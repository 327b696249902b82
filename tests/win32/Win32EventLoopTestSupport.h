#pragma once

#include "tovalin/platform/win32/compat/Windows.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Tovalin::Testing {

// A window of the test thread whose procedure hands probe messages
// (WM_APP + 1 and up) to a callback and, as a real window procedure must,
// parks whatever the callback throws in the pending-exception slot.
class EventLoopProbeWindow {
public:
    static constexpr UINT FirstProbeMessage = WM_APP + 1;

    explicit EventLoopProbeWindow(std::function<void(UINT message)> onMessage);
    ~EventLoopProbeWindow();

    EventLoopProbeWindow(const EventLoopProbeWindow&) = delete;
    EventLoopProbeWindow& operator=(const EventLoopProbeWindow&) = delete;

    HWND Handle() const noexcept { return m_window; }
    void Post(UINT message) const;
    // Removes the probe messages still queued for the window, oldest first.
    std::vector<UINT> TakeQueued() const;

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    std::function<void(UINT)> m_onMessage;
    HWND m_window = nullptr;
};

// Ends an event loop that a broken wake would leave blocked for ever: after
// the time-out it posts WM_QUIT to the loop's thread and records that it had
// to.
class EventLoopWatchdog {
public:
    explicit EventLoopWatchdog(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~EventLoopWatchdog();

    EventLoopWatchdog(const EventLoopWatchdog&) = delete;
    EventLoopWatchdog& operator=(const EventLoopWatchdog&) = delete;

    bool Fired() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace Tovalin::Testing
