/*
 * Runs posted callbacks on one owner thread and feeds delayed ones into the same queue. A post
 * links a node under the queue mutex and then invokes the wake callback; ProcessQueue later
 * detaches the whole list and runs it by priority. A separate thread, started with the first
 * timer, sleeps until the earliest due time and posts a tick, so timer callbacks also run on the
 * owner thread. The queue and the timer list have separate mutexes, and posted callbacks run with
 * neither held. Handles go through a shared state that holds up destruction while a call is in
 * progress.
 */
#include "tovalin/runtime/Dispatcher.h"

#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

std::int64_t SteadyNowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Saturates instead of overflowing, so a huge delay means "never" rather than
// wrapping round into the past and firing at once.
std::int64_t DueAfter(std::int64_t now, std::int64_t intervalMs) noexcept
{
    if (intervalMs <= 0)
        return now;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Dividing the remaining room keeps the test itself from overflowing. With now at 0 the limit
    // is 9223372036854 ms, so 9223372036855 returns kMax, while 5 ms gives 5000000.
    if (intervalMs > (kMax - now) / kNanosecondsPerMillisecond)
        return kMax;
    return now + intervalMs * kNanosecondsPerMillisecond;
}

std::chrono::steady_clock::time_point ToTimePoint(std::int64_t ns) noexcept
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Pairs a successful BeginPost with EndPost even when the call throws, as PostCore does for a bad
// priority. A missed EndPost would leave CloseHandleState waiting forever.
class HandlePostScope {
public:
    explicit HandlePostScope(DispatcherHandle::State& state) noexcept : m_state(state) {}
    HandlePostScope(const HandlePostScope&) = delete;
    HandlePostScope& operator=(const HandlePostScope&) = delete;
    ~HandlePostScope() { m_state.EndPost(); }

private:
    DispatcherHandle::State& m_state;
};

// Payload of a delayed post's subscription: releasing it cancels the timer
// entry, and does nothing once the dispatcher is gone.
struct DelayedPostPayload {
    std::weak_ptr<DispatcherHandle::State> state;
    std::uint64_t id = 0;

    void Release() noexcept
    {
        // The strong reference keeps the mutex and counter alive until the scope below has
        // finished EndPost, after which the dispatcher may already be gone.
        std::shared_ptr<DispatcherHandle::State> alive = state.lock();
        state.reset();
        if (alive == nullptr)
            return;
        Dispatcher* dispatcher = alive->BeginPost();
        if (dispatcher == nullptr)
            return;
        HandlePostScope scope(*alive);
        dispatcher->CancelTimer(id);
    }
};

} // namespace

std::uint32_t Detail::LoadCurrentThreadId() noexcept
{
    CachedThreadId = static_cast<std::uint32_t>(GetCurrentThreadId());
    return CachedThreadId;
}

void Detail::ThrowNonOwnerThreadAccess()
{
    throw std::runtime_error("Tovalin UI object was accessed from a non-owner thread.");
}

// ---- DispatcherHandle ----

Dispatcher* DispatcherHandle::State::BeginPost()
{
    std::lock_guard lock(mutex);
    if (closed || dispatcher == nullptr)
        return nullptr;
    // Counted under the mutex that CloseHandleState holds to set closed, so a caller is either
    // refused or waited for.
    ++postsInFlight;
    return dispatcher;
}

void DispatcherHandle::State::EndPost()
{
    std::lock_guard lock(mutex);
    --postsInFlight;
    if (postsInFlight == 0)
        drained.notify_all();
}

bool DispatcherHandle::Post(std::function<void()> callback, int priority) const
{
    return PostWithInvoker(std::move(callback), priority, nullptr, nullptr);
}

bool DispatcherHandle::PostWithInvoker(std::function<void()> callback, int priority,
                                       DispatcherQueuedHook onQueued, void* context) const
{
    std::shared_ptr<State> state = m_state.lock();
    if (state == nullptr)
        return false;
    Dispatcher* dispatcher = state->BeginPost();
    if (dispatcher == nullptr)
        return false;
    HandlePostScope scope(*state);
    return dispatcher->PostCore(std::move(callback), priority, onQueued, context);
}

