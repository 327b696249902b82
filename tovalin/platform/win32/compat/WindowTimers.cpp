#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>

namespace Win32Compat::Internal {

namespace {

UINT ClampTimerInterval(UINT elapseMs)
{
    return std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

WindowTimer* FindTimerLocked(ThreadQueue& queue, HWND window, UINT_PTR id)
{
    auto found = std::find_if(queue.timers.begin(), queue.timers.end(),
        [&](const WindowTimer& timer) { return timer.window == window && timer.id == id; });
    return found == queue.timers.end() ? nullptr : &*found;
}

bool IsThreadTimerIdInUse(const WindowManager& manager, UINT_PTR id)
{
    for (const auto& [threadId, queue] : manager.queues) {
        for (const WindowTimer& timer : queue->timers) {
            if (timer.window == nullptr && timer.id == id)
                return true;
        }
    }
    return false;
}

UINT_PTR NewThreadTimerIdLocked(WindowManager& manager)
{
    for (;;) {
        const UINT_PTR id = manager.nextThreadTimerId++;
        if (id != 0 && !IsThreadTimerIdInUse(manager, id))
            return id;
    }
}

void ArmTimerLocked(ThreadQueue& queue, HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure)
{
    const WindowClock::time_point due = WindowClock::now() + std::chrono::milliseconds(ClampTimerInterval(elapseMs));
    if (WindowTimer* existing = FindTimerLocked(queue, window, id)) {
        existing->intervalMs = ClampTimerInterval(elapseMs);
        existing->procedure = procedure;
        existing->due = due;
    } else {
        queue.timers.push_back(WindowTimer { window, id, ClampTimerInterval(elapseMs), procedure, due });
    }
    // The owner may be waiting with a time-out computed for the old timers.
    WakeQueueLocked(queue);
}

} // namespace

WindowTimer* DueTimerLocked(ThreadQueue& queue, HWND filter, WindowClock::time_point now)
{
    WindowTimer* earliest = nullptr;
    for (WindowTimer& timer : queue.timers) {
        if (timer.due > now || !MatchesWindowFilter(timer.window, filter))
            continue;
        if (earliest == nullptr || timer.due < earliest->due)
            earliest = &timer;
    }
    return earliest;
}

WindowClock::time_point NextTimerDueLocked(const ThreadQueue& queue, HWND filter, WindowClock::time_point now)
{
    WindowClock::time_point next = WindowClock::time_point::max();
    for (const WindowTimer& timer : queue.timers) {
        if (timer.due > now && MatchesWindowFilter(timer.window, filter))
            next = std::min(next, timer.due);
    }
    return next;
}

bool TimerBecameDueLocked(const ThreadQueue& queue, WindowClock::time_point now)
{
    return std::any_of(queue.timers.begin(), queue.timers.end(),
        [&](const WindowTimer& timer) { return timer.due > queue.lastLooked && timer.due <= now; });
}

void RescheduleTimerLocked(WindowTimer& timer, WindowClock::time_point now)
{
    // Elapses that passed unnoticed fold into this one message.
    timer.due += std::chrono::milliseconds(timer.intervalMs);
    if (timer.due <= now)
        timer.due = now + std::chrono::milliseconds(timer.intervalMs);
}

bool IsTimerProcedureLocked(const ThreadQueue& queue, HWND window, UINT_PTR id, TIMERPROC procedure)
{
    return std::any_of(queue.timers.begin(), queue.timers.end(), [&](const WindowTimer& timer) {
        return timer.window == window && timer.id == id && timer.procedure == procedure;
    });
}

} // namespace Win32Compat::Internal

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapseMs, TIMERPROC timerProc)
{
    namespace Internal = Win32Compat::Internal;
    if (Internal::SetTimerFailsNow())
        return FailWithLastError(ERROR_NOT_ENOUGH_MEMORY);
    Internal::WindowManager& manager = Internal::Manager();
    if (window != nullptr) {
        std::lock_guard lock(manager.mutex);
        Internal::Window* target = Internal::FindWindowLocked(manager, window);
        if (target == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        Internal::ArmTimerLocked(*target->queue, window, timerId, elapseMs, timerProc);
        return timerId != 0 ? timerId : 1;
    }
    std::shared_ptr<Internal::ThreadQueue> queue = Internal::CurrentThreadQueue();
    std::lock_guard lock(manager.mutex);
    // A thread timer's id only names an existing timer to reset; otherwise a
    // new id is chosen.
    const UINT_PTR id = timerId != 0 && Internal::FindTimerLocked(*queue, nullptr, timerId) != nullptr
        ? timerId
        : Internal::NewThreadTimerIdLocked(manager);
    Internal::ArmTimerLocked(*queue, nullptr, id, elapseMs, timerProc);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR timerId)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::ThreadQueue* queue = nullptr;
    if (window != nullptr) {
        Internal::Window* target = Internal::FindWindowLocked(manager, window);
        if (target == nullptr)
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        queue = target->queue.get();
    } else {
        queue = Internal::ExistingThreadQueue();
    }
    if (queue == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    auto found = std::find_if(queue->timers.begin(), queue->timers.end(),
        [&](const Internal::WindowTimer& timer) { return timer.window == window && timer.id == timerId; });
    if (found == queue->timers.end())
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    queue->timers.erase(found);
    return TRUE;
}
