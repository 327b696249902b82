/*
 * Gives threads a Windows-style message queue and builds posting, fetching, dispatching and
 * waiting on it. A post finds the target's ThreadQueue under the manager's one mutex, appends to
 * it and wakes the thread if it sleeps. GetMessageW and PeekMessageW both run Pump, which serves
 * incoming sends first and then fetches posted messages, quit, paint and timers in that order.
 * DispatchMessageW calls the procedure with the mutex released, helped by a thread-local note that
 * Pump leaves. Functions with Locked in their names expect the caller to hold that mutex. A
 * sleeper waits on its condition variable or its eventfd, and the waker uses whichever is in use.
 */
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"

#include "tovalin/platform/win32/compat/InputMethodDelivery.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/ProcessSignals.h"
#include "tovalin/platform/win32/compat/PaintState.h"

#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Win32Compat::Internal {

namespace {

// The calling thread's queue through a plain pointer, which costs no
// thread-local guard; the owner below keeps it alive.
thread_local ThreadQueue* currentQueue = nullptr;

// The window and procedure of the message this thread took last, valid while
// the manager's procedure generation is unchanged: DispatchMessageW of that
// message then needs no lock.
struct TakenMessageProcedure {
    // Null means nothing is remembered, and DispatchMessageW then looks the window up under the
    // lock.
    HWND window = nullptr;
    WNDPROC procedure = nullptr;
    // Read under the same lock as the procedure. If the manager's value differs later, the pair is
    // stale and the pointer must not be called.
    std::uint64_t generation = 0;
};
thread_local TakenMessageProcedure takenMessageProcedure;

// Owns the thread's queue; when the thread ends its windows, timers and
// queued messages go with it, and whoever is still sending to it is let go.
struct ThreadQueueOwner {
    // Filled by CurrentThreadQueue on first use; it stays empty on a thread that never needed a
    // queue.
    std::shared_ptr<ThreadQueue> queue;