Subscription DispatcherHandle::PostDelayed(std::int64_t delayMs, std::function<void()> callback) const
{
    std::shared_ptr<State> state = m_state.lock();
    if (state == nullptr)
        return {};
    Dispatcher* dispatcher = state->BeginPost();
    if (dispatcher == nullptr)
        return {};
    HandlePostScope scope(*state);
    return dispatcher->PostDelayed(delayMs, std::move(callback), false);
}

// ---- Queue ----

void Dispatcher::NodeList::Append(WorkNode* node) noexcept
{
    node->next = nullptr;
    if (tail == nullptr)
        head = node;
    else
        tail->next = node;
    tail = node;
    ++count;
}

Dispatcher::WorkNode* Dispatcher::NodeList::PopFront() noexcept
{
    WorkNode* node = head;
    if (node == nullptr)
        return nullptr;
    head = node->next;
    // An emptied list must drop its tail too, or the next Append would link onto a node already
    // handed out.
    if (head == nullptr)
        tail = nullptr;
    node->next = nullptr;
    --count;
    return node;
}

Dispatcher::Dispatcher()
    : m_handleState(std::make_shared<DispatcherHandle::State>()), m_ownerThreadId(CurrentThreadId())
{
    m_handleState->dispatcher = this;
}

// The order matters. Handle calls are refused and drained first, then the queue is shut so that a
// late tick from the timer thread is turned away, and only then is that thread joined. The join
// happens without the queue mutex, which the thread may need inside PostCore.
Dispatcher::~Dispatcher()
{
    CloseHandleState();

    NodeList abandoned;
    std::shared_ptr<std::function<void()>> wakeCallback;
    {
        std::lock_guard lock(m_queueMutex);
        m_shutDown = true;
        // Copies only the pointers; resetting m_queue then leaves the local as sole owner of the
        // chain.
        abandoned = m_queue;
        m_queue = NodeList{};
        wakeCallback = std::move(m_wakeCallback);
    }

    StopTimerThread();

    // Queued callbacks are destroyed, never run.
    ReleaseNodes(abandoned);
}

void Dispatcher::CloseHandleState()
{
    std::unique_lock lock(m_handleState->mutex);
    m_handleState->closed = true;
    m_handleState->dispatcher = nullptr;
    m_handleState->drained.wait(lock, [this] { return m_handleState->postsInFlight == 0; });
}

void Dispatcher::StopTimerThread()
{
    std::vector<TimerEntry> entries;
    {
        std::lock_guard lock(m_timerMutex);
        m_timerStopping = true;
        entries.swap(m_timers);
    }
    m_timerChanged.notify_all();
    if (m_timerThreadStarted)
        m_timerThread.join();
}

// Claims one of the four pooled nodes by flipping its flag, without a lock; when all are taken the
// node comes from the heap. The acquire pairs with the release in ReleaseNode, so the new holder
// sees the cleared fields.
Dispatcher::WorkNode* Dispatcher::TakeNode()
{
    for (PoolSlot& slot : m_pool) {
        bool expected = false;
        if (slot.inUse.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            slot.node.poolFlag = &slot.inUse;
            return &slot.node;
        }
    }
    return new WorkNode{};
}

void Dispatcher::ReleaseNode(WorkNode* node) noexcept
{
    // Clearing comes before the flag is released, since another thread may claim the slot at once.
    // It also destroys the callable, so callers must not hold the queue mutex: a destructor that
    // posts would lock it again.
    node->callback = nullptr;
    node->next = nullptr;
    if (node->poolFlag != nullptr)
        node->poolFlag->store(false, std::memory_order_release);
    else
        delete node;
}

void Dispatcher::ReleaseNodes(NodeList list) noexcept
{
    while (WorkNode* node = list.PopFront())
        ReleaseNode(node);
}

