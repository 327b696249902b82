/*
 * Drives storage work through its whole path: a post puts it on a queue, a worker thread runs it,
 * and the result returns as a callback when the test thread pumps the dispatcher. The tests pin
 * down how refusals, exceptions, cancellation and dropped operations become a result, an operation
 * status or silence. The fixture owns a dispatcher and a one-worker queue, and its recording
 * callback counts calls and stores the result. Tests that need items to stay waiting first occupy
 * the worker with a blocking item and release it later. Tests that expect no callback pump the
 * dispatcher before checking.
 */
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/storage/StoragePipeline.h"

#include "tests/runtime/DispatcherPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Internal::CompleteImmediately;
using Internal::PostStorageWork;
using Bytes = std::vector<std::uint8_t>;

// With one worker, a single blocking item stalls the whole queue, and Reject makes a post beyond
// the capacity fail.
WorkQueue::Options StorageLikeQueue(std::uint64_t capacity = 4)
{
    return WorkQueue::Options {1, capacity, 30000, WorkQueueOverflowPolicy::Reject};
}

// Keeps a queue's single worker busy until released, so that later items wait.
class BlockedWorker {
public:
    explicit BlockedWorker(WorkQueue& queue, const DispatcherHandle& dispatcher)
    {
        // Shared with the work, which may still be leaving wait() after this object is gone.
        m_operation = PostStorageWork<StorageOperationResult>(queue, dispatcher,
            [latches = m_latches](const CancellationToken&) {
                latches->started.count_down();
                latches->release.wait();
                return StorageOperationResult::Succeeded();
            },
            {});
        // Returning only once the worker is inside the item means that item no longer takes up a
        // waiting slot, so a test can then fill the queue to its exact capacity.
        m_latches->started.wait();
    }
    // Frees the worker even when a failed ASSERT leaves the test early; otherwise it would stay in
    // wait() for good.
    ~BlockedWorker() { Release(); }

    void Release()
    {
        // Counting a latch below zero is undefined behaviour, so the exchange lets the first call
        // count down and turns later ones, such as the destructor's after an explicit Release(),
        // into no-ops.
        if (!m_released.exchange(true))
            m_latches->release.count_down();
    }

private:
    struct Latches {
        std::latch started {1};
        std::latch release {1};
    };
    std::shared_ptr<Latches> m_latches = std::make_shared<Latches>();
    std::atomic<bool> m_released {false};
    // Held for the object's lifetime because dropping an operation suppresses work that is still
    // waiting. Were it discarded in the constructor, the item might never start and the wait there
    // would not end.
    AsyncOperation m_operation;
};

class StoragePipelineTest : public testing::Test {
protected:
    // Builds a callback that stores its result in the caller's optional. It keeps a reference, so
    // the optional must stay in place until delivery is done or ruled out. An optional that is
    // still empty tells the test that no callback came.
    template <typename R>
    std::function<void(R)> Record(std::optional<R>& into)
    {
        return [this, &into](R result) {
            ++m_callbacks;
            m_callbackThread = std::this_thread::get_id();
            into = std::move(result);
        };
    }

    // Declared before the queue, so that the queue is destroyed first, while the dispatcher still
    // exists.
    Dispatcher m_dispatcher;
    WorkQueue m_queue {StorageLikeQueue()};
    // Needs no lock or atomic: callbacks run on the thread that pumps the dispatcher, which is the
    // test's own.
    int m_callbacks = 0;
    std::thread::id m_callbackThread;
};

TEST_F(StoragePipelineTest, DeliversTheWorkResultOnceOnTheDispatcherThreadAfterTheCall)
{
    std::optional<StorageResult<int>> result;
    // Written on the worker and read by the test without a lock. The read is ordered after the
    // write because it follows delivery of the result that the work returned.
    std::thread::id workThread;
    AsyncOperation operation = PostStorageWork<StorageResult<int>>(m_queue, m_dispatcher.GetHandle(),
        [&](const CancellationToken&) {
            workThread = std::this_thread::get_id();
            return StorageResult<int>::Failure(StorageStatus::NotFound, "gone");
        },
        Record(result));
    EXPECT_EQ(m_callbacks, 0) << "never inside the call";

    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return m_callbacks > 0; }));
    // One more pump gives a duplicate callback the chance to show up in the count.
    m_dispatcher.ProcessQueue();
    EXPECT_EQ(m_callbacks, 1);
    EXPECT_EQ(m_callbackThread, std::this_thread::get_id());
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(result->status, StorageStatus::NotFound);
    EXPECT_EQ(result->message, "gone");
    EXPECT_FALSE(result->value);
    EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Completed) << "a failure the work reports is a result";
}

