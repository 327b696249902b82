/*
 * Carries a message from the thread that sends it to the thread that owns the window, and the
 * answer back. SendPreparedToWindow puts the message in the target's queue and waits;
 * ServeOneIncomingSend runs it on the other side, and CompleteSentLocked records the outcome and
 * wakes the sender. While it waits, a sender serves its own incoming messages unless told to
 * block. Queues and message states are shared under the manager's mutex, which functions named
 * Locked expect to be held and which is released before a window procedure or task runs.
 */
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>

namespace Win32Compat::Internal {

namespace {


// A thread counts as hung, as Windows judges it, when it has not looked at
// its queue for five seconds and is not waiting on it now.
constexpr DWORD HungThresholdMs = 5000;

// Milliseconds since the thread last looked at its queue, as far as anyone
// has noticed: a look is stamped with the time of the next question.
DWORD IdleMillisecondsLocked(ThreadQueue& queue)
{
    const DWORD now = TickCount();
    // A thread waiting now counts as looking now. The pumped flag is used up by this question, so
    // asking also moves the stamp forward.
    if (queue.waiting || queue.pumped) {
        queue.pumped = false;
        queue.lastPumpedTick = now;
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    return now - queue.lastPumpedTick;
}

bool IsHungLocked(ThreadQueue& queue)
{
    return IdleMillisecondsLocked(queue) >= HungThresholdMs;
}

// Ends a served message even when its window procedure throws, so that its
// sender is never left waiting.
class SentCompletion {
public:
    explicit SentCompletion(SentMessage& sent)
        : sent(sent)
    {
    }
    // Takes the mutex itself, so it must not run while this thread holds it. If the message was
    // already answered through ReplyMessage, that first answer stands.
    ~SentCompletion()
    {
        std::lock_guard lock(Manager().mutex);
        CompleteSentLocked(sent, result, false);
    }
    SentCompletion(const SentCompletion&) = delete;
    SentCompletion& operator=(const SentCompletion&) = delete;

    // Stays 0 when the procedure throws; the sender then sees a successful send with that result.
    LRESULT result = 0;

private:
    SentMessage& sent;
};

// A message that has started cannot be called back: its sender gives up waiting, but the procedure
// runs on.
void WithdrawLocked(ThreadQueue& target, const std::shared_ptr<SentMessage>& sent)
{
    if (sent->started)
        return;
    // Not run yet: its parameters may point into the sender's memory, which
    // is gone once the sender returns, so it must never run.
    target.incoming.erase(std::remove(target.incoming.begin(), target.incoming.end(), sent), target.incoming.end());
    sent->done = true;
}

} // namespace

// The message sent to one window, synchronously: a direct call on the
// window's own thread, else a wait for its thread to run it.
BOOL SendPreparedToWindow(
    const std::shared_ptr<SentMessage>& sent, UINT flags, DWORD timeoutMs, LRESULT& result, bool keepOnTimeout)
{
    const HWND window = sent->window;
    WindowManager& manager = Manager();
    const DWORD self = GetCurrentThreadId();
    std::unique_lock lock(manager.mutex);
    Window* target = FindWindowLocked(manager, window);
    if (target == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    // On the window's own thread neither the flags nor the timeout apply. The lock goes first
    // because the procedure may send messages itself, which takes the same mutex.
    if (target->threadId == self) {
        lock.unlock();
        result = CallWindowDirect(window, sent->message, sent->wParam, sent->lParam);
        return TRUE;
    }
    // Holding the queue by shared pointer keeps it valid across the unlocked gap below. The window
    // may be destroyed in that gap, so target is not used again.
    std::shared_ptr<ThreadQueue> targetQueue = target->queue;
    lock.unlock();
    std::shared_ptr<ThreadQueue> own = CurrentThreadQueue();
    lock.lock();
    const WindowClock::time_point start = WindowClock::now();
    if ((flags & SMTO_ABORTIFHUNG) != 0 && IsHungLocked(*targetQueue))
        return FailWithLastError(ERROR_TIMEOUT);
    if (!targetQueue->alive)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    // Set before queuing, so that whoever completes the message knows which queue to wake.
    sent->sender = own;
    SendToQueueLocked(*targetQueue, sent);

    const WindowClock::time_point deadline
        = timeoutMs == INFINITE ? WindowClock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
    const bool watchHung = (flags & (SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG)) != 0;
    for (;;) {
        // Tested before the deadline, so an answer that arrives just as time runs out still
        // counts.
        if (sent->done) {
            if (sent->failed)
                return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
            result = sent->result;
            return TRUE;
        }
        // Serving what others send us while we wait is what keeps two threads
        // that send to each other from deadlocking.
        if ((flags & SMTO_BLOCK) == 0 && !own->incoming.empty()) {
            lock.unlock();
            ServeOneIncomingSend(*own);
            lock.lock();
            continue;
        }
        const WindowClock::time_point now = WindowClock::now();
        const bool hung = watchHung && IsHungLocked(*targetQueue);
        // With SMTO_NOTIMEOUTIFNOTHUNG a passed deadline counts only once the target is hung:
        // given a timeout of 1000 ms and a target that last looked at its queue as the send began,
        // the wait ends at about 5000 ms.
        const bool expired = now >= deadline && ((flags & SMTO_NOTIMEOUTIFNOTHUNG) == 0 || hung);
        if (expired || ((flags & SMTO_ABORTIFHUNG) != 0 && hung)) {
            // A kept message stays queued and may run after this call has returned, so what its
            // parameters point to must outlive the call.
            if (!keepOnTimeout)
                WithdrawLocked(*targetQueue, sent);
            return FailWithLastError(ERROR_TIMEOUT);
        }
        // A deadline that has passed but does not count yet must not set the wake time, or the
        // loop would spin without sleeping.
        const bool deadlineApplies = (flags & SMTO_NOTIMEOUTIFNOTHUNG) == 0 || hung;
        WindowClock::time_point wakeAt = deadlineApplies ? deadline : WindowClock::time_point::max();
        // Look again when the target would count as hung.
        if (watchHung) {
            const DWORD idleMs = IdleMillisecondsLocked(*targetQueue);
            // A target idle for 1200 ms is looked at again in 3800 ms; one already hung is polled
            // every millisecond until the deadline.
            const DWORD untilHung = idleMs >= HungThresholdMs ? 1 : HungThresholdMs - idleMs;
            wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(untilHung));
        }
        const DWORD waitMs = wakeAt == WindowClock::time_point::max() ? INFINITE : MillisecondsUntil(now, wakeAt);
        WaitForWake(lock, *own, waitMs);
    }
}

namespace {

BOOL SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs,
    LRESULT& result)
{
    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    return SendPreparedToWindow(sent, flags, timeoutMs, result, false);
}

} // namespace

void CompleteSentLocked(SentMessage& sent, LRESULT result, bool failed)
{
    // The first completion wins; a later one, such as the procedure's return after ReplyMessage,
    // changes nothing.
    if (sent.done)
        return;
    sent.done = true;
    sent.failed = failed;
    sent.result = failed ? 0 : result;
    if (sent.sender)
        WakeQueueLocked(*sent.sender);
}

// Runs at most one message, dropping on the way those whose window is gone; false means that
// nothing was run.
bool ServeOneIncomingSend(ThreadQueue& queue)
{
    WindowManager& manager = Manager();
    std::unique_lock lock(manager.mutex);
    while (!queue.incoming.empty()) {
        // This reference keeps the message alive while it runs, even if its sender times out and
        // lets go of its own.
        std::shared_ptr<SentMessage> sent = std::move(queue.incoming.front());
        queue.incoming.pop_front();
        if (sent->task != nullptr) {
            sent->started = true;
            lock.unlock();
            SentCompletion completion(*sent);
            completion.result = sent->task(*sent);
            return true;
        }
        Window* target = FindWindowLocked(manager, sent->window);
        // The window is looked up only now, as it may have been destroyed while the message was
        // queued. Failing the message releases the sender, which reports an invalid window handle.
        if (target == nullptr || target->queue.get() != &queue) {
            CompleteSentLocked(*sent, 0, true);
            continue;
        }
        sent->started = true;
        // Copied under the lock, because the window may go away once it is released.
        const WNDPROC procedure = target->procedure;
        lock.unlock();
        SentCompletion completion(*sent);
        // Declared after the completion and so destroyed before it: the scope has ended by the
        // time the sender is woken.
        InboundSendScope inbound(sent.get());
        completion.result = procedure(sent->window, sent->message, sent->wParam, sent->lParam);
        return true;
    }
    return false;
}

} // namespace Win32Compat::Internal

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    namespace Internal = Win32Compat::Internal;
    LRESULT result = 0;
    if (window == HWND_BROADCAST) {
        std::vector<HWND> targets;
        {
            std::lock_guard lock(Internal::Manager().mutex);
            // The handles are collected first and the lock released, since each send takes it
            // again. A window that disappears meanwhile only makes its own send fail, which is
            // ignored.
            targets = Internal::TopLevelWindowsLocked(Internal::Manager());
        }
        for (HWND target : targets)
            Internal::SendToWindow(target, message, wParam, lParam, SMTO_NORMAL, INFINITE, result);
        return 0;
    }
    if (!Internal::SendToWindow(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, result))
        return 0;
    return result;
}