bool Dispatcher::Post(std::function<void()> callback, int priority)
{
    return PostCore(std::move(callback), priority, nullptr, nullptr);
}

bool Dispatcher::PostCore(std::function<void()> callback, int priority, DispatcherQueuedHook onQueued,
                          void* context)
{
    if (!callback)
        return false;
    // The cast turns -1 into 4294967295, so one comparison rejects negative values as well as 4
    // and above. ProcessQueue later uses the priority as an array index.
    if (static_cast<unsigned>(priority) >= PriorityCount)
        throw std::invalid_argument("Dispatcher priority is out of range.");

    WorkNode* node = TakeNode();
    node->priority = priority;
    node->next = nullptr;
    node->callback = std::move(callback);

    std::shared_ptr<std::function<void()>> wakeCallback;
    bool linked = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_shutDown) {
            // Copied under the lock and invoked after it, so the callable may itself post, and
            // SetWakeCallback cannot destroy it mid-call.
            wakeCallback = m_wakeCallback;
            m_queue.Append(node);
            linked = true;
            if (onQueued != nullptr)
                onQueued(context);
        }
    }
    if (!linked) {
        ReleaseNode(node);
        return false;
    }
    // Called after every post; the callee coalesces.
    if (wakeCallback != nullptr && *wakeCallback)
        (*wakeCallback)();
    return true;
}

void Dispatcher::ProcessQueue()
{
    VerifyOwnerThread(m_ownerThreadId);

    // Only what was queued before the pass began runs in it.
    NodeList pass;
    {
        std::lock_guard lock(m_queueMutex);
        pass = m_queue;
        m_queue = NodeList{};
    }

    // Popping in queue order keeps posts of one priority in order: posts with priorities 1, 0, 1
    // run as second, first, third.
    NodeList buckets[PriorityCount];
    while (WorkNode* node = pass.PopFront())
        buckets[node->priority].Append(node);

    // A throwing callback does not stop the others; the error is rethrown only after the buckets
    // are drained.
    std::exception_ptr firstError;
    for (NodeList& bucket : buckets)
        RunBucket(bucket, firstError);
    if (firstError)
        std::rethrow_exception(firstError);
}

void Dispatcher::RunBucket(NodeList& bucket, std::exception_ptr& firstError)
{
    while (WorkNode* node = bucket.PopFront()) {
        std::function<void()> callback = std::move(node->callback);
        // Free for reuse before the callable runs, so a callable that posts again reuses it.
        ReleaseNode(node);
        try {
            callback();
        } catch (...) {
            Internal::KeepFirstException(firstError);
        }
    }
}

// An empty function clears the wake callback. A post that already copied the old one may still
// invoke it after this returns.
void Dispatcher::SetWakeCallback(std::function<void()> callback)
{
    std::shared_ptr<std::function<void()>> replaced;
    if (callback)
        replaced = std::make_shared<std::function<void()>>(std::move(callback));
    std::lock_guard lock(m_queueMutex);
    if (!m_shutDown)
        m_wakeCallback.swap(replaced);
    // `replaced` (the previous callable, or the refused one) is released after the lock.
}

// ---- Timers ----

Subscription Dispatcher::PostDelayed(std::int64_t delayMs, std::function<void()> callback, bool repeating)
{
    if (!callback)
        return {};
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    // A one-shot delay of -5 becomes 0, while a repeating interval is at least 1 ms, so it is not
    // due again at the instant it was collected.
    const std::int64_t intervalMs = std::max<std::int64_t>(delayMs, repeating ? 1 : 0);
    const std::uint64_t id = ScheduleTimer(intervalMs, std::move(shared), repeating);
    // Ids start at 1, which leaves 0 to mean that the timers are stopping.
    if (id == 0)
        return {};
    return Subscription::Create(DelayedPostPayload{m_handleState, id});
}