// Records the threads on which a live (not moved-from) copy is destroyed.
class DestructionWitness {
public:
    explicit DestructionWitness(std::shared_ptr<std::vector<std::thread::id>> threads) : m_threads(std::move(threads)) {}
    DestructionWitness(const DestructionWitness&) = default;
    // Moving a shared_ptr leaves the source null, which is how the destructor tells an emptied
    // shell from a live copy.
    DestructionWitness(DestructionWitness&& other) noexcept : m_threads(std::move(other.m_threads)) {}
    ~DestructionWitness()
    {
        if (m_threads)
            m_threads->push_back(std::this_thread::get_id());
    }

private:
    std::shared_ptr<std::vector<std::thread::id>> m_threads;
};

TEST_F(StoragePipelineTest, TheCallbackIsDestroyedOnTheDispatcherThreadOnly)
{
    // A callback may hold the last reference to a UI object; dropping it on
    // a worker would run that object's destructor off its thread.
    auto threads = std::make_shared<std::vector<std::thread::id>>();
    std::atomic<bool> answered {false};
    {
        // The witness sits in the callback's captures, so its destructor reports the thread on
        // which a live copy of the callback dies.
        AsyncOperation operation = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(),
            [](const CancellationToken&) { return StorageOperationResult::Succeeded(); },
            [witness = DestructionWitness(threads), &answered](StorageOperationResult) { answered = true; });
        ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return answered.load(); }));
    }
    // Closing the queue and pumping again lets leftover copies of the callback go before the list
    // is read.
    m_queue.Close();
    m_dispatcher.ProcessQueue();
    // On an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(threads->empty());
    for (const std::thread::id thread : *threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// Exceptions and cancellations lose their own text and get a fixed message, whereas a partial
// success passes through as the work returned it, with "half" and its one byte intact.
TEST_F(StoragePipelineTest, OutcomesWithoutAResultBecomeFixedMessages)
{
    struct Case {
        const char* name;
        std::function<StorageResult<Bytes>(const CancellationToken&)> work;
        StorageStatus status;
        const char* message;
        AsyncOperationStatus operationStatus;
    };
    const Case cases[] = {
        {"a thrown exception hides its text",
            [](const CancellationToken&) -> StorageResult<Bytes> { throw std::runtime_error("secret detail"); },
            StorageStatus::Failed, "The storage operation failed with an exception.", AsyncOperationStatus::Failed},
        {"a returned cancellation drops its own message",
            [](const CancellationToken&) {
                // Nothing cancels the operation here. The returned status alone moves it to
                // Cancelled, unlike a returned NotFound, which leaves the operation Completed.
                return StorageResult<Bytes>::Failure(StorageStatus::Cancelled, "transfer saw its token");
            },
            StorageStatus::Cancelled, "The storage operation was cancelled.", AsyncOperationStatus::Cancelled},
        {"a thrown cancellation",
            [](const CancellationToken&) -> StorageResult<Bytes> { throw OperationCancelledException(); },
            StorageStatus::Cancelled, "The storage operation was cancelled.", AsyncOperationStatus::Cancelled},
        {"partial success keeps value and message",
            [](const CancellationToken&) { return StorageResult<Bytes>::PartiallySucceeded("half", Bytes {1}); },
            StorageStatus::PartialSuccess, "half", AsyncOperationStatus::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<StorageResult<Bytes>> result;
        // The wait below ends when the count exceeds zero. Left over from the previous case, the
        // count would end it at once, and the checks would read an empty result.
        m_callbacks = 0;
        AsyncOperation operation
            = PostStorageWork<StorageResult<Bytes>>(m_queue, m_dispatcher.GetHandle(), c.work, Record(result));
        ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return m_callbacks > 0; }));
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->message, c.message);
        // A value is expected in the partial success case alone; the other three must arrive
        // without one.
        EXPECT_EQ(result->value.has_value(), c.status == StorageStatus::PartialSuccess);
        EXPECT_EQ(operation.GetStatus(), c.operationStatus);
    }
}