    ~ThreadQueueOwner()
    {
        if (!queue)
            return;
        WindowManager& manager = Manager();
        // Handles are collected first and removed in a second pass, so that the window map is not
        // changed while it is being walked.
        std::vector<HWND> owned;
        {
            std::lock_guard lock(manager.mutex);
            for (const auto& [value, window] : manager.windows) {
                if (window->queue == queue)
                    owned.push_back(window->handle);
            }
            for (HWND handle : owned)
                RemoveWindowLocked(manager, handle);
            // Each unanswered send is completed with result 0 before the list is cleared; clearing
            // alone would leave its sender without an answer.
            for (const std::shared_ptr<SentMessage>& sent : queue->incoming)
                CompleteSentLocked(*sent, 0, true);
            queue->incoming.clear();
            queue->posted.Clear();
            queue->timers.clear();
            // Others may still hold a reference to this queue. With alive false,
            // EnqueuePostedLocked and QueueOnWindowThreadLocked refuse it instead of filling a
            // queue that nobody reads.
            queue->alive = false;
            // Erased only if the entry is still this queue, since the id may by now map to another
            // one.
            auto found = manager.queues.find(queue->threadId);
            if (found != manager.queues.end() && found->second == queue)
                manager.queues.erase(found);
            currentQueue = nullptr;
        }
        // Told after the mutex is released: it is not recursive, so an observer that calls back
        // into the window manager would deadlock under it.
        for (HWND handle : owned)
            NotifyWindowDestroyed(handle, queue->threadId);
    }
};

thread_local ThreadQueueOwner currentQueueOwner;

// A range of 0 to 0 means no filter. Otherwise both ends are included: for 0x100 to 0x109, message
// 0x109 passes and 0x10A does not.
bool MatchesRange(UINT message, UINT filterMin, UINT filterMax)
{
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

// Reports what the queue holds at this moment, whether or not the thread has looked at it already;
// NewQueueBitsLocked leaves out what was seen.
UINT CurrentQueueBitsLocked(const ThreadQueue& queue, WindowClock::time_point now)
{
    UINT bits = 0;
    if (!queue.posted.Empty() || queue.quitPosted)
        bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!queue.incoming.empty())
        bits |= QS_SENDMESSAGE;
    if (DueTimerLocked(const_cast<ThreadQueue&>(queue), nullptr, now) != nullptr)
        bits |= QS_TIMER;
    if (!queue.paintWindows.empty() && PaintableWindowLocked(Manager(), const_cast<ThreadQueue&>(queue), nullptr))
        bits |= QS_PAINT;
    return bits;
}

// Reports what came since MarkLookedLocked last ran. Posts, sends and input leave their mark in
// changeBits when they arrive, but a timer falls due without any call being made, so it has to be
// worked out from the clock.
UINT NewQueueBitsLocked(const ThreadQueue& queue, WindowClock::time_point now)
{
    UINT bits = queue.changeBits;
    if (TimerBecameDueLocked(queue, now))
        bits |= QS_TIMER;
    return bits;
}

// Makes all that is in the queue count as seen, even if it is not taken out. A later wait without
// MWMO_INPUTAVAILABLE then sleeps although those messages are still there.
void MarkLookedLocked(ThreadQueue& queue, WindowClock::time_point now)
{
    queue.changeBits = 0;
    queue.lastLooked = now;
    queue.pumped = true;
}

enum class FetchResult { Message, Quit, Nothing };

// Whether a window of this thread can take keys now: shown and enabled, and so is its top-level window.
bool TakesKeysLocked(WindowManager& manager, HWND handle)
{
    Window* window = FindWindowLocked(manager, handle);
    if (window == nullptr || window->threadId != GetCurrentThreadId() || (window->style & WS_DISABLED) != 0)
        return false;
    const Window* root = RootWindowLocked(manager, window);
    // Tests two bits at once: the top-level window must have WS_VISIBLE set and WS_DISABLED clear.
    return root != nullptr && (root->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

// A key waits in the queue while the thread works. When the thread has meanwhile disabled or hidden the key's
// window (a modal dialog opened for the key before it), or moved its focus to another of its top-level windows
// (a hot key that activates a window), the key goes to the focus the thread has now, as Windows picks a key's
// window when the thread takes it: keys typed right after a hot key reach the window the hot key activates or
// the dialog it opens, not a window left inactive, which would ignore them.
void FollowFocusLocked(WindowManager& manager, PostedMessage& posted)
{
    const HWND focus = FocusOfThreadLocked(GetCurrentThreadId());
    // When the present focus cannot take keys either, the key keeps its window rather than being
    // dropped.
    if (focus == posted.window || !TakesKeysLocked(manager, focus))
        return;
    // A focus move inside one top-level window does not redirect the key: it stays with the window
    // it was queued for, as long as that one can still take keys.
    if (TakesKeysLocked(manager, posted.window)
        && RootWindowLocked(manager, FindWindowLocked(manager, posted.window))
            == RootWindowLocked(manager, FindWindowLocked(manager, focus)))
        return;
    // The queued entry itself is changed, so even a peek that does not remove the key leaves it
    // with its new window.
    posted.window = focus;
}

// The next posted, quit or timer message for the filter, in that order.
FetchResult FetchLocked(ThreadQueue& queue, MSG& out, HWND filter, UINT filterMin, UINT filterMax, UINT types,
    bool remove, WindowClock::time_point now)
{
    if ((types & QS_POSTMESSAGE) != 0) {
        // Scans oldest first and steps over what the filter rejects, so skipped messages keep
        // their order for a later call.
        for (std::size_t i = 0; i < queue.posted.Size(); ++i) {
            PostedMessage& posted = queue.posted.At(i);
            // Done before the filter test, because the filter has to judge the window that will
            // really get the key.
            if (posted.followsFocus)
                FollowFocusLocked(Manager(), posted);
            if (!MatchesWindowFilter(posted.window, filter) || !MatchesRange(posted.message, filterMin, filterMax))
                continue;
            out = MSG { posted.window, posted.message, posted.wParam, posted.lParam, posted.time, posted.pt, 0 };
            if (remove)
                queue.posted.EraseAt(i);
            return FetchResult::Message;
        }
        // Reached only when no posted message matches. Neither the window filter nor the message
        // range is applied to quit, so a loop that reads with a narrow filter still ends.
        if (queue.quitPosted) {
            out = MSG { nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, TickCount(), {}, 0 };
            if (remove)
                queue.quitPosted = false;
            return FetchResult::Quit;
        }
    }
    // WM_PAINT comes when nothing is posted, and before timers.
    if ((types & QS_PAINT) != 0 && !queue.paintWindows.empty() && MatchesRange(WM_PAINT, filterMin, filterMax)) {
        // The remove flag is not consulted for WM_PAINT: taking the message does not by itself
        // stop it from coming again while the window is still paintable.
        if (HWND window = PaintableWindowLocked(Manager(), queue, filter)) {
            out = MSG { window, WM_PAINT, 0, 0, TickCount(), {}, 0 };
            return FetchResult::Message;
        }
    }
    if ((types & QS_TIMER) != 0 && !queue.timers.empty() && MatchesRange(WM_TIMER, filterMin, filterMax)) {
        // The message is made on demand from a timer that is due. Without removal the timer stays
        // due and the next call yields it again; with removal it is set to its next time.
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

// Null and -1 are not windows but the special filters that MatchesWindowFilter knows, so they
// pass. A real window must belong to the calling thread, since Pump reads only that thread's
// queue.
bool IsOwnWindowFilterLocked(WindowManager& manager, HWND filter)
{
    if (filter == nullptr || filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return true;
    Window* window = FindWindowLocked(manager, filter);
    return window != nullptr && window->threadId == GetCurrentThreadId();
}

enum class PumpResult { Message, Quit, Nothing, BadWindow };

// The note is cleared first, so that an early return cannot leave the previous message's procedure
// behind. Thread messages and WM_TIMER stay unremembered because DispatchMessageW has to check
// them under the lock.
void RememberProcedureLocked(WindowManager& manager, const MSG& message)
{
    takenMessageProcedure.window = nullptr;
    if (message.hwnd == nullptr || message.message == WM_TIMER)
        return;
    Window* window = FindWindowLocked(manager, message.hwnd);
    if (window == nullptr)
        return;
    takenMessageProcedure
        = { message.hwnd, window->procedure, manager.procedureGeneration.load(std::memory_order_relaxed) };
}

// Shared by GetMessageW, which waits, and PeekMessageW, which does not. It must be entered without
// the manager's mutex, and writes the message only when it returns Message or Quit.
PumpResult Pump(MSG* message, HWND filter, UINT filterMin, UINT filterMax, UINT flags, bool wait)
{
    ThreadQueue& queue = currentQueue != nullptr ? *currentQueue : *CurrentThreadQueue();
    WindowManager& manager = Manager();
    // The high word of the flags picks kinds of input, and zero picks all of them. With (QS_PAINT
    // << 16) | PM_REMOVE, types is QS_PAINT, so posted messages, quit and timers are passed over.
    const UINT requested = flags >> 16;
    const UINT types = requested == 0 ? QS_ALLINPUT : requested;
    const bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        // Inside the loop because a signal can be what ended the sleep below, and before the lock
        // so that delivery runs without it.
        if (TerminationSignalPending())
            DeliverTerminationSignal();
        std::unique_lock lock(manager.mutex);
        if ((types & QS_SENDMESSAGE) != 0 && !queue.incoming.empty()) {
            // The send is served unlocked, since the code it runs may need the mutex. The loop
            // then starts afresh, because that code may have posted messages or destroyed the
            // filter window.
            lock.unlock();
            ServeOneIncomingSend(queue);
            continue;
        }
        // Tested on every turn: the window may have gone while the thread slept or served a send.
        if (!IsOwnWindowFilterLocked(manager, filter))
            return PumpResult::BadWindow;
        // Reading the clock costs more than taking a posted message: only
        // timers need it.
        const WindowClock::time_point now = queue.timers.empty() ? WindowClock::time_point() : WindowClock::now();
        MarkLookedLocked(queue, now);
        const FetchResult fetched = FetchLocked(queue, *message, filter, filterMin, filterMax, types, remove, now);
        if (fetched == FetchResult::Message) {
            RememberProcedureLocked(manager, *message);
            // A peek that leaves the message in the queue must not change the time and position of
            // the last message taken.
            if (remove) {
                queue.lastMessageTime = message->time;
                queue.lastMessagePos = message->pt;
            }
            return PumpResult::Message;
        }
        if (fetched == FetchResult::Quit)
            return PumpResult::Quit;
        if (!wait)
            return PumpResult::Nothing;
        // A timer that the kinds or the range exclude must not limit the sleep. It would end the
        // wait when due, FetchLocked would return nothing, and the loop would spin.
        const WindowClock::time_point due = (types & QS_TIMER) != 0 && MatchesRange(WM_TIMER, filterMin, filterMax)
            ? NextTimerDueLocked(queue, filter, now)
            : WindowClock::time_point::max();
        const DWORD timeout = due == WindowClock::time_point::max() ? INFINITE : MillisecondsUntil(now, due);
        // The mutex is given up during the sleep. A wake-up promises nothing about what arrived,
        // so the loop tests everything again.
        WaitForWake(lock, queue, timeout);
    }
}

// Appends the message and marks it as new, but wakes nobody: each caller decides when to notify.
// It fails once the owning thread has ended or the queue holds PostedMessageQuota messages.
BOOL EnqueuePostedLocked(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!queue.alive)
        return FailWithLastError(ERROR_INVALID_THREAD_ID);
    if (queue.posted.Size() >= PostedMessageQuota)
        return FailWithLastError(ERROR_NOT_ENOUGH_QUOTA);
    queue.posted.PushBack(PostedMessage { window, message, TickCount(), wParam, lParam });
    queue.changeBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    return TRUE;
}

// Notifies with the lock still held, which lets a broadcast reach many queues under a single lock.
BOOL PostToQueueLocked(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!EnqueuePostedLocked(queue, window, message, wParam, lParam))
        return FALSE;
    WakeQueueLocked(queue);
    return TRUE;
}

// Posts to one queue (`queue` is read only under the lock); its sleeping
// thread is notified after the manager's lock is released.
BOOL PostToOneQueue(const std::shared_ptr<ThreadQueue>& queue, std::unique_lock<std::mutex>& lock, HWND window,
    UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!EnqueuePostedLocked(*queue, window, message, wParam, lParam))
        return FALSE;
    // False means no notification is left to do: the thread is awake, or its eventfd has been
    // written.
    if (!WakeQueueLockedDeferringNotify(*queue))
        return TRUE;
    // The window holding `queue` may go once the lock is dropped; the queue
    // stays while this copy does.
    const std::shared_ptr<ThreadQueue> sleeping = queue;
    // Unlocking first keeps the woken thread from running straight into a mutex that is still held
    // here.
    lock.unlock();
    sleeping->wakeCondition.notify_one();
    return TRUE;
}

// Messages whose parameters point into the sender's memory can only be sent:
// posted, the pointer would outlive what it points to.
bool IsSendOnlyMessage(UINT message)
{
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_NCCREATE || message == WM_CREATE
        || message == WM_COPYDATA;
}

// MsgWaitForMultipleObjectsEx once its arguments are known to be sound.
DWORD WaitForInputOrHandles(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, bool anyInput)
{
    ThreadQueue& queue = *CurrentThreadQueue();
    WindowManager& manager = Manager();
    constexpr WindowClock::time_point never = WindowClock::time_point::max();
    // Fixed once, so wake-ups that do not satisfy the wait cannot prolong it.
    const WindowClock::time_point deadline
        = timeoutMs == INFINITE ? never : WindowClock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(manager.mutex);
    for (;;) {
        // The signal is delivered with the mutex released, which is taken again before the queue
        // is read.
        if (TerminationSignalPending()) {
            lock.unlock();
            DeliverTerminationSignal();
            lock.lock();
        }
        const WindowClock::time_point now = WindowClock::now();
        queue.pumped = true;
        // With anyInput, messages that were there before the call end the wait; otherwise only new
        // ones do. MarkLookedLocked is not called here, so what is new stays new until the thread
        // reads its queue or asks for its status.
        const UINT bits = anyInput ? CurrentQueueBitsLocked(queue, now) : NewQueueBitsLocked(queue, now);
        // Input has the index after the last handle: with three handles, WAIT_OBJECT_0 + 3. It is
        // tested before the handles, so it wins when both are ready.
        if ((bits & wakeMask) != 0)
            return WAIT_OBJECT_0 + count;
        // Sleeps until the earlier of the deadline and the next timer. With a deadline 500 ms away
        // and a timer due in 40 ms, the wait times out after 40 ms, the deadline has not passed,
        // and the next turn reports QS_TIMER.
        WindowClock::time_point wakeAt = deadline;
        if ((wakeMask & QS_TIMER) != 0)
            wakeAt = std::min(wakeAt, NextTimerDueLocked(queue, nullptr, now));
        const DWORD waitMs = wakeAt == never ? INFINITE : MillisecondsUntil(now, wakeAt);
        const DWORD result = WaitOnQueue(lock, queue, count, handles, waitMs);
        // The queue was woken, but perhaps for a kind of input that wakeMask does not name, so the
        // bits are worked out again.
        if (result == WAIT_OBJECT_0 + count)
            continue;
        if (result != WAIT_TIMEOUT)
            return result;
        // A time-out that only ended the wait for a timer looks at the queue again.
        if (deadline != never && WindowClock::now() >= deadline)
            return WAIT_TIMEOUT;
    }
}

} // namespace

// The input bits come on top of the posted-message bits that EnqueuePostedLocked sets, so a wait
// for new input that names just one kind, such as QS_KEY, ends for this message too.
BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT inputBits)
{
    WindowManager& manager = Manager();
    std::unique_lock lock(manager.mutex);
    Window* target = FindWindowLocked(manager, window);
    if (target == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    target->queue->changeBits |= inputBits;
    return PostToOneQueue(target->queue, lock, window, message, wParam, lParam);
}

// Differs from PostInputMessage in carrying its own time and position, and in marking keys so that
// FollowFocusLocked may redirect them when they are taken.
BOOL PostInputMessageAt(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT inputBits, DWORD time, POINT pt)
{
    WindowManager& manager = Manager();
    std::unique_lock lock(manager.mutex);
    Window* target = FindWindowLocked(manager, window);
    if (target == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    ThreadQueue& queue = *target->queue;
    if (!EnqueuePostedLocked(queue, window, message, wParam, lParam))
        return FALSE;
    // The entry just added is the last one, as the mutex has been held since. It is completed
    // before the unlock, which is why PostToOneQueue, which unlocks by itself, does not serve
    // here.
    PostedMessage& posted = queue.posted.At(queue.posted.Size() - 1);
    posted.time = time;
    posted.pt = pt;
    posted.followsFocus = (inputBits & QS_KEY) != 0;
    queue.changeBits |= inputBits;
    if (!WakeQueueLockedDeferringNotify(queue))
        return TRUE;
    const std::shared_ptr<ThreadQueue> sleeping = target->queue;
    lock.unlock();
    sleeping->wakeCondition.notify_one();
    return TRUE;
}

// A null filter takes everything, thread messages included; -1 takes only messages without a
// window. Any other filter needs the very same handle, so messages for child windows do not match.
bool MatchesWindowFilter(HWND messageWindow, HWND filter)
{
    if (filter == nullptr)
        return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return messageWindow == nullptr;
    return messageWindow == filter;
}

WindowManager& CreateManager()
{
    // Never destroyed: threads may still post while the process exits.
    static WindowManager* const manager = [] {
        auto* created = new WindowManager();
        // Stored with release order after construction, so that a thread which acquires the
        // pointer sees a complete manager.
        managerInstance.store(created, std::memory_order_release);
        return created;
    }();
    return *manager;
}

// The eventfd is non-blocking, so that draining it can never hang, and is closed on exec, so that
// child programs do not inherit it. Construction throws without one, since WaitOnQueue could not
// be woken.
ThreadQueue::ThreadQueue(DWORD owner)
    : threadId(owner)
    , wakeDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , lastLooked(WindowClock::now())
    , lastPumpedTick(TickCount())
{
    if (wakeDescriptor < 0)
        throw std::runtime_error("The thread's message queue could not be created.");
}

ThreadQueue::~ThreadQueue()
{
    if (wakeDescriptor >= 0)
        close(wakeDescriptor);
}

// Creates and registers the queue on the thread's first call, which locks the manager's mutex:
// callers must not hold it already. The returned reference is to a thread-local and ends with the
// thread.
const std::shared_ptr<ThreadQueue>& CurrentThreadQueue()
{
    std::shared_ptr<ThreadQueue>& queue = currentQueueOwner.queue;
    if (queue)
        return queue;
    auto created = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    manager.queues[created->threadId] = created;
    queue = created;
    currentQueue = created.get();
    return queue;
}

// Creates nothing and takes no lock, so it may be called with the manager's mutex held. Null means
// this thread has no queue yet.
ThreadQueue* ExistingThreadQueue()
{
    return currentQueueOwner.queue.get();
}

void WakeQueueLocked(ThreadQueue& queue)
{
    if (WakeQueueLockedDeferringNotify(queue))
        queue.wakeCondition.notify_one();
}

// Sends have a list of their own: Pump serves them ahead of posted messages, and the
// posted-message quota does not count them.
void SendToQueueLocked(ThreadQueue& queue, SentMessageQueue::Entry entry)
{
    queue.incoming.push_back(std::move(entry));
    queue.changeBits |= QS_SENDMESSAGE;
    WakeQueueLocked(queue);
}

// Hands work to the thread that owns the window and does not wait for it. False means nothing was
// queued: the window or its queue is gone, or the caller owns the window and callingThreadToo is
// false.
bool QueueOnWindowThreadLocked(WindowManager& manager, HWND window, SentMessageQueue::Entry work, bool callingThreadToo)
{
    Window* found = FindWindowLocked(manager, window);
    if (found == nullptr || !found->queue || !found->queue->alive)
        return false;
    if (!callingThreadToo && found->threadId == GetCurrentThreadId())
        return false;
    SendToQueueLocked(*found->queue, std::move(work));
    return true;
}

// True tells the caller to notify wakeCondition, which it may do after unlocking. A thread asleep
// on its descriptor is woken here by a write instead, and one that is awake needs nothing, as it
// checks the queue under the mutex before it sleeps.
bool WakeQueueLockedDeferringNotify(ThreadQueue& queue)
{
    if (!queue.waiting)
        return false;
    if (!queue.waitingOnDescriptor)
        return true;
    // One write makes the eventfd readable until it is drained, so further posts save the system
    // call. WaitOnQueue resets the flag.
    if (queue.wakeWritten)
        return false;
    queue.wakeWritten = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(queue.wakeDescriptor, &one, sizeof(one));
    return false;
}

void WaitForWake(std::unique_lock<std::mutex>& lock, ThreadQueue& queue, DWORD timeoutMs)
{
    // A thread that watches for termination signals sleeps on its descriptor,
    // which the signal handler can write; a condition it could not notify.
    if (WatchesTerminationSignals(queue.threadId)) {
        WaitOnQueue(lock, queue, 0, nullptr, timeoutMs);
        return;
    }
    // Set under the mutex, which the condition gives up only as it starts to wait. A poster
    // therefore either sees the flag or has queued its message before the last check.
    queue.waiting = true;
    // INFINITE has to be told apart: taken as a number of milliseconds it would end the wait after
    // about 49.7 days.
    if (timeoutMs == INFINITE)
        queue.wakeCondition.wait(lock);
    else
        queue.wakeCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs));
    queue.waiting = false;
    queue.pumped = true;
}

