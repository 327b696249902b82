/*
 * Exercises a bounded queue that starts worker threads on demand, through items that write what
 * happened to them into a Probe. An item ends in one of two ways: Run, possibly with cancellation
 * already requested, or Reject with a reason; after either it is deleted. Most full-queue tests
 * first park the single worker on a latch, so that what is enqueued next has to wait in the queue.
 * Checks made without waiting rely on the queue acting on the calling thread, while work done by a
 * worker is awaited through the deleted counter.
 */
#include "tovalin/runtime/WorkQueue.h"

#include "tests/runtime/DispatcherPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

using Tovalin::AsyncOperationCompleter;
using Tovalin::Dispatcher;
using Tovalin::WorkItemRejectReason;
using Tovalin::WorkQueue;
using Tovalin::WorkQueueOverflowPolicy;
using Tovalin::Internal::AsyncOperationState;
using Tovalin::Testing::WaitUntil;

namespace {

// Record of one item's fate, written by whichever thread runs, rejects or deletes the item. The
// item holds only a reference, so the Probe must outlive it.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<int> rejects{0};
    // Raised in the item's destructor, after Run or Reject has returned. Tests wait on this
    // counter because the item no longer touches the Probe once it has changed.
    std::atomic<int> deleted{0};
    std::atomic<bool> cancelledAtRun{false};
    std::atomic<int> reason{0};
    // The thread ids are not atomic. Each is written before an atomic counter is raised, so it may
    // be read once that counter has been seen to change.
    std::thread::id runThread;
    std::thread::id rejectThread;
};

class ProbeItem final : public Tovalin::Internal::WorkItem {
public:
    // The default completer is created anew for each call, so items made without one never share a
    // cancellation state.
    ProbeItem(Probe& probe, std::function<void(ProbeItem&)> body = {},
              AsyncOperationCompleter completer = AsyncOperationState::Create({}))
        : WorkItem(std::move(completer)), m_probe(probe), m_body(std::move(body))
    {
    }
    ~ProbeItem() override { ++m_probe.deleted; }

    void Run() noexcept override
    {
        m_probe.runThread = std::this_thread::get_id();
        // Sampled before the body runs, so it tells whether the item started out cancelled, not
        // whether it was cancelled along the way.
        m_probe.cancelledAtRun = m_completer.IsCancellationRequested();
        // Calling an empty std::function throws, and a throw out of this noexcept method would end
        // the process.
        if (m_body)
            m_body(*this);
        ++m_probe.runs;
    }

    void Reject(WorkItemRejectReason reason) noexcept override
    {
        m_probe.rejectThread = std::this_thread::get_id();
        m_probe.reason = static_cast<int>(reason);
        ++m_probe.rejects;
    }

private:
    Probe& m_probe;
    std::function<void(ProbeItem&)> m_body;
};

std::unique_ptr<ProbeItem> MakeItem(Probe& probe, std::function<void(ProbeItem&)> body = {})
{
    return std::make_unique<ProbeItem>(probe, std::move(body));
}

// An item that reports it started and then blocks until the gate opens.
std::unique_ptr<ProbeItem> MakeBlockingItem(Probe& probe, std::latch& started, std::latch& gate)
{
    // The latches are captured by reference and used after this function has returned, so the
    // caller's latches must live until the item has finished.
    return MakeItem(probe, [&](ProbeItem&) {
        started.count_down();
        gate.wait();
    });
}

WorkQueue::Options SingleWorker(std::uint64_t capacity, WorkQueueOverflowPolicy policy)
{
    return WorkQueue::Options{1, capacity, 0, policy};
}

} // namespace

