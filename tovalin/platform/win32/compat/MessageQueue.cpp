#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Win32Compat::Internal {

namespace {

// Owns the thread's queue; when the thread ends its windows, timers and
// queued messages go with it, and whoever is still sending to it is let go.
struct ThreadQueueOwner {
    std::shared_ptr<ThreadQueue> queue;

    ~ThreadQueueOwner()
    {
        if (!queue)
            return;
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        std::vector<HWND> owned;
        for (const auto& [value, window] : manager.windows) {
            if (window->queue == queue)
                owned.push_back(window->handle);
        }
        for (HWND handle : owned)
            RemoveWindowLocked(manager, handle);
        for (const std::shared_ptr<SentMessage>& sent : queue->incoming)
            CompleteSentLocked(*sent, 0, true);
        queue->incoming.clear();
        queue->posted.clear();
        queue->timers.clear();
        queue->alive = false;
        auto found = manager.queues.find(queue->threadId);
        if (found != manager.queues.end() && found->second == queue)
            manager.queues.erase(found);
    }
};

thread_local ThreadQueueOwner currentQueueOwner;

bool MatchesRange(UINT message, UINT filterMin, UINT filterMax)
{
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

UINT CurrentQueueBitsLocked(const ThreadQueue& queue, WindowClock::time_point now)
{
    UINT bits = 0;
    if (!queue.posted.empty() || queue.quitPosted)
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!queue.incoming.empty())
        bits |= QS_SENDMESSAGE;
    if (DueTimerLocked(const_cast<ThreadQueue&>(queue), nullptr, now) != nullptr)
        bits |= QS_TIMER;
    return bits;
}

UINT NewQueueBitsLocked(const ThreadQueue& queue, WindowClock::time_point now)
{
    UINT bits = queue.changeBits;
    if (TimerBecameDueLocked(queue, now))
        bits |= QS_TIMER;
    return bits;
}

void MarkLookedLocked(ThreadQueue& queue, WindowClock::time_point now)
{
    queue.changeBits = 0;
    queue.lastLooked = now;
    queue.lastPumped = now;
}

enum class FetchResult { Message, Quit, Nothing };

// The next posted, quit or timer message for the filter, in that order.
FetchResult FetchLocked(ThreadQueue& queue, MSG& out, HWND filter, UINT filterMin, UINT filterMax, UINT types,
    bool remove, WindowClock::time_point now)
{
    if ((types & QS_POSTMESSAGE) != 0) {
        auto found = std::find_if(queue.posted.begin(), queue.posted.end(), [&](const MSG& message) {
            return MatchesWindowFilter(message.hwnd, filter) && MatchesRange(message.message, filterMin, filterMax);
        });
        if (found != queue.posted.end()) {
            out = *found;
            if (remove)
                queue.posted.erase(found);
            return FetchResult::Message;
        }
        if (queue.quitPosted) {
            out = MSG { nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, TickCount(), {}, 0 };
            if (remove)
                queue.quitPosted = false;
            return FetchResult::Quit;
        }
    }
    if ((types & QS_TIMER) != 0 && MatchesRange(WM_TIMER, filterMin, filterMax)) {
        if (WindowTimer* timer = DueTimerLocked(queue, filter, now)) {
            out = MSG { timer->window, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure), TickCount(),
                {}, 0 };
            if (remove)
                RescheduleTimerLocked(*timer, now);
            return FetchResult::Message;
        }
    }
    return FetchResult::Nothing;
}