TEST_F(StoragePipelineTest, AFullQueueRefusesThroughTheDispatcher)
{
    // With capacity 1, the blocking item is running, the first post takes the one waiting slot and
    // the second finds the queue full.
    WorkQueue queue(StorageLikeQueue(1));
    BlockedWorker blocked(queue, m_dispatcher.GetHandle());
    std::optional<StorageOperationResult> waiting;
    std::optional<StorageOperationResult> refused;
    bool refusedWorkRan = false;
    AsyncOperation first = PostStorageWork<StorageOperationResult>(queue, m_dispatcher.GetHandle(),
        [](const CancellationToken&) { return StorageOperationResult::Succeeded(); }, Record(waiting));
    AsyncOperation second = PostStorageWork<StorageOperationResult>(queue, m_dispatcher.GetHandle(),
        [&](const CancellationToken&) {
            refusedWorkRan = true;
            return StorageOperationResult::Succeeded();
        },
        Record(refused));
    EXPECT_FALSE(refused) << "even a refusal answers on a later dispatcher turn";
    m_dispatcher.ProcessQueue();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, StorageStatus::LimitExceeded);
    EXPECT_EQ(refused->message, "The storage work queue has no available capacity.");
    // The refused work never ran, so the operation itself failed. Contrast a failure that the work
    // returns, which counts as a completed operation.
    EXPECT_EQ(second.GetStatus(), AsyncOperationStatus::Failed);

    blocked.Release();
    // The accepted item still completes, so the refusal did not disturb what was already waiting.
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return waiting.has_value(); }));
    EXPECT_EQ(waiting->status, StorageStatus::Success);
    EXPECT_FALSE(refusedWorkRan);
}

// Pins the capacity of the shared storage queues. The method depends on one blocking item stalling
// the queue, so a queue with a second worker would drain the waiting items and fail the count
// below.
TEST_F(StoragePipelineTest, EachStorageQueueHoldsItsCapacityOfWaitingWork)
{
    struct Case {
        const char* name;
        // Called anew for the blocker and for each post, so it has to return the same queue every
        // time.
        WorkQueue& (*queue)();
        std::size_t capacity;
    };
    const Case cases[] = {
        {"item", Internal::StorageItemQueue, 256},
        {"data transfer", Internal::StorageDataTransferQueue, 96},
        {"bytes", Internal::StorageBytesQueue, 4},
        {"read bytes", Internal::StorageReadBytesQueue, 16},
        {"write bytes", Internal::StorageWriteBytesQueue, 2},
        {"transfer", Internal::StorageTransferQueue, 32},
        {"traversal", Internal::StorageTraversalQueue, 8},
    };
    auto succeed = [](const CancellationToken&) { return StorageOperationResult::Succeeded(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockedWorker blocked(c.queue(), m_dispatcher.GetHandle());
        std::vector<AsyncOperation> waiting;
        // Sized up front because Record keeps references to the elements; growing the vector later
        // would move them and leave those references dangling.
        std::vector<std::optional<StorageOperationResult>> results(c.capacity + 1);
        // The bound is inclusive to post one item too many. For "bytes" with capacity 4, indexes 0
        // to 3 fill the waiting slots and index 4 is refused.
        for (std::size_t index = 0; index <= c.capacity; ++index) {
            waiting.push_back(PostStorageWork<StorageOperationResult>(c.queue(), m_dispatcher.GetHandle(), succeed,
                Record(results[index])));
        }
        m_dispatcher.ProcessQueue();
        ASSERT_TRUE(results.back());
        EXPECT_EQ(results.back()->status, StorageStatus::LimitExceeded);
        // Exactly one answer, the refusal, means that the other posts were accepted and are still
        // waiting behind the blocker.
        EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); }), 1);

        blocked.Release();
        // Waits for all the answers before the iteration ends, since the callbacks write into this
        // iteration's results.
        ASSERT_TRUE(PumpUntil(m_dispatcher, [&] {
            return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
        }));
        EXPECT_EQ(results.front()->status, StorageStatus::Success);
    }
}