// With maximumThreads 0 the count follows the hardware: one thread fewer, but at least 1 and at
// most 4, so 8 gives 4, 4 gives 3, and 2, 1 and 0 give 1. An explicit 7 is kept although it is
// above 4. Capacity 0 is raised to 1, a negative timeout becomes 0 and an unknown policy value
// falls back to DropOldest.
TEST(WorkQueue, NormalizesItsOptions)
{
    struct Case {
        WorkQueue::Options options;
        unsigned hardwareThreads;
        std::uint64_t maximumThreads;
        std::uint64_t capacity;
        std::int64_t idleTimeoutMs;
        WorkQueueOverflowPolicy policy;
    };
    const Case cases[] = {
        {{0, 0, -1, WorkQueueOverflowPolicy::Reject}, 8, 4, 1, 0, WorkQueueOverflowPolicy::Reject},
        {{0, 0, -1, WorkQueueOverflowPolicy::Reject}, 2, 1, 1, 0, WorkQueueOverflowPolicy::Reject},
        {{0, 5, 30'000, WorkQueueOverflowPolicy::Reject}, 4, 3, 5, 30'000, WorkQueueOverflowPolicy::Reject},
        {{0, 1, 0, WorkQueueOverflowPolicy::Reject}, 1, 1, 1, 0, WorkQueueOverflowPolicy::Reject},
        {{0, 1, 0, WorkQueueOverflowPolicy::Reject}, 0, 1, 1, 0, WorkQueueOverflowPolicy::Reject},
        {{7, 1, 0, static_cast<WorkQueueOverflowPolicy>(9)}, 8, 7, 1, 0, WorkQueueOverflowPolicy::DropOldest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardwareThreads);
        const WorkQueue::Options normalized = WorkQueue::NormalizeOptions(c.options, c.hardwareThreads);
        EXPECT_EQ(normalized.maximumThreads, c.maximumThreads);
        EXPECT_EQ(normalized.capacity, c.capacity);
        EXPECT_EQ(normalized.idleTimeoutMs, c.idleTimeoutMs);
        EXPECT_EQ(normalized.overflowPolicy, c.policy);
    }
}

TEST(WorkQueue, RejectsANewItemWhenFull)
{
    WorkQueue queue(SingleWorker(1, WorkQueueOverflowPolicy::Reject));
    Probe busy, queued, refused;
    std::latch started(1), gate(1);
    queue.Enqueue(MakeBlockingItem(busy, started, gate));
    // Once the item has started it no longer takes up the single waiting place. Without this wait
    // the next item could be the one refused.
    started.wait();
    queue.Enqueue(MakeItem(queued));
    queue.Enqueue(MakeItem(refused));

    // No waiting is needed: the refusal and the deletion both happen inside Enqueue, on the
    // calling thread.
    EXPECT_EQ(refused.rejects.load(), 1);
    EXPECT_EQ(refused.reason.load(), static_cast<int>(WorkItemRejectReason::QueueFull));
    EXPECT_EQ(refused.rejectThread, std::this_thread::get_id());
    EXPECT_EQ(refused.deleted.load(), 1);
    EXPECT_EQ(refused.runs.load(), 0);

    gate.count_down();
    // The probes are declared after the queue and so destroyed before it; the queued item has to
    // be gone by then.
    ASSERT_TRUE(WaitUntil([&] { return queued.deleted.load() == 1; }));
    EXPECT_EQ(queued.runs.load(), 1);
    EXPECT_FALSE(queued.cancelledAtRun.load());
}

// A cancelled item keeps its place in a full queue until it is withdrawn;
// withdrawn, it reports its cancellation at once and makes room.
TEST(WorkQueue, WithdrawingCancelledItemsMakesRoomInAFullQueue)
{
    WorkQueue queue(SingleWorker(1, WorkQueueOverflowPolicy::Reject));
    Probe busy, cancelled, refused, next, refusedAgain;
    std::latch started(1), gate(1);
    queue.Enqueue(MakeBlockingItem(busy, started, gate));
    started.wait();
    // The test keeps its own completer so that it can cancel the item while it is still waiting in
    // the queue.
    AsyncOperationCompleter completer = AsyncOperationState::Create({});
    queue.Enqueue(std::make_unique<ProbeItem>(cancelled, nullptr, completer));
    completer.Cancel();
    queue.Enqueue(MakeItem(refused));
    EXPECT_EQ(refused.rejects.load(), 1);

    queue.WithdrawCancelled();
    // Withdrawing does not call Reject. The item runs on the withdrawing thread with cancellation
    // already visible, which lets it report its own end.
    EXPECT_EQ(cancelled.runs.load(), 1);
    EXPECT_TRUE(cancelled.cancelledAtRun.load());
    EXPECT_EQ(cancelled.runThread, std::this_thread::get_id());
    EXPECT_EQ(cancelled.deleted.load(), 1);
    queue.Enqueue(MakeItem(next));
    EXPECT_EQ(next.rejects.load(), 0);
    // A live waiting item is not withdrawn.
    queue.WithdrawCancelled();
    // A further refusal proves that the live item still holds the only place after the second
    // withdrawal.
    queue.Enqueue(MakeItem(refusedAgain));
    EXPECT_EQ(refusedAgain.rejects.load(), 1);

    gate.count_down();
    ASSERT_TRUE(WaitUntil([&] { return next.deleted.load() == 1; }));
    EXPECT_EQ(next.runs.load(), 1);
    EXPECT_FALSE(next.cancelledAtRun.load());
}

TEST(WorkQueue, DropOldestRunsTheDroppedItemCancelledOnTheEnqueuingThread)
{
    WorkQueue queue(SingleWorker(1, WorkQueueOverflowPolicy::DropOldest));
    Probe busy, oldest, newest;
    std::latch started(1), gate(1);
    queue.Enqueue(MakeBlockingItem(busy, started, gate));
    started.wait();
    queue.Enqueue(MakeItem(oldest));
    // The one waiting place is taken, so this call pushes the older item out and runs it before
    // returning.
    queue.Enqueue(MakeItem(newest));

    EXPECT_EQ(oldest.runs.load(), 1);
    EXPECT_TRUE(oldest.cancelledAtRun.load());
    EXPECT_EQ(oldest.runThread, std::this_thread::get_id());
    EXPECT_EQ(oldest.deleted.load(), 1);

    gate.count_down();
    ASSERT_TRUE(WaitUntil([&] { return newest.deleted.load() == 1; }));
    EXPECT_EQ(newest.runs.load(), 1);
    EXPECT_NE(newest.runThread, std::this_thread::get_id());
}

TEST(WorkQueue, IdleWorkersRetireAndAreReplacedOnDemand)
{
    WorkQueue queue(WorkQueue::Options{1, 4, 50, WorkQueueOverflowPolicy::Reject});
    Probe first, second;
    queue.Enqueue(MakeItem(first));
    ASSERT_TRUE(WaitUntil([&] { return first.deleted.load() == 1; }));
    // The item is finished but the 50 ms idle time is not over, so the worker should still be
    // there.
    EXPECT_EQ(queue.GetLiveThreadCount(), 1u);

    // The clock starts slightly after the worker went idle, so the time measured can fall a little
    // short of 50 ms; the check asks for 40.
    const auto idleSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return queue.GetLiveThreadCount() == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - idleSince, std::chrono::milliseconds(40));

    // No worker is left, so this item can run only if Enqueue starts a new one.
    queue.Enqueue(MakeItem(second));
    ASSERT_TRUE(WaitUntil([&] { return second.deleted.load() == 1; }));
    EXPECT_EQ(second.runs.load(), 1);
}