bool IsOwnWindowFilterLocked(WindowManager& manager, HWND filter)
{
    if (filter == nullptr || filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return true;
    Window* window = FindWindowLocked(manager, filter);
    return window != nullptr && window->threadId == GetCurrentThreadId();
}

enum class PumpResult { Message, Quit, Nothing, BadWindow };

PumpResult Pump(MSG* message, HWND filter, UINT filterMin, UINT filterMax, UINT flags, bool wait)
{
    std::shared_ptr<ThreadQueue> queue = CurrentThreadQueue();
    WindowManager& manager = Manager();
    const UINT requested = flags >> 16;
    const UINT types = requested == 0 ? QS_ALLINPUT : requested;
    const bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        if ((types & QS_SENDMESSAGE) != 0) {
            while (ServeOneIncomingSend(*queue)) {
            }
        }
        std::unique_lock lock(manager.mutex);
        if ((types & QS_SENDMESSAGE) != 0 && !queue->incoming.empty())
            continue;
        if (!IsOwnWindowFilterLocked(manager, filter))
            return PumpResult::BadWindow;
        const WindowClock::time_point now = WindowClock::now();
        MarkLookedLocked(*queue, now);
        const FetchResult fetched = FetchLocked(*queue, *message, filter, filterMin, filterMax, types, remove, now);
        if (fetched == FetchResult::Message)
            return PumpResult::Message;
        if (fetched == FetchResult::Quit)
            return PumpResult::Quit;
        if (!wait)
            return PumpResult::Nothing;
        const WindowClock::time_point due = (types & QS_TIMER) != 0 && MatchesRange(WM_TIMER, filterMin, filterMax)
            ? NextTimerDueLocked(*queue, filter, now)
            : WindowClock::time_point::max();
        const DWORD timeout = due == WindowClock::time_point::max() ? INFINITE : MillisecondsUntil(now, due);
        if (WaitOnQueue(lock, *queue, 0, nullptr, timeout) == WAIT_FAILED)
            throw std::runtime_error("The thread's message queue could not be waited on.");
    }
}

BOOL PostToQueueLocked(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!queue.alive)
        return FailWithLastError(ERROR_INVALID_THREAD_ID);
    if (queue.posted.size() >= PostedMessageQuota)
        return FailWithLastError(ERROR_NOT_ENOUGH_QUOTA);
    queue.posted.push_back(MSG { window, message, wParam, lParam, TickCount(), {}, 0 });
    queue.changeBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    WakeQueueLocked(queue);
    return TRUE;
}

// Messages whose parameters point into the sender's memory can only be sent:
// posted, the pointer would outlive what it points to.
bool IsSendOnlyMessage(UINT message)
{
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_NCCREATE || message == WM_CREATE
        || message == WM_COPYDATA;
}

} // namespace

bool MatchesWindowFilter(HWND messageWindow, HWND filter)
{
    if (filter == nullptr)
        return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return messageWindow == nullptr;
    return messageWindow == filter;
}

ThreadQueue::ThreadQueue(DWORD owner)
    : threadId(owner)
    , wakeDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , lastLooked(WindowClock::now())
    , lastPumped(lastLooked)
{
    if (wakeDescriptor < 0)
        throw std::runtime_error("The thread's message queue could not be created.");
}

ThreadQueue::~ThreadQueue()
{
    if (wakeDescriptor >= 0)
        close(wakeDescriptor);
}

WindowManager& Manager()
{
    // Never destroyed: threads may still post while the process exits.
    static WindowManager* manager = new WindowManager();
    return *manager;
}

std::shared_ptr<ThreadQueue> CurrentThreadQueue()
{
    std::shared_ptr<ThreadQueue>& queue = currentQueueOwner.queue;
    if (queue)
        return queue;
    auto created = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    manager.queues[created->threadId] = created;
    queue = created;
    return queue;
}

ThreadQueue* ExistingThreadQueue()
{
    return currentQueueOwner.queue.get();
}

void WakeQueueLocked(ThreadQueue& queue)
{
    if (!queue.waiting || queue.wakeWritten)
        return;
    queue.wakeWritten = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(queue.wakeDescriptor, &one, sizeof(one));
}

