/*
 * Runs queued work items on a bounded set of threads started when work needs them. WorkQueue
 * normalizes its options and forwards to Impl, whose changing state is guarded by one mutex.
 * Enqueue adds an item and calls EnsureWorkers, which claims slots and starts threads; a worker
 * then alternates between WaitForWork and RunOne until it retires. Items run, and cancellation is
 * requested, with the mutex released. Close cancels, runs what was queued on its own thread and
 * then joins the workers.
 */
#include "tovalin/runtime/WorkQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace Tovalin {

namespace {

using ItemPtr = std::unique_ptr<Internal::WorkItem>;

std::chrono::steady_clock::time_point IdleDeadline(std::int64_t idleTimeoutMs)
{
    const auto now = std::chrono::steady_clock::now();
    const auto remaining = std::chrono::steady_clock::time_point::max() - now;
    const auto maxMs = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    // Guards the addition below against overflow: with nanosecond ticks a timeout of INT64_MAX
    // milliseconds does not fit the clock, so it becomes the latest time point.
    if (idleTimeoutMs >= maxMs)
        return std::chrono::steady_clock::time_point::max();
    return now + std::chrono::milliseconds(idleTimeoutMs);
}

void JoinOrDetach(std::thread& thread)
{
    if (!thread.joinable())
        return;
    // The queue may be closed from one of its own workers.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

} // namespace

class WorkQueue::Impl : public std::enable_shared_from_this<WorkQueue::Impl> {
public:
    explicit Impl(const Options& normalized)
        : m_maximumThreads(normalized.maximumThreads),
          m_capacity(normalized.capacity),
          m_idleTimeoutMs(normalized.idleTimeoutMs),
          m_overflowPolicy(normalized.overflowPolicy),
          m_slots(normalized.maximumThreads)
    {
    }

    void Enqueue(ItemPtr item);
    void WithdrawCancelled();
    void Close();

    std::uint64_t GetLiveThreadCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_liveThreads;
    }

private:
    // A slot is free when inUse and starting are both false. inUse lasts from claim to retirement,
    // starting from claim until StartWorker has stored the thread object. runningItem does not own
    // the item.
    struct WorkerSlot {
        std::thread thread;
        Internal::WorkItem* runningItem = nullptr;
        bool inUse = false;
        bool starting = false;
    };

    static constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

    void EnsureWorkers();
    std::size_t ClaimFreeSlot(std::thread& finished);
    bool StartWorker(std::size_t slot);
    void RejectQueuedWithoutWorker();
    void WorkerMain(std::size_t slot);
    bool WaitForWork(std::unique_lock<std::mutex>& lock);
    void RunOne(std::unique_lock<std::mutex>& lock, std::size_t slot);

    const std::uint64_t m_maximumThreads;
    const std::uint64_t m_capacity;
    const std::int64_t m_idleTimeoutMs;
    const WorkQueueOverflowPolicy m_overflowPolicy;

    mutable std::mutex m_mutex;
    // Both idle workers and Close, which waits for starting threads, sleep on this, so it is
    // signalled with notify_all: a single wake-up could reach the wrong waiter.
    std::condition_variable m_workAvailable;
    std::deque<ItemPtr> m_queue;
    std::vector<WorkerSlot> m_slots;
    // Counts claimed slots, even before their thread runs, so concurrent callers do not start more
    // workers than wanted.
    std::uint64_t m_liveThreads = 0;
    std::uint64_t m_startingThreads = 0;
    std::uint64_t m_runningItems = 0;
    bool m_closing = false;
    bool m_closed = false;
};

void WorkQueue::Impl::Enqueue(ItemPtr item)
{
    ItemPtr dropped;
    ItemPtr refused;
    WorkItemRejectReason reason = WorkItemRejectReason::QueueFull;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing) {
            refused = std::move(item);
            reason = WorkItemRejectReason::QueueClosed;
        } else if (m_queue.size() >= m_capacity) {
            if (m_overflowPolicy == WorkQueueOverflowPolicy::Reject) {
                refused = std::move(item);
                reason = WorkItemRejectReason::QueueFull;
            } else {
                dropped = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        // Null if the item was refused. DropOldest still admits the newcomer: at capacity 2 with A
        // and B queued, adding C drops A and leaves B, C.
        if (item != nullptr)
            m_queue.push_back(std::move(item));
    }
    // Cancellation is requested outside the lock: it may post to a dispatcher,
    // whose wake callback is the caller's code.
    if (dropped != nullptr) {
        // Cancelled first, so that Run, here on the enqueuing thread, finds the request in place.
        dropped->GetCompleter().Cancel();
        dropped->Run();
    }
    if (refused != nullptr)
        refused->Reject(reason);
    m_workAvailable.notify_all();
    EnsureWorkers();
}