TEST(WorkQueue, StartsOneWorkerPerItemUpToTheMaximum)
{
    WorkQueue queue(WorkQueue::Options{4, 8, 0, WorkQueueOverflowPolicy::Reject});
    Probe probes[3];
    // Each item blocks on the gate after counting down, so started reaches zero only with three
    // workers at once. With fewer, the test would hang instead of failing.
    std::latch started(3), gate(1);
    for (Probe& probe : probes)
        queue.Enqueue(MakeBlockingItem(probe, started, gate));

    started.wait(); // all three run at once
    EXPECT_EQ(queue.GetLiveThreadCount(), 3u);
    gate.count_down();
}

TEST(WorkQueue, DestroyingCancelsRunningWorkAndRunsQueuedItemsCancelled)
{
    // Declared outside the inner scope, so the probes can be read after the queue's destructor has
    // finished with the items.
    Probe running, queuedA, queuedB;
    std::latch started(1);
    std::atomic<bool> sawCancellation{false};
    {
        WorkQueue queue(SingleWorker(4, WorkQueueOverflowPolicy::Reject));
        queue.Enqueue(MakeItem(running, [&](ProbeItem& item) {
            started.count_down();
            // Nothing in the test cancels this item. The loop ends only because the queue's
            // destructor requests cancellation, and the destructor must then wait for the worker.
            while (!item.GetCompleter().IsCancellationRequested())
                std::this_thread::yield();
            sawCancellation = true;
        }));
        started.wait();
        queue.Enqueue(MakeItem(queuedA));
        queue.Enqueue(MakeItem(queuedB));
    }
    EXPECT_TRUE(sawCancellation.load());
    EXPECT_EQ(running.deleted.load(), 1);
    // Items still waiting are not rejected: the destroying thread runs each of them once, already
    // cancelled.
    for (Probe* probe : {&queuedA, &queuedB}) {
        EXPECT_EQ(probe->runs.load(), 1);
        EXPECT_TRUE(probe->cancelledAtRun.load());
        EXPECT_EQ(probe->runThread, std::this_thread::get_id());
        EXPECT_EQ(probe->deleted.load(), 1);
    }
}