// The result says Cancelled while the operation says Failed: the post was turned away by the
// queue, and nobody cancelled the operation.
TEST_F(StoragePipelineTest, AClosedQueueReportsCancellation)
{
    WorkQueue queue(StorageLikeQueue());
    queue.Close();
    std::optional<StorageResult<int>> result;
    AsyncOperation operation = PostStorageWork<StorageResult<int>>(queue, m_dispatcher.GetHandle(),
        [](const CancellationToken&) { return StorageResult<int>::Succeeded(1); }, Record(result));
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return result.has_value(); }));
    EXPECT_EQ(result->status, StorageStatus::Cancelled);
    EXPECT_EQ(result->message, "The storage operation was cancelled.");
    EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Failed);
}

// The blocker keeps the item waiting while its operation goes out of scope, so the drop comes
// before the work could start.
TEST_F(StoragePipelineTest, DroppingTheOperationSuppressesTheCallbackAndAWaitingWork)
{
    BlockedWorker blocked(m_queue, m_dispatcher.GetHandle());
    std::atomic<bool> workRan {false};
    std::optional<StorageOperationResult> result;
    {
        AsyncOperation dropped = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(),
            [&](const CancellationToken&) {
                workRan = true;
                return StorageOperationResult::Succeeded();
            },
            Record(result));
    }
    // Posted behind the dropped item on a one-worker queue. Its answer marks the point by which
    // the dropped work would have had its turn.
    std::optional<StorageOperationResult> later;
    AsyncOperation next = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(),
        [](const CancellationToken&) { return StorageOperationResult::Succeeded(); }, Record(later));
    blocked.Release();
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return later.has_value(); }));
    EXPECT_FALSE(workRan);
    EXPECT_FALSE(result);
    // The one callback belongs to the later item; the blocker was posted with an empty callback
    // and adds nothing.
    EXPECT_EQ(m_callbacks, 1);
}

TEST_F(StoragePipelineTest, CancellingARunningWorkCancelsItsTokenAndNoCallbackComes)
{
    std::latch started {1};
    std::atomic<bool> sawCancellation {false};
    std::optional<StorageOperationResult> result;
    AsyncOperation operation = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(),
        [&](const CancellationToken& token) {
            started.count_down();
            // Cancellation is cooperative: the loop ends only when the work itself sees the
            // request on its token.
            while (!token.IsCancellationRequested())
                std::this_thread::yield();
            sawCancellation = true;
            return StorageOperationResult::Succeeded();
        },
        Record(result));
    // Cancelling before the work starts could keep it from running at all, and sawCancellation
    // would then stay false.
    started.wait();
    operation.Cancel();
    ASSERT_TRUE(WaitUntil([&] { return sawCancellation.load(); }));
    // The work returned success after the cancel. Closing and pumping would bring out that result
    // if it were still delivered.
    m_queue.Close();
    m_dispatcher.ProcessQueue();
    EXPECT_FALSE(result);
}

TEST_F(StoragePipelineTest, WithoutADispatcherOrACallbackTheWorkStillRunsUnanswered)
{
    std::atomic<int> runs {0};
    auto work = [&](const CancellationToken&) {
        ++runs;
        return StorageOperationResult::Succeeded();
    };
    std::optional<StorageOperationResult> result;
    // Declared outside the inner block so that the operation outlives the dispatcher; dropping it
    // as well would suppress the waiting work.
    AsyncOperation withoutDispatcher;
    // Holds the worker until the inner dispatcher is destroyed, so the first work is certain to
    // finish with nowhere to deliver.
    BlockedWorker blocked(m_queue, m_dispatcher.GetHandle());
    {
        Dispatcher gone;
        withoutDispatcher = PostStorageWork<StorageOperationResult>(m_queue, gone.GetHandle(), work, Record(result));
    }
    blocked.Release();
    AsyncOperation withoutCallback
        = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(), work, {});
    // Waits on the run counter because neither post can produce a callback to wait for.
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 2; }));
    m_queue.Close();
    m_dispatcher.ProcessQueue();
    EXPECT_FALSE(result);
    EXPECT_EQ(m_callbacks, 0);
}