void WorkQueue::Impl::WithdrawCancelled()
{
    std::vector<ItemPtr> withdrawn;
    {
        std::lock_guard lock(m_mutex);
        for (auto position = m_queue.begin(); position != m_queue.end();) {
            if ((*position)->GetCompleter().IsCancellationRequested()) {
                withdrawn.push_back(std::move(*position));
                position = m_queue.erase(position);
            } else {
                ++position;
            }
        }
    }
    // Run outside the lock, as a dropped item is: reporting may post to a
    // dispatcher, whose wake callback is the caller's code.
    for (ItemPtr& item : withdrawn)
        item->Run();
}

void WorkQueue::Impl::EnsureWorkers()
{
    // One slot a round until demand is met: three queued items, a maximum of 2 and no workers give
    // two starts, then a claim that returns kNoSlot.
    for (;;) {
        std::thread finished;
        const std::size_t slot = ClaimFreeSlot(finished);
        if (slot == kNoSlot)
            return;
        const bool started = StartWorker(slot);
        // Comes before the failure check, since destroying a std::thread that is still joinable
        // ends the process.
        JoinOrDetach(finished);
        if (!started) {
            RejectQueuedWithoutWorker();
            return;
        }
    }
}

// Workers are started only for queued or running work, never beyond the maximum.
std::size_t WorkQueue::Impl::ClaimFreeSlot(std::thread& finished)
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return kNoSlot;
    // A running item occupies its worker, so it counts as demand: 2 queued and 1 running with a
    // maximum of 4 want 3 workers.
    const std::uint64_t wanted = std::min<std::uint64_t>(m_queue.size() + m_runningItems, m_maximumThreads);
    if (m_liveThreads >= wanted)
        return kNoSlot;
    auto free = std::find_if(m_slots.begin(), m_slots.end(),
                             [](const WorkerSlot& slot) { return !slot.inUse && !slot.starting; });
    if (free == m_slots.end())
        return kNoSlot;
    finished = std::move(free->thread);
    free->inUse = true;
    free->starting = true;
    ++m_liveThreads;
    ++m_startingThreads;
    return static_cast<std::size_t>(free - m_slots.begin());
}

bool WorkQueue::Impl::StartWorker(std::size_t slot)
{
    std::thread thread;
    bool started = false;
    try {
        // The captured pointer keeps Impl alive for a worker that Close detached and that outlives
        // the WorkQueue.
        thread = std::thread([self = shared_from_this(), slot] { self->WorkerMain(slot); });
        started = true;
    } catch (...) {
        // Absorbed: queued work is rejected below if no worker is left.
    }
    {
        std::lock_guard lock(m_mutex);
        WorkerSlot& worker = m_slots[slot];
        if (started) {
            // The worker may already have retired. Until the thread object is stored here, the
            // starting flag keeps the slot from being claimed again.
            worker.thread = std::move(thread);
        } else {
            worker.inUse = false;
            --m_liveThreads;
        }
        worker.starting = false;
        --m_startingThreads;
    }
    m_workAvailable.notify_all();
    return started;
}

void WorkQueue::Impl::RejectQueuedWithoutWorker()
{
    std::unique_lock lock(m_mutex);
    // With a worker live or starting, the queue is left to it; items are rejected only without
    // one. Each round checks again because the lock was released.
    while (m_liveThreads == 0 && !m_queue.empty()) {
        ItemPtr item = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        item->Reject(WorkItemRejectReason::NoWorkerThread);
        item.reset();
        lock.lock();
    }
}

void WorkQueue::Impl::WorkerMain(std::size_t slot)
{
    std::unique_lock lock(m_mutex);
    while (WaitForWork(lock))
        RunOne(lock, slot);
    // Retire: the thread object stays in the slot until it is reused or the queue closes.
    m_slots[slot].inUse = false;
    // Still under the lock hold in which the queue was found empty, so an item queued later sees
    // the lower count and can get a new worker.
    --m_liveThreads;
}