TEST(WorkQueue, RejectsWorkAfterCloseWithoutStartingAThread)
{
    WorkQueue queue(SingleWorker(1, WorkQueueOverflowPolicy::Reject));
    queue.Close();
    // A second Close must be harmless.
    queue.Close();
    Probe late;
    queue.Enqueue(MakeItem(late));
    EXPECT_EQ(late.reason.load(), static_cast<int>(WorkItemRejectReason::QueueClosed));
    EXPECT_EQ(late.deleted.load(), 1);
    // Workers start only for accepted work, so a queue closed before its first item never had one.
    EXPECT_EQ(queue.GetLiveThreadCount(), 0u);
    // A null item is ignored; the check is simply that the call returns.
    queue.Enqueue(nullptr);
}

TEST(WorkQueue, CanBeClosedFromItsOwnWorker)
{
    auto queue = std::make_shared<WorkQueue>(SingleWorker(1, WorkQueueOverflowPolicy::Reject));
    Probe closer;
    // Close is called on the very worker it would normally wait for, so it must return without
    // waiting for that thread. The lambda shares ownership, which keeps the queue alive while the
    // item uses it.
    queue->Enqueue(MakeItem(closer, [queue](ProbeItem&) { queue->Close(); }));
    ASSERT_TRUE(WaitUntil([&] { return closer.deleted.load() == 1; }));
    Probe late;
    queue->Enqueue(MakeItem(late));
    EXPECT_EQ(late.reason.load(), static_cast<int>(WorkItemRejectReason::QueueClosed));
}

// Requesting cancellation posts to a dispatcher whose wake callback is caller
// code; it must not run under the queue's lock.
TEST(WorkQueue, CancellationOnCloseDoesNotHoldTheQueueLock)
{
    Dispatcher dispatcher;
    WorkQueue queue(SingleWorker(1, WorkQueueOverflowPolicy::Reject));
    std::atomic<int> wakes{0};
    // Calling back into the queue from here is the actual check: a lock still held during Close
    // would show up as a hang.
    dispatcher.SetWakeCallback([&] {
        (void)queue.GetLiveThreadCount();
        ++wakes;
    });

    AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher.GetHandle());
    bool cancellationRan = false;
    ASSERT_TRUE(completer.SetCancellationCallback(dispatcher.GetHandle(), [&] { cancellationRan = true; }));
    Tovalin::AsyncOperation operation = completer.GetOperation();

    Probe running;
    std::latch started(1);
    queue.Enqueue(std::make_unique<ProbeItem>(
        running,
        [&](ProbeItem& item) {
            started.count_down();
            while (!item.GetCompleter().IsCancellationRequested())
                std::this_thread::yield();
        },
        completer));
    // Drops the test's copy, leaving the item's completer as the last one. Deleting the item then
    // settles the operation.
    completer = {};
    started.wait();

    queue.Close();
    EXPECT_GE(wakes.load(), 1);
    // Read straight after Close, which therefore has to wait until the running item has been
    // deleted.
    EXPECT_EQ(running.deleted.load(), 1);
    // The last completer went away uncompleted after the request: Cancelled,
    // and the cancellation callback is disarmed rather than run.
    EXPECT_EQ(operation.GetStatus(), Tovalin::AsyncOperationStatus::Cancelled);
    // Runs whatever was posted to the dispatcher, so a callback that was still armed would fire
    // here and fail the next check.
    dispatcher.ProcessQueue();
    EXPECT_FALSE(cancellationRan);
}