DWORD WaitOnQueue(
    std::unique_lock<std::mutex>& lock, ThreadQueue& queue, DWORD count, const HANDLE* handles, DWORD timeoutMs)
{
    queue.waiting = true;
    lock.unlock();
    const DWORD result
        = WaitForAnyHandleOrDescriptor(count, count == 0 ? nullptr : handles, queue.wakeDescriptor, timeoutMs);
    if (result == WAIT_OBJECT_0 + count) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t drained = read(queue.wakeDescriptor, &value, sizeof(value));
    }
    lock.lock();
    queue.waiting = false;
    queue.wakeWritten = false;
    queue.lastPumped = WindowClock::now();
    return result;
}

DWORD MillisecondsUntil(WindowClock::time_point now, WindowClock::time_point when)
{
    if (when <= now)
        return 0;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return remaining >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(remaining);
}

DWORD TickCount()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

} // namespace Win32Compat::Internal

namespace WindowInternal = Win32Compat::Internal;

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    switch (WindowInternal::Pump(message, window, filterMin, filterMax, PM_REMOVE, true)) {
    case WindowInternal::PumpResult::Message:
        // A WM_QUIT posted like any other message ends the loop too.
        return message->message == WM_QUIT ? FALSE : TRUE;
    case WindowInternal::PumpResult::Quit:
        return FALSE;
    default:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (message == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    switch (WindowInternal::Pump(message, window, filterMin, filterMax, removeFlags, false)) {
    case WindowInternal::PumpResult::Message:
    case WindowInternal::PumpResult::Quit:
        return TRUE;
    case WindowInternal::PumpResult::BadWindow:
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    default:
        return FALSE;
    }
}

BOOL TranslateMessage(const MSG*)
{
    // No keyboard reaches this desktop, so there is never a key to translate.
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (message == nullptr)
        return 0;
    WindowInternal::WindowManager& manager = WindowInternal::Manager();
    if (message->hwnd == nullptr) {
        // Thread messages have no procedure; only a thread timer's TIMERPROC runs.
        if (message->message != WM_TIMER || message->lParam == 0)
            return 0;
        const auto candidate = reinterpret_cast<TIMERPROC>(message->lParam);
        {
            std::lock_guard lock(manager.mutex);
            WindowInternal::ThreadQueue* queue = WindowInternal::ExistingThreadQueue();
            if (queue == nullptr || !WindowInternal::IsTimerProcedureLocked(*queue, nullptr, message->wParam, candidate))
                return 0;
        }
        candidate(nullptr, WM_TIMER, message->wParam, WindowInternal::TickCount());
        return 0;
    }
    WNDPROC procedure = nullptr;
    TIMERPROC timerProcedure = nullptr;
    {
        std::lock_guard lock(manager.mutex);
        WindowInternal::Window* window = WindowInternal::FindWindowLocked(manager, message->hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        procedure = window->procedure;
        // Anyone can post WM_TIMER with any lParam: only a procedure that was
        // really set for this timer is called.
        if (message->message == WM_TIMER && message->lParam != 0) {
            const auto candidate = reinterpret_cast<TIMERPROC>(message->lParam);
            if (!WindowInternal::IsTimerProcedureLocked(*window->queue, message->hwnd, message->wParam, candidate))
                return 0;
            timerProcedure = candidate;
        }
    }
    WindowInternal::InboundSendScope notSent(nullptr);
    if (timerProcedure != nullptr) {
        timerProcedure(message->hwnd, WM_TIMER, message->wParam, WindowInternal::TickCount());
        return 0;
    }
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (WindowInternal::IsSendOnlyMessage(message))
        return FailWithLastError(ERROR_MESSAGE_SYNC_ONLY);
    if (window == nullptr) {
        std::shared_ptr<WindowInternal::ThreadQueue> queue = WindowInternal::CurrentThreadQueue();
        std::lock_guard lock(WindowInternal::Manager().mutex);
        return WindowInternal::PostToQueueLocked(*queue, nullptr, message, wParam, lParam);
    }
    WindowInternal::WindowManager& manager = WindowInternal::Manager();
    std::lock_guard lock(manager.mutex);
    if (window == HWND_BROADCAST) {
        for (HWND target : WindowInternal::TopLevelWindowsLocked(manager)) {
            WindowInternal::Window* found = WindowInternal::FindWindowLocked(manager, target);
            WindowInternal::PostToQueueLocked(*found->queue, target, message, wParam, lParam);
        }
        return TRUE;
    }
    WindowInternal::Window* target = WindowInternal::FindWindowLocked(manager, window);
    if (target == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    return WindowInternal::PostToQueueLocked(*target->queue, window, message, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (WindowInternal::IsSendOnlyMessage(message))
        return FailWithLastError(ERROR_MESSAGE_SYNC_ONLY);
    WindowInternal::WindowManager& manager = WindowInternal::Manager();
    std::lock_guard lock(manager.mutex);
    auto found = manager.queues.find(threadId);
    if (found == manager.queues.end())
        return FailWithLastError(ERROR_INVALID_THREAD_ID);
    return WindowInternal::PostToQueueLocked(*found->second, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    std::shared_ptr<WindowInternal::ThreadQueue> queue = WindowInternal::CurrentThreadQueue();
    std::lock_guard lock(WindowInternal::Manager().mutex);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
    queue->changeBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

DWORD GetQueueStatus(UINT flags)
{
    std::shared_ptr<WindowInternal::ThreadQueue> queue = WindowInternal::CurrentThreadQueue();
    std::lock_guard lock(WindowInternal::Manager().mutex);
    const WindowInternal::WindowClock::time_point now = WindowInternal::WindowClock::now();
    const UINT current = WindowInternal::CurrentQueueBitsLocked(*queue, now) & flags;
    const UINT added = WindowInternal::NewQueueBitsLocked(*queue, now) & current;
    WindowInternal::MarkLookedLocked(*queue, now);
    return (static_cast<DWORD>(current) << 16) | added;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags)
{
    // Waiting for all handles and input together is not offered by the wait
    // underneath; nothing here asks for it.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count != 0 && handles == nullptr) || (flags & MWMO_WAITALL) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::shared_ptr<WindowInternal::ThreadQueue> queue = WindowInternal::CurrentThreadQueue();
    WindowInternal::WindowManager& manager = WindowInternal::Manager();
    const bool anyInput = (flags & MWMO_INPUTAVAILABLE) != 0;
    const WindowInternal::WindowClock::time_point start = WindowInternal::WindowClock::now();
    const WindowInternal::WindowClock::time_point deadline
        = timeoutMs == INFINITE ? WindowInternal::WindowClock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(manager.mutex);
    for (;;) {
        const WindowInternal::WindowClock::time_point now = WindowInternal::WindowClock::now();
        queue->lastPumped = now;
        const UINT bits = anyInput ? WindowInternal::CurrentQueueBitsLocked(*queue, now) : WindowInternal::NewQueueBitsLocked(*queue, now);
        if ((bits & wakeMask) != 0)
            return WAIT_OBJECT_0 + count;
        WindowInternal::WindowClock::time_point wakeAt = deadline;
        if ((wakeMask & QS_TIMER) != 0)
            wakeAt = std::min(wakeAt, WindowInternal::NextTimerDueLocked(*queue, nullptr, now));
        const DWORD waitMs = wakeAt == WindowInternal::WindowClock::time_point::max() ? INFINITE : WindowInternal::MillisecondsUntil(now, wakeAt);
        const DWORD result = WindowInternal::WaitOnQueue(lock, *queue, count, handles, waitMs);
        if (result == WAIT_OBJECT_0 + count)
            continue;
        if (result == WAIT_TIMEOUT) {
            if (deadline != WindowInternal::WindowClock::time_point::max() && WindowInternal::WindowClock::now() >= deadline)
                return WAIT_TIMEOUT;
            continue;
        }
        return result;
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