// False when the worker should retire: idle past its deadline, or closing.
bool WorkQueue::Impl::WaitForWork(std::unique_lock<std::mutex>& lock)
{
    const bool retires = m_idleTimeoutMs > 0;
    // Fixed once per wait, so wake-ups without work do not prolong the idle time.
    const auto deadline = retires ? IdleDeadline(m_idleTimeoutMs) : std::chrono::steady_clock::time_point::max();
    while (m_queue.empty() && !m_closing) {
        if (!retires) {
            m_workAvailable.wait(lock);
            continue;
        }
        if (m_workAvailable.wait_until(lock, deadline) == std::cv_status::timeout && m_queue.empty() && !m_closing)
            return false;
    }
    return !m_queue.empty();
}

void WorkQueue::Impl::RunOne(std::unique_lock<std::mutex>& lock, std::size_t slot)
{
    ItemPtr item = std::move(m_queue.front());
    m_queue.pop_front();
    m_slots[slot].runningItem = item.get();
    ++m_runningItems;
    lock.unlock();

    item->Run();

    lock.lock();
    // Cleared under the lock before the item is deleted, so Close cannot read a completer from a
    // deleted item.
    m_slots[slot].runningItem = nullptr;
    --m_runningItems;
    lock.unlock();
    m_workAvailable.notify_all();
    EnsureWorkers();
    item.reset();
    lock.lock();
}

void WorkQueue::Impl::Close()
{
    std::deque<ItemPtr> taken;
    std::vector<AsyncOperationCompleter> running;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_closing = true;
        m_closed = true;
        taken.swap(m_queue);
        // Copies keep each running operation reachable after its item is deleted.
        for (const WorkerSlot& slot : m_slots) {
            if (slot.runningItem != nullptr)
                running.push_back(slot.runningItem->GetCompleter());
        }
    }
    m_workAvailable.notify_all();

    for (AsyncOperationCompleter& completer : running)
        completer.Cancel();
    for (ItemPtr& item : taken)
        item->GetCompleter().Cancel();
    running.clear();
    for (ItemPtr& item : taken)
        item->Run();
    taken.clear();

    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_mutex);
        // A thread still starting is not in its slot yet and would be missed by the move below. No
        // new claim can follow, as m_closing is set.
        m_workAvailable.wait(lock, [this] { return m_startingThreads == 0; });
        for (WorkerSlot& slot : m_slots)
            threads.push_back(std::move(slot.thread));
    }
    // Joined without the mutex, which a worker needs to leave its loop.
    for (std::thread& thread : threads)
        JoinOrDetach(thread);
}

// ---- WorkQueue ----

WorkQueue::Options WorkQueue::NormalizeOptions(Options options, unsigned hardwareConcurrency) noexcept
{
    if (options.maximumThreads == 0) {
        // Signed, so that an unknown concurrency of 0 gives -1 and is raised to 1 instead of
        // wrapping; 3 gives 2, and 16 gives 15, cut to 4.
        const std::int64_t spare = static_cast<std::int64_t>(hardwareConcurrency) - 1;
        options.maximumThreads = static_cast<std::uint64_t>(std::clamp<std::int64_t>(spare, 1, 4));
    }
    // With a capacity of 0, Enqueue would treat an empty queue as full and DropOldest would take
    // its missing front.
    if (options.capacity == 0)
        options.capacity = 1;
    if (options.idleTimeoutMs < 0)
        options.idleTimeoutMs = 0;
    if (options.overflowPolicy != WorkQueueOverflowPolicy::Reject)
        options.overflowPolicy = WorkQueueOverflowPolicy::DropOldest;
    return options;
}

WorkQueue::WorkQueue(Options options)
    : m_impl(std::make_shared<Impl>(NormalizeOptions(options, std::thread::hardware_concurrency())))
{
}

WorkQueue::~WorkQueue()
{
    // Null after a move, when the new owner has the duty to close.
    if (m_impl != nullptr)
        m_impl->Close();
}

void WorkQueue::Enqueue(std::unique_ptr<Internal::WorkItem> item)
{
    // Nothing to run or reject; queuing a null item would crash a worker.
    if (item == nullptr)
        return;
    m_impl->Enqueue(std::move(item));
}

void WorkQueue::WithdrawCancelled()
{
    m_impl->WithdrawCancelled();
}

void WorkQueue::Close()
{
    m_impl->Close();
}

std::uint64_t WorkQueue::GetLiveThreadCount() const
{
    return m_impl->GetLiveThreadCount();
}

} // namespace Tovalin