std::uint64_t Dispatcher::ScheduleTimer(std::int64_t intervalMs, std::shared_ptr<std::function<void()>> callback,
                                        bool repeating)
{
    std::lock_guard lock(m_timerMutex);
    if (m_timerStopping)
        return 0;
    if (!m_timerThreadStarted) {
        // Started before the entry is added, so a failure to create the thread leaves no entry
        // behind. The new thread blocks on the timer mutex until this call returns.
        m_timerThread = std::thread([this] { TimerThreadMain(); });
        m_timerThreadStarted = true;
    }
    TimerEntry entry;
    entry.id = m_nextTimerId++;
    entry.intervalMs = intervalMs;
    entry.dueTime = DueAfter(SteadyNowNs(), intervalMs);
    entry.callback = std::move(callback);
    entry.repeating = repeating;
    m_timers.push_back(std::move(entry));
    m_timerChanged.notify_all();
    return m_timers.back().id;
}

void Dispatcher::CancelTimer(std::uint64_t id)
{
    // Outlives the lock below, so the callable's destructor runs unlocked and may itself cancel
    // timers.
    std::shared_ptr<std::function<void()>> removed;
    {
        std::lock_guard lock(m_timerMutex);
        TimerEntry* entry = FindTimer(id);
        if (entry == nullptr)
            return;
        // Clearing active makes a tick already queued skip its callback; clearing armed keeps the
        // timer thread from collecting the entry again.
        entry->active = false;
        entry->armed = false;
        // An in-flight entry is removed when its tick finishes.
        if (!entry->inFlight)
            removed = RemoveTimer(entry);
    }
    m_timerChanged.notify_all();
}