// The operation has its final status as soon as the call returns, while the callback waits for the
// next pump. Success and PartialSuccess map to Completed, Cancelled to Cancelled, and the two
// refusals to Failed.
TEST_F(StoragePipelineTest, ImmediateAnswersComeLaterWithTheirStatus)
{
    struct Case {
        StorageStatus status;
        AsyncOperationStatus operationStatus;
    };
    const Case cases[] = {
        {StorageStatus::Success, AsyncOperationStatus::Completed},
        {StorageStatus::PartialSuccess, AsyncOperationStatus::Completed},
        {StorageStatus::Cancelled, AsyncOperationStatus::Cancelled},
        {StorageStatus::NotSupported, AsyncOperationStatus::Failed},
        {StorageStatus::LimitExceeded, AsyncOperationStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        std::optional<StorageOperationResult> result;
        AsyncOperation operation
            = CompleteImmediately(m_dispatcher.GetHandle(), StorageOperationResult {c.status, "text"}, Record(result));
        EXPECT_FALSE(result);
        EXPECT_EQ(operation.GetStatus(), c.operationStatus);
        m_dispatcher.ProcessQueue();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->message, "text");
    }

    // The answer is already on its way when the operation is dropped, yet the drop before the pump
    // still silences it.
    std::optional<StorageOperationResult> dropped;
    {
        AsyncOperation operation = CompleteImmediately(m_dispatcher.GetHandle(), StorageOperationResult {}, Record(dropped));
    }
    m_dispatcher.ProcessQueue();
    EXPECT_FALSE(dropped);
}

TEST_F(StoragePipelineTest, ProgressComesBeforeTheResultAndStopsAfterCancellation)
{
    std::vector<std::string> seen;
    std::optional<StorageOperationResult> result;
    // Appends to the same list as the result callback, so the list shows the order of delivery. It
    // needs no lock, because both run while the test thread pumps.
    auto progress = [&](const StorageTransferProgress& report) {
        seen.push_back("progress " + std::to_string(report.bytesTransferred));
    };
    AsyncOperation operation = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(),
        [&, dispatcher = m_dispatcher.GetHandle()](const CancellationToken& token) {
            const auto sink = Internal::MakeTransferProgressSink(dispatcher, token, progress);
            for (std::uint64_t bytes : {10u, 20u}) {
                StorageTransferProgress report;
                report.bytesTransferred = bytes;
                sink(report);
            }
            return StorageOperationResult::Succeeded();
        },
        [&](StorageOperationResult) { seen.push_back("result"); });
    // Two reports and one result make three entries.
    ASSERT_TRUE(PumpUntil(m_dispatcher, [&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"progress 10", "progress 20", "result"}));

    seen.clear();
    // Makes the test wait until the report has been handed to the sink. The dispatcher is not
    // pumped before the cancel, so the report is still undelivered and cancellation has to be
    // checked at delivery, not just when it is posted.
    std::latch reported {1};
    AsyncOperation cancelled = PostStorageWork<StorageOperationResult>(m_queue, m_dispatcher.GetHandle(),
        [&, dispatcher = m_dispatcher.GetHandle()](const CancellationToken& token) {
            Internal::MakeTransferProgressSink(dispatcher, token, progress)(StorageTransferProgress {});
            reported.count_down();
            return StorageOperationResult::Succeeded();
        },
        [&](StorageOperationResult) { seen.push_back("result"); });
    reported.wait();
    cancelled.Cancel();
    m_queue.Close();
    m_dispatcher.ProcessQueue();
    EXPECT_TRUE(seen.empty()) << "a report posted before the cancel is dropped";
    EXPECT_FALSE(Internal::MakeTransferProgressSink(m_dispatcher.GetHandle(), {}, {})) << "no callback, no sink";
}

} // namespace
} // namespace Tovalin::Testing