DWORD WaitOnQueue(
    std::unique_lock<std::mutex>& lock, ThreadQueue& queue, DWORD count, const HANDLE* handles, DWORD timeoutMs)
{
    // Both flags are set before the unlock. A post that falls between the unlock and the actual
    // wait then writes to the eventfd, which stays readable, so the wake-up is not lost.
    queue.waiting = true;
    queue.waitingOnDescriptor = true;
    lock.unlock();
    const DWORD result
        = WaitForAnyHandleOrDescriptor(count, count == 0 ? nullptr : handles, queue.wakeDescriptor, timeoutMs);
    // Reading sets the eventfd's count back to zero; left alone, it would end the next wait at
    // once.
    if (result == WAIT_OBJECT_0 + count) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t drained = read(queue.wakeDescriptor, &value, sizeof(value));
    }
    lock.lock();
    queue.waiting = false;
    queue.waitingOnDescriptor = false;
    queue.wakeWritten = false;
    queue.pumped = true;
    return result;
}

DWORD MillisecondsUntil(WindowClock::time_point now, WindowClock::time_point when)
{
    if (when <= now)
        return 0;
    // Rounded up: with 0.3 ms left the wait is 1 ms. Rounding down would give 0 and make the
    // callers loop without sleeping until the time comes.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    // Held one below INFINITE, so that a very distant time does not become a wait without end.
    return remaining >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(remaining);
}