Dispatcher::TimerEntry* Dispatcher::FindTimer(std::uint64_t id) noexcept
{
    for (TimerEntry& entry : m_timers) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Fills the gap with the last entry instead of shifting: removing id 1 from 1, 2, 3 leaves 3, 2.
// Pointers into the list must not be used afterwards. The caller holds the timer mutex and drops
// the returned callback after releasing it.
std::shared_ptr<std::function<void()>> Dispatcher::RemoveTimer(TimerEntry* entry)
{
    std::shared_ptr<std::function<void()>> callback = std::move(entry->callback);
    TimerEntry* last = &m_timers.back();
    if (entry != last)
        *entry = std::move(*last);
    m_timers.pop_back();
    return callback;
}

const Dispatcher::TimerEntry* Dispatcher::FindDueCandidate() const noexcept
{
    const TimerEntry* candidate = nullptr;
    for (const TimerEntry& entry : m_timers) {
        // An active entry that is not armed is a one-shot already handed over for posting.
        if (!entry.active || !entry.armed)
            continue;
        if (candidate == nullptr || entry.dueTime < candidate->dueTime)
            candidate = &entry;
    }
    return candidate;
}

bool Dispatcher::HasArmedEntry() const noexcept
{
    return FindDueCandidate() != nullptr;
}

bool Dispatcher::HasEntryDueBefore(std::int64_t dueTime) const noexcept
{
    const TimerEntry* candidate = FindDueCandidate();
    return candidate != nullptr && candidate->dueTime < dueTime;
}

// Each round picks the entry due soonest, waits for it, then collects whatever is due by then. The
// timer mutex is held except while waiting and posting.
void Dispatcher::TimerThreadMain()
{
    std::unique_lock lock(m_timerMutex);
    for (;;) {
        if (m_timerStopping)
            return;
        const TimerEntry* candidate = FindDueCandidate();
        if (candidate == nullptr) {
            m_timerChanged.wait(lock, [this] { return m_timerStopping || HasArmedEntry(); });
            continue;
        }
        const std::int64_t due = candidate->dueTime;
        if (!WaitUntilDue(lock, due))
            continue;

        std::vector<DueTimer> dueTimers = CollectDueTimers(SteadyNowNs());
        // PostCore runs the wake callback and a failed post locks the timer mutex again, so
        // neither may happen with this lock held.
        lock.unlock();
        const bool anyFailed = PostDueTimers(dueTimers);
        dueTimers.clear();
        lock.lock();
        // A failed entry is due again at once, so this pause keeps the loop from spinning.
        if (anyFailed && !m_timerStopping)
            m_timerChanged.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// Returns false when the caller must choose again, because of a stop or an entry due sooner. Other
// wake-ups go back to waiting.
bool Dispatcher::WaitUntilDue(std::unique_lock<std::mutex>& lock, std::int64_t due)
{
    while (SteadyNowNs() < due) {
        // A saturated due time has no deadline, so the thread sleeps until notified.
        if (due == std::numeric_limits<std::int64_t>::max())
            m_timerChanged.wait(lock);
        else
            m_timerChanged.wait_until(lock, ToTimePoint(due));
        if (m_timerStopping || HasEntryDueBefore(due))
            return false;
    }
    return true;
}

std::vector<Dispatcher::DueTimer> Dispatcher::CollectDueTimers(std::int64_t now)
{
    std::vector<DueTimer> due;
    for (TimerEntry& entry : m_timers) {
        if (!entry.active || !entry.armed || entry.dueTime > now)
            continue;
        // A repeating entry whose previous tick is still in flight is skipped, never queued twice.
        if (!entry.inFlight) {
            due.push_back(DueTimer{entry.id, entry.callback, entry.repeating, entry.intervalMs});
            entry.inFlight = true;
        }
        // Periods run from collection, so late ticks are not made up.
        if (entry.repeating)
            entry.dueTime = DueAfter(now, entry.intervalMs);
        else
            entry.armed = false;
    }
    return due;
}

bool Dispatcher::PostDueTimers(const std::vector<DueTimer>& due)
{
    bool anyFailed = false;
    for (const DueTimer& timer : due) {
        bool queued = false;
        // The lambda holds its own reference to the callable, which therefore survives removal of
        // the entry.
        PostCore([this, id = timer.id, callback = timer.callback] { RunTimer(id, callback); }, DefaultPriority,
                 [](void* context) { *static_cast<bool*>(context) = true; }, &queued);
        if (queued)
            continue;
        anyFailed = true;
        RearmAfterFailedPost(timer.id);
    }
    return anyFailed;
}

// Ends the flight that CollectDueTimers began. An entry cancelled meanwhile is removed here, since
// CancelTimer leaves in-flight entries in place; any other becomes due now.
void Dispatcher::RearmAfterFailedPost(std::uint64_t id)
{
    std::shared_ptr<std::function<void()>> removed;
    {
        std::lock_guard lock(m_timerMutex);
        TimerEntry* entry = FindTimer(id);
        if (entry != nullptr) {
            entry->inFlight = false;
            if (!entry->active) {
                removed = RemoveTimer(entry);
            } else {
                entry->armed = true;
                entry->dueTime = SteadyNowNs();
            }
        }
    }
    m_timerChanged.notify_all();
}

// Runs on the owner thread as a queued callback. The entry is looked up again afterwards because
// the callable runs unlocked and may add or cancel timers, which moves entries in the vector.
void Dispatcher::RunTimer(std::uint64_t id, const std::shared_ptr<std::function<void()>>& callback)
{
    bool wasActive = false;
    {
        std::lock_guard lock(m_timerMutex);
        TimerEntry* entry = FindTimer(id);
        if (entry != nullptr) {
            wasActive = entry->active;
            // A one-shot entry fires once.
            if (!entry->repeating)
                entry->active = false;
        }
    }

    std::exception_ptr error;
    if (wasActive) {
        try {
            (*callback)();
        } catch (...) {
            // Held until the bookkeeping is done; otherwise inFlight would stay set and a
            // repeating timer would never tick again.
            error = std::current_exception();
        }
    }

    std::shared_ptr<std::function<void()>> removed;
    {
        std::lock_guard lock(m_timerMutex);
        TimerEntry* entry = FindTimer(id);
        if (entry != nullptr) {
            entry->inFlight = false;
            if (!entry->active)
                removed = RemoveTimer(entry);
        }
    }
    m_timerChanged.notify_all();
    removed.reset();
    if (error)
        std::rethrow_exception(error);
}

} // namespace Tovalin
