#pragma once

#include "tovalin/runtime/Subscription.h"

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tovalin {

class Dispatcher;

namespace Detail {

// Every property access checks its owner thread, so the id is kept where an
// inline read reaches it; 0 until the thread first asks (no thread has id 0).
inline thread_local std::uint32_t CachedThreadId = 0;

std::uint32_t LoadCurrentThreadId() noexcept;
[[noreturn]] void ThrowNonOwnerThreadAccess();

} // namespace Detail

// The 32-bit operating-system id of the calling thread.
inline std::uint32_t CurrentThreadId() noexcept
{
    const std::uint32_t cached = Detail::CachedThreadId;
    return cached != 0 ? cached : Detail::LoadCurrentThreadId();
}

inline bool IsOwnerThread(std::uint32_t ownerThreadId) noexcept { return ownerThreadId == CurrentThreadId(); }

// Throws std::runtime_error when called from a thread other than the owner.
inline void VerifyOwnerThread(std::uint32_t ownerThreadId)
{
    if (!IsOwnerThread(ownerThreadId)) [[unlikely]]
        Detail::ThrowNonOwnerThreadAccess();
}

template <typename T>
concept ThreadAffine = requires(const T& object) {
    { object.GetOwnerThreadId() } -> std::convertible_to<std::uint32_t>;
};

template <ThreadAffine T>
bool IsOwnerThread(const T& object) noexcept
{
    return IsOwnerThread(static_cast<std::uint32_t>(object.GetOwnerThreadId()));
}

template <ThreadAffine T>
void VerifyOwnerThread(const T& object)
{
    VerifyOwnerThread(static_cast<std::uint32_t>(object.GetOwnerThreadId()));
}

// Runs under the dispatcher's queue mutex right after a post was linked; it must
// not post or take locks that a poster may hold while posting.
using DispatcherQueuedHook = void (*)(void* context);

// A weak handle to a dispatcher: cheap to copy, usable from any thread, and
// safe to use after the dispatcher is gone (posts then return false).
class DispatcherHandle {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable drained;
        Dispatcher* dispatcher = nullptr;
        std::int64_t postsInFlight = 0;
        bool closed = false;

        // Reserves the dispatcher for one call; null when it is gone or closed.
        Dispatcher* BeginPost();
        void EndPost();
    };

    DispatcherHandle() noexcept = default;
    explicit DispatcherHandle(std::weak_ptr<State> state) noexcept : m_state(std::move(state)) {}

    bool Post(std::function<void()> callback, int priority = 1) const;
    bool PostWithInvoker(std::function<void()> callback, int priority, DispatcherQueuedHook onQueued,
                         void* context) const;
    // Runs the callback once on the dispatcher's thread after the delay unless
    // the token ends first; an empty token when the dispatcher is gone.
    Subscription PostDelayed(std::int64_t delayMs, std::function<void()> callback) const;

    // False once the dispatcher has been destroyed (or for an empty handle).
    bool IsAlive() const noexcept { return !m_state.expired(); }
    // Handles of one dispatcher are equal, also after it is gone.
    friend bool operator==(const DispatcherHandle& a, const DispatcherHandle& b) noexcept
    {
        return !a.m_state.owner_before(b.m_state) && !b.m_state.owner_before(a.m_state);
    }

private:
    std::weak_ptr<State> m_state;
};

// The work queue of a UI thread. Any thread posts; only the constructing (owner)
// thread runs the callbacks, in passes: priority 0 first, 3 last, first-in
// first-out within one priority.
class Dispatcher {
public:
    static constexpr int DefaultPriority = 1;
    static constexpr int PriorityCount = 4;

    Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    ~Dispatcher();

    bool Post(std::function<void()> callback, int priority = DefaultPriority);
    bool PostCore(std::function<void()> callback, int priority, DispatcherQueuedHook onQueued, void* context);

    void ProcessQueue();

    void SetWakeCallback(std::function<void()> callback);

    Subscription PostDelayed(std::int64_t delayMs, std::function<void()> callback, bool repeating);
    void CancelTimer(std::uint64_t id);

    DispatcherHandle GetHandle() const noexcept { return DispatcherHandle(m_handleState); }
    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

private:
    struct WorkNode {
        int priority = DefaultPriority;
        std::function<void()> callback;
        WorkNode* next = nullptr;
        std::atomic<bool>* poolFlag = nullptr;
    };

    struct PoolSlot {
        std::atomic<bool> inUse{false};
        WorkNode node;
    };

    struct NodeList {
        WorkNode* head = nullptr;
        WorkNode* tail = nullptr;
        std::uint64_t count = 0;

        void Append(WorkNode* node) noexcept;
        WorkNode* PopFront() noexcept;
    };

    struct TimerEntry {
        std::uint64_t id = 0;
        std::int64_t intervalMs = 0;
        std::int64_t dueTime = 0;
        std::shared_ptr<std::function<void()>> callback;
        bool repeating = false;
        bool active = true;
        bool inFlight = false;
        bool armed = true;
    };

    struct DueTimer {
        std::uint64_t id = 0;
        std::shared_ptr<std::function<void()>> callback;
        bool repeating = false;
        std::int64_t intervalMs = 0;
    };

    WorkNode* TakeNode();
    static void ReleaseNode(WorkNode* node) noexcept;
    static void ReleaseNodes(NodeList list) noexcept;
    void RunBucket(NodeList& bucket, std::exception_ptr& firstError);

    std::uint64_t ScheduleTimer(std::int64_t delayMs, std::shared_ptr<std::function<void()>> callback,
                                bool repeating);
    void TimerThreadMain();
    const TimerEntry* FindDueCandidate() const noexcept;
    bool WaitUntilDue(std::unique_lock<std::mutex>& lock, std::int64_t due);
    bool HasEntryDueBefore(std::int64_t dueTime) const noexcept;
    bool HasArmedEntry() const noexcept;
    std::vector<DueTimer> CollectDueTimers(std::int64_t now);
    bool PostDueTimers(const std::vector<DueTimer>& due);
    void RearmAfterFailedPost(std::uint64_t id);
    void RunTimer(std::uint64_t id, const std::shared_ptr<std::function<void()>>& callback);
    TimerEntry* FindTimer(std::uint64_t id) noexcept;
    std::shared_ptr<std::function<void()>> RemoveTimer(TimerEntry* entry);

    void CloseHandleState();
    void StopTimerThread();

    std::shared_ptr<DispatcherHandle::State> m_handleState;
    const std::uint32_t m_ownerThreadId;

    std::mutex m_queueMutex;
    PoolSlot m_pool[4];
    NodeList m_queue;
    bool m_shutDown = false;
    std::shared_ptr<std::function<void()>> m_wakeCallback;

    std::mutex m_timerMutex;
    std::condition_variable m_timerChanged;
    std::vector<TimerEntry> m_timers;
    std::thread m_timerThread;
    std::uint64_t m_nextTimerId = 1;
    bool m_timerThreadStarted = false;
    bool m_timerStopping = false;
};

} // namespace Tovalin