DWORD TickCount()
{
    // The coarse clock is cheap to read but advances only with the kernel's tick, so times close
    // together can be equal. 5 s and 250000000 ns give 5250.
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const auto milliseconds
        = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Wraps after 49.7 days, as GetTickCount does.
    return static_cast<DWORD>(milliseconds);
}

} // namespace Win32Compat::Internal

// Has three results: TRUE for a message, FALSE for quit and -1 for a failure. A loop that only
// tests for nonzero takes -1 for a message.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    namespace Internal = Win32Compat::Internal;
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    switch (Internal::Pump(message, window, filterMin, filterMax, PM_REMOVE, true)) {
    case Internal::PumpResult::Message:
        Internal::NoteMessageTaken(*message);
        // A WM_QUIT posted like any other message ends the loop too.
        return message->message == WM_QUIT ? FALSE : TRUE;
    case Internal::PumpResult::Quit:
        return FALSE;
    default:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    namespace Internal = Win32Compat::Internal;
    if (message == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    switch (Internal::Pump(message, window, filterMin, filterMax, removeFlags, false)) {
    case Internal::PumpResult::Message:
        if ((removeFlags & PM_REMOVE) != 0)
            Internal::NoteMessageTaken(*message);
        return TRUE;
    // Quit counts as a message here: the caller gets TRUE and has to look for WM_QUIT itself.
    case Internal::PumpResult::Quit:
        return TRUE;
    case Internal::PumpResult::BadWindow:
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageW(const MSG* message)
{
    namespace Internal = Win32Compat::Internal;
    if (message == nullptr)
        return 0;
    // This message is run from its wParam alone and does not reach the window's procedure.
    if (message->message == Internal::DesktopImeInputMessage && message->hwnd != nullptr) {
        Internal::RunQueuedImeInput(message->wParam);
        return 0;
    }
    Internal::WindowManager& manager = Internal::Manager();
    const Internal::TakenMessageProcedure& taken = Internal::takenMessageProcedure;
    // The lock-free path holds for any message to the window last noted, as long as the generation
    // has not moved. WM_TIMER is left out because its lParam must be checked against the timers
    // first.
    if (message->hwnd == taken.window && message->hwnd != nullptr && message->message != WM_TIMER
        && manager.procedureGeneration.load(std::memory_order_acquire) == taken.generation) {
        Internal::InboundSendScope notSent(nullptr);
        return taken.procedure(message->hwnd, message->message, message->wParam, message->lParam);
    }
    if (message->hwnd == nullptr) {
        // Thread messages have no procedure; only a thread timer's TIMERPROC runs.
        if (message->message != WM_TIMER || message->lParam == 0)
            return 0;
        const auto candidate = reinterpret_cast<TIMERPROC>(message->lParam);
        {
            // The lock covers only the check. The timer procedure is called after it is released,
            // as it may itself set or stop timers.
            std::lock_guard lock(manager.mutex);
            Internal::ThreadQueue* queue = Internal::ExistingThreadQueue();
            if (queue == nullptr || !Internal::IsTimerProcedureLocked(*queue, nullptr, message->wParam, candidate))
                return 0;
        }
        candidate(nullptr, WM_TIMER, message->wParam, Internal::TickCount());
        return 0;
    }
    WNDPROC procedure = nullptr;
    TIMERPROC timerProcedure = nullptr;
    {
        // The procedure is copied out under the lock and called without it, because window
        // procedures call back into functions that take this mutex.
        std::lock_guard lock(manager.mutex);
        Internal::Window* window = Internal::FindWindowLocked(manager, message->hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A window's procedure may run only on the thread that owns the window.
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        procedure = window->procedure;
        // Anyone can post WM_TIMER with any lParam: only a procedure that was
        // really set for this timer is called.
        if (message->message == WM_TIMER && message->lParam != 0) {
            const auto candidate = reinterpret_cast<TIMERPROC>(message->lParam);
            if (!Internal::IsTimerProcedureLocked(*window->queue, message->hwnd, message->wParam, candidate))
                return 0;
            timerProcedure = candidate;
        }
    }
    Internal::InboundSendScope notSent(nullptr);
    if (timerProcedure != nullptr) {
        timerProcedure(message->hwnd, WM_TIMER, message->wParam, Internal::TickCount());
        return 0;
    }
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    namespace Internal = Win32Compat::Internal;
    if (Internal::PostMessageFailsNow())
        return FailWithLastError(ERROR_NOT_ENOUGH_QUOTA);
    if (Internal::IsSendOnlyMessage(message))
        return FailWithLastError(ERROR_MESSAGE_SYNC_ONLY);
    if (window == nullptr) {
        // Fetched before locking, because CurrentThreadQueue may need the same mutex to register a
        // new queue.
        const std::shared_ptr<Internal::ThreadQueue>& queue = Internal::CurrentThreadQueue();
        std::unique_lock lock(Internal::Manager().mutex);
        return Internal::PostToOneQueue(queue, lock, nullptr, message, wParam, lParam);
    }
    Internal::WindowManager& manager = Internal::Manager();
    std::unique_lock lock(manager.mutex);
    if (window == HWND_BROADCAST) {
        for (HWND target : Internal::TopLevelWindowsLocked(manager)) {
            Internal::Window* found = Internal::FindWindowLocked(manager, target);
            // The result is ignored: a queue that is full misses the message, while the others
            // still get it and the broadcast returns TRUE.
            Internal::PostToQueueLocked(*found->queue, target, message, wParam, lParam);
        }
        return TRUE;
    }
    Internal::Window* target = Internal::FindWindowLocked(manager, window);
    if (target == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    return Internal::PostToOneQueue(target->queue, lock, window, message, wParam, lParam);
}

// Works only once the target thread has a queue; until then it fails with ERROR_INVALID_THREAD_ID.
// A new thread should make its queue before others are told its id.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    namespace Internal = Win32Compat::Internal;
    if (Internal::IsSendOnlyMessage(message))
        return FailWithLastError(ERROR_MESSAGE_SYNC_ONLY);
    Internal::WindowManager& manager = Internal::Manager();
    std::unique_lock lock(manager.mutex);
    auto found = manager.queues.find(threadId);
    if (found == manager.queues.end())
        return FailWithLastError(ERROR_INVALID_THREAD_ID);
    return Internal::PostToOneQueue(found->second, lock, nullptr, message, wParam, lParam);
}

// Sets a flag instead of queuing a message, so the quota cannot refuse it and matching posted
// messages still come first. A second call before the quit is taken replaces the code. No wake-up
// is needed, since the queue is the caller's own.
void PostQuitMessage(int exitCode)
{
    namespace Internal = Win32Compat::Internal;
    const std::shared_ptr<Internal::ThreadQueue>& queue = Internal::CurrentThreadQueue();
    std::lock_guard lock(Internal::Manager().mutex);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
    queue->changeBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// The high word holds what is in the queue and the low word what is new, both limited to flags. A
// posted message that was already looked at shows in the high word only.
DWORD GetQueueStatus(UINT flags)
{
    namespace Internal = Win32Compat::Internal;
    const std::shared_ptr<Internal::ThreadQueue>& queue = Internal::CurrentThreadQueue();
    std::lock_guard lock(Internal::Manager().mutex);
    const Internal::WindowClock::time_point now = Internal::WindowClock::now();
    const UINT current = Internal::CurrentQueueBitsLocked(*queue, now) & flags;
    const UINT added = Internal::NewQueueBitsLocked(*queue, now) & current;
    // Has to follow NewQueueBitsLocked, which reads the bits that this clears.
    Internal::MarkLookedLocked(*queue, now);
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
    return Win32Compat::Internal::WaitForInputOrHandles(
        count, handles, timeoutMs, wakeMask, (flags & MWMO_INPUTAVAILABLE) != 0);
}

// A nonzero waitAll becomes MWMO_WAITALL, which the function above refuses, so such a call fails
// even with a single handle.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