LRESULT SendMessageTimeoutW(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs, PDWORD_PTR result)
{
    namespace Internal = Win32Compat::Internal;
    LRESULT answer = 0;
    if (window == HWND_BROADCAST) {
        std::vector<HWND> targets;
        {
            std::lock_guard lock(Internal::Manager().mutex);
            targets = Internal::TopLevelWindowsLocked(Internal::Manager());
        }
        // The timeout applies to each window in turn: three that all run into 1000 ms take about
        // 3000 ms together. Failures do not change the TRUE returned below.
        for (HWND target : targets)
            Internal::SendToWindow(target, message, wParam, lParam, flags, timeoutMs, answer);
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    // On failure *result is left as the caller had it.
    if (!Internal::SendToWindow(window, message, wParam, lParam, flags, timeoutMs, answer))
        return 0;
    if (result != nullptr)
        *result = static_cast<DWORD_PTR>(answer);
    return TRUE;
}

BOOL InSendMessage()
{
    return Win32Compat::Internal::InboundSendScope::Current() != nullptr ? TRUE : FALSE;
}

// Lets the sender go on while the procedure is still running. From then on the message's pointers
// may no longer be valid, and the procedure's own return value is dropped. A second reply gives
// FALSE.
BOOL ReplyMessage(LRESULT result)
{
    namespace Internal = Win32Compat::Internal;
    Internal::SentMessage* sent = Internal::InboundSendScope::Current();
    if (sent == nullptr)
        return FALSE;
    std::lock_guard lock(Internal::Manager().mutex);
    if (sent->done)
        return FALSE;
    Internal::CompleteSentLocked(*sent, result, false);
    return TRUE;
}
