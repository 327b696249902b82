/*
 * Exercises background work and the operation state beneath it, with the test thread pumping a
 * dispatcher by hand. Work runs on a queue's worker thread, its result is posted to the
 * dispatcher, and the delivery callback runs when the test calls ProcessQueue or PumpUntil. The
 * lower-level tests leave out the queue and act as producer through an AsyncOperationCompleter,
 * while the AsyncOperation taken from it is the consumer's side. Latches, polling and joins fix
 * the order between threads wherever an expectation depends on it; the two race tests leave that
 * order open on purpose.
 */
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/OperationCancelledException.h"

#include "tests/runtime/DispatcherPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Tovalin::AsyncOperation;
using Tovalin::AsyncOperationCompleter;
using Tovalin::AsyncOperationStatus;
using Tovalin::BackgroundWorkResult;
using Tovalin::BackgroundWorkResultKind;
using Tovalin::CancellationToken;
using Tovalin::Dispatcher;
using Tovalin::WorkQueue;
using Tovalin::Internal::AsyncOperationState;
using Tovalin::Testing::PumpUntil;
using Tovalin::Testing::WaitUntil;

namespace {

// With a single worker, one blocking item is enough to make later items wait, and the Reject
// policy then refuses an item once the capacity is used up.
WorkQueue::Options OneWorker(std::uint64_t capacity = 4)
{
    return WorkQueue::Options{1, capacity, 0, Tovalin::WorkQueueOverflowPolicy::Reject};
}

} // namespace

TEST(BackgroundWork, DeliversTheResultOnTheDispatcherThreadAtPriorityOne)
{
    Dispatcher dispatcher;
    // Atomic because the delivery is posted from the worker thread while the test thread polls the
    // count.
    std::atomic<int> wakes{0};
    dispatcher.SetWakeCallback([&] { ++wakes; });
    WorkQueue queue(OneWorker());
    std::vector<std::string> order;
    std::optional<int> value;
    std::thread::id deliveredOn;

    AsyncOperation operation = Tovalin::EnqueueBackgroundWork(
        queue, dispatcher.GetHandle(), [](CancellationToken) { return 42; },
        [&](BackgroundWorkResult<int> result) {
            order.push_back("delivery");
            EXPECT_EQ(result.kind, BackgroundWorkResultKind::Completed);
            value = result.value;
            deliveredOn = std::this_thread::get_id();
        });
    // One wake means the delivery is already queued, and nothing has been pumped yet. Without this
    // wait the result could arrive after ProcessQueue and be missing from the recorded order.
    ASSERT_TRUE(WaitUntil([&] { return wakes.load() == 1; }));
    // Both tasks are posted after the delivery, and 2 before 0, so the expected order 0, 1, 2 can
    // only come from the priorities and not from the order of posting.
    dispatcher.Post([&] { order.push_back("priority 2"); }, 2);
    dispatcher.Post([&] { order.push_back("priority 0"); }, 0);
    dispatcher.ProcessQueue();

    EXPECT_EQ(order, (std::vector<std::string>{"priority 0", "delivery", "priority 2"}));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Completed);
}

TEST(BackgroundWork, ReportsHowTheWorkEnded)
{
    struct Case {
        const char* name;
        // The type-erased signature lets lambdas that return and lambdas that throw share one
        // table.
        std::function<int(CancellationToken)> work;
        BackgroundWorkResultKind kind;
        AsyncOperationStatus status;
        bool hasError;
    };
    // A cancellation exception is an outcome of its own and carries no error; another exception
    // type ends as Failed and is handed over in the result.
    const Case cases[] = {
        {"returns", [](CancellationToken) { return 1; }, BackgroundWorkResultKind::Completed,
         AsyncOperationStatus::Completed, false},
        {"throws cancelled", [](CancellationToken) -> int { throw Tovalin::OperationCancelledException(); },
         BackgroundWorkResultKind::Cancelled, AsyncOperationStatus::Cancelled, false},
        {"throws other", [](CancellationToken) -> int { throw std::runtime_error("disk"); },
         BackgroundWorkResultKind::Failed, AsyncOperationStatus::Failed, true},
    };
    Dispatcher dispatcher;
    WorkQueue queue(OneWorker());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BackgroundWorkResult<int>> delivered;
        AsyncOperation operation = Tovalin::EnqueueBackgroundWork(
            queue, dispatcher.GetHandle(), c.work, [&](BackgroundWorkResult<int> result) { delivered = result; });
        // The callback writes to a local of this iteration, so the loop must not move on before
        // the delivery has run.
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return delivered.has_value(); }));
        EXPECT_EQ(delivered->kind, c.kind);
        // A value is present for Completed alone, so consumers have to look at the kind before
        // reading it.
        EXPECT_EQ(delivered->value.has_value(), c.kind == BackgroundWorkResultKind::Completed);
        EXPECT_EQ(static_cast<bool>(delivered->error), c.hasError);
        EXPECT_EQ(operation.GetStatus(), c.status);
    }
}

TEST(BackgroundWork, RejectedItemDeliversItsReasonAsFailure)
{
    Dispatcher dispatcher;
    // The capacity counts waiting items: once the first item is running, one more fits and the
    // third is refused.
    WorkQueue queue(OneWorker(1));
    std::latch started(1), gate(1);
    // Work that returns void is delivered with std::monostate as its value type.
    AsyncOperation busy = Tovalin::EnqueueBackgroundWork(
        queue, dispatcher.GetHandle(),
        [&](CancellationToken) {
            started.count_down();
            gate.wait();
        },
        [](BackgroundWorkResult<std::monostate>) {});
    // The worker must have taken the first item off the queue. Otherwise that item could still
    // fill the only waiting slot, and the second one would be refused instead of the third.
    started.wait();
    // The handle is kept in a variable because dropping it would request cancellation of the item.
    AsyncOperation queued = Tovalin::EnqueueBackgroundWork(
        queue, dispatcher.GetHandle(), [](CancellationToken) { return 1; }, [](BackgroundWorkResult<int>) {});

    std::optional<BackgroundWorkResult<int>> rejected;
    AsyncOperation refused = Tovalin::EnqueueBackgroundWork(
        queue, dispatcher.GetHandle(), [](CancellationToken) { return 2; },
        [&](BackgroundWorkResult<int> result) { rejected = result; });
    // The refusal shows in the status as soon as the enqueue returns, before the dispatcher is
    // pumped.
    EXPECT_EQ(refused.GetStatus(), AsyncOperationStatus::Failed);
    // Opened ahead of the ASSERT below, which leaves the test on failure and would otherwise
    // strand the worker at the gate.
    gate.count_down();

    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return rejected.has_value(); }));
    // The status only says Failed; the kind and the reject reason are what separate a refusal from
    // work that threw, and no exception is attached.
    EXPECT_EQ(rejected->kind, BackgroundWorkResultKind::Rejected);
    EXPECT_EQ(rejected->rejectReason, Tovalin::WorkItemRejectReason::QueueFull);
    EXPECT_FALSE(rejected->value.has_value());
    EXPECT_FALSE(rejected->error);
}

TEST(BackgroundWork, DroppingTheOperationCancelsTheWorkAndSuppressesDelivery)
{
    Dispatcher dispatcher;
    std::latch started(1), gate(1);
    std::atomic<bool> tokenSawCancellation{false};
    bool delivered = false;
    {
        // The queue lives in an inner scope because the checks after it rely on its destruction to
        // finish the work that is still running.
        WorkQueue queue(OneWorker());
        AsyncOperation operation = Tovalin::EnqueueBackgroundWork(
            queue, dispatcher.GetHandle(),
            [&](CancellationToken token) {
                started.count_down();
                gate.wait();
                tokenSawCancellation = token.IsCancellationRequested();
                token.ThrowIfCancellationRequested();
                return 1;
            },
            [&](BackgroundWorkResult<int>) { delivered = true; });
        // Makes sure the cancellation meets an item that is running, not one still waiting in the
        // queue.
        started.wait();
        // Assigning an empty operation releases the consumer's side. It has to happen before the
        // gate opens, so that the work reads its token after the request.
        operation = {};
        gate.count_down();
    }
    // A delivery posted by mistake would run here, so the flag staying false proves more than that
    // nobody pumped.
    dispatcher.ProcessQueue();
    EXPECT_TRUE(tokenSawCancellation.load());
    EXPECT_FALSE(delivered);
}

TEST(AsyncOperation, DroppingTheConsumerWhileDeliveryIsQueuedSkipsTheDelivery)
{
    Dispatcher dispatcher;
    AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher.GetHandle());
    AsyncOperation operation = completer.GetOperation();
    // The consumer's side is handed out once; a second request gets an empty operation.
    EXPECT_TRUE(completer.GetOperation().IsEmpty());
    // Serves as a probe: the callback's copy raises the use count to 2, and a count back at 1
    // shows that the callback was destroyed.
    auto token = std::make_shared<int>(0);
    bool delivered = false;
    EXPECT_TRUE(completer.Complete(AsyncOperationStatus::Completed, [&delivered, token] { delivered = true; }));

    operation = {};
    // Checked before pumping: the release itself destroys the queued callback and its captures,
    // without waiting for the dispatcher to reach it.
    EXPECT_EQ(token.use_count(), 1);
    dispatcher.ProcessQueue();
    EXPECT_FALSE(delivered);
}

TEST(AsyncOperation, AcceptsOneCompletionWithAFinalStatus)
{
    Dispatcher dispatcher;
    AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher.GetHandle());
    AsyncOperation operation = completer.GetOperation();
    // Statuses that are not final are refused and do not use up the single completion, which is
    // why Failed is still accepted further down.
    for (AsyncOperationStatus status :
         {AsyncOperationStatus::Pending, AsyncOperationStatus::Running, AsyncOperationStatus::CancelRequested}) {
        EXPECT_FALSE(completer.Complete(status, [] {}));
    }
    // Starting succeeds once, and it is refused again after completion.
    EXPECT_TRUE(completer.TryStart());
    EXPECT_FALSE(completer.TryStart());
    int deliveries = 0;
    EXPECT_TRUE(completer.Complete(AsyncOperationStatus::Failed, [&] { ++deliveries; }));
    // The first completion wins: the second is turned down and the status stays Failed.
    EXPECT_FALSE(completer.Complete(AsyncOperationStatus::Completed, [&] { ++deliveries; }));
    EXPECT_FALSE(completer.TryStart());

    completer.Cancel();
    // Cancelling from the consumer's side also empties the handle. The delivery accepted above is
    // still queued at this point and never runs, while the final status is left alone.
    operation.Cancel();
    EXPECT_TRUE(operation.IsEmpty());
    dispatcher.ProcessQueue();
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(completer.GetStatus(), AsyncOperationStatus::Failed);
}

TEST(AsyncOperation, CancellationCallbackIsOnlyAcceptedBeforeTheOperationIsIssued)
{
    Dispatcher dispatcher;
    AsyncOperationCompleter late = AsyncOperationState::Create(dispatcher.GetHandle());
    AsyncOperation issued = late.GetOperation();
    // Taking the operation closes registration, so a producer has to set its callback before it
    // hands the operation out.
    EXPECT_FALSE(late.SetCancellationCallback(dispatcher.GetHandle(), [] {}));

    AsyncOperationCompleter early = AsyncOperationState::Create(dispatcher.GetHandle());
    int cancellations = 0;
    EXPECT_TRUE(early.SetCancellationCallback(dispatcher.GetHandle(), [&] { ++cancellations; }));
    // There is room for one callback; the second is refused and the first stays in place.
    EXPECT_FALSE(early.SetCancellationCallback(dispatcher.GetHandle(), [] {}));
    AsyncOperation operation = early.GetOperation();

    operation.Cancel();
    // The request is visible to the producer at once, whereas the callback goes through the
    // dispatcher and is counted after ProcessQueue.
    EXPECT_TRUE(early.IsCancellationRequested());
    EXPECT_EQ(early.GetStatus(), AsyncOperationStatus::CancelRequested);
    dispatcher.ProcessQueue();
    EXPECT_EQ(cancellations, 1);
}

TEST(AsyncOperation, CancellationCallbackNeverRunsAfterCompletion)
{
    Dispatcher dispatcher;
    AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher.GetHandle());
    int cancellations = 0;
    ASSERT_TRUE(completer.SetCancellationCallback(dispatcher.GetHandle(), [&] { ++cancellations; }));
    AsyncOperation operation = completer.GetOperation();

    completer.Cancel(); // the cancellation task is queued ...
    EXPECT_TRUE(completer.Complete(AsyncOperationStatus::Cancelled, {})); // ... and disarmed here
    // Repeated after completion to show that a late request neither queues the callback again nor
    // changes the status.
    completer.Cancel();
    dispatcher.ProcessQueue();
    EXPECT_EQ(cancellations, 0);
    EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Cancelled);
}

TEST(AsyncOperation, LastCompleterEndsAnUncompletedOperation)
{
    struct Case {
        bool requestCancellation;
        AsyncOperationStatus expected;
    };
    for (const Case& c : {Case{false, AsyncOperationStatus::Failed}, Case{true, AsyncOperationStatus::Cancelled}}) {
        SCOPED_TRACE(c.requestCancellation);
        Dispatcher dispatcher;
        // Held in optionals so that each copy can be destroyed at a chosen moment.
        std::optional<AsyncOperationCompleter> first = AsyncOperationState::Create(dispatcher.GetHandle());
        AsyncOperation operation = first->GetOperation();
        std::optional<AsyncOperationCompleter> second = *first;
        if (c.requestCancellation)
            second->Cancel();

        first.reset();
        // One copy is still alive, so a producer could yet complete the operation and it must not
        // end here.
        EXPECT_NE(operation.GetStatus(), c.expected);
        second.reset();
        // The last copy decides the outcome from what was requested: Failed if nobody cancelled,
        // Cancelled otherwise.
        EXPECT_EQ(operation.GetStatus(), c.expected);
    }
}

TEST(AsyncOperation, CompletingAfterTheDispatcherIsGoneDestroysTheCallbackUncalled)
{
    auto token = std::make_shared<int>(0);
    bool called = false;
    auto dispatcher = std::make_unique<Dispatcher>();
    AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher->GetHandle());
    AsyncOperation operation = completer.GetOperation();
    // The completer still holds its handle to the dispatcher, which no longer exists when the
    // completion arrives.
    dispatcher.reset();

    // The completion counts even though it cannot be delivered: the status becomes final, and the
    // callback is gone by the end of this statement.
    EXPECT_TRUE(completer.Complete(AsyncOperationStatus::Completed, [&called, token] { called = true; }));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(called);
    EXPECT_EQ(operation.GetStatus(), AsyncOperationStatus::Completed);
}

TEST(CancellationToken, ReportsCancellationOnlyForARealOperation)
{
    AsyncOperationCompleter empty;
    CancellationToken fromEmpty = empty.GetCancellationToken();
    // An empty completer reports cancellation so that its holder stops, but a token taken from it
    // reports none.
    EXPECT_TRUE(empty.IsCancellationRequested());
    EXPECT_FALSE(fromEmpty.IsCancellationRequested());
    EXPECT_NO_THROW(fromEmpty.ThrowIfCancellationRequested());

    CancellationToken orphaned;
    {
        AsyncOperationCompleter completer = AsyncOperationState::Create({});
        orphaned = completer.GetCancellationToken();
        EXPECT_FALSE(orphaned.IsCancellationRequested());
    }
    // Nobody called Cancel: destroying the only completer ended the operation, and the token,
    // which outlives it, reports that as cancellation.
    EXPECT_TRUE(orphaned.IsCancellationRequested());
    try {
        orphaned.ThrowIfCancellationRequested();
        ADD_FAILURE() << "no exception";
    } catch (const Tovalin::OperationCancelledException& error) {
        EXPECT_STREQ(error.what(), "The asynchronous operation was cancelled.");
    }
}

TEST(AsyncOperation, ConsumerReleaseRacingWithCompletionNeverDeliversAfterRelease)
{
    Dispatcher dispatcher;
    for (int round = 0; round < 200; ++round) {
        AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher.GetHandle());
        AsyncOperation operation = completer.GetOperation();
        std::atomic<int> delivered{0};
        std::thread producer([&completer, &delivered] {
            completer.Complete(AsyncOperationStatus::Completed, [&delivered] { ++delivered; });
            // Lets go of the completer on this thread too, so that both sides release the shared
            // state at about the same time.
            completer = {};
        });
        // Deliberately unsynchronised with the producer. The completion may come before or after
        // the release, and neither order may lead to a delivery.
        operation = {};
        // After the join, whatever the producer posted is in the queue, so the pump below would
        // expose a delivery that slipped through.
        producer.join();
        dispatcher.ProcessQueue();
        EXPECT_EQ(delivered.load(), 0);
    }
}

// Registration and a cancellation from another thread each store one flag and
// then read the other's; whichever way they interleave, an accepted callback
// must run once cancellation was requested. The race window is a few
// instructions wide, so the two threads meet before every operation and the
// registration starts at staggered delays, over batches, against a time limit.
TEST(AsyncOperation, CancellationRacingWithRegistrationNeverLosesTheCallback)
{
    constexpr std::size_t BatchSize = 512;
    Dispatcher dispatcher;
    // The limit is tested between batches, so the last batch may run past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    std::size_t lost = 0;
    std::size_t accepted = 0;
    std::size_t rounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<AsyncOperationCompleter> completers;
        // A second completer for each operation gives the canceller objects of its own, so the
        // threads share only the operation state and not a completer.
        std::vector<AsyncOperationCompleter> copies;
        for (std::size_t index = 0; index < BatchSize; ++index) {
            completers.push_back(AsyncOperationState::Create(dispatcher.GetHandle()));
            copies.push_back(completers.back());
        }
        std::vector<char> registered(BatchSize, 0);
        // Written by callbacks that ProcessQueue runs on this thread, so it needs no
        // synchronisation.
        std::vector<char> ran(BatchSize, 0);
        std::atomic<std::size_t> cancellerReady{0};
        std::atomic<std::size_t> started{0};
        std::thread canceller([&] {
            for (std::size_t index = 0; index < BatchSize; ++index) {
                // Both sides publish index + 1 and spin until the other has done the same. For
                // index 0 the canceller stores 1 and waits for started to reach 1, so neither
                // thread runs ahead by an operation.
                cancellerReady.store(index + 1);
                while (started.load() <= index) {
                }
                copies[index].Cancel();
            }
        });
        for (std::size_t index = 0; index < BatchSize; ++index) {
            while (cancellerReady.load() <= index) {
            }
            started.store(index + 1);
            // The delay grows by 8 steps per index and wraps at 128: index 5 spins 40 times, index
            // 127 spins 1016 times, index 128 not at all. A batch of 512 thus sweeps the range
            // four times. The fence keeps the compiler from removing the loop.
            for (std::size_t delay = 0; delay < (index % 128) * 8; ++delay)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            registered[index] = completers[index].SetCancellationCallback(dispatcher.GetHandle(),
                [&ran, index] { ran[index] = 1; });
        }
        // All cancellations must be finished before pumping, or a callback posted late would be
        // counted as lost.
        canceller.join();
        dispatcher.ProcessQueue();
        for (std::size_t index = 0; index < BatchSize; ++index) {
            accepted += registered[index] ? 1 : 0;
            // A refused registration is a valid outcome of the race; only an accepted callback
            // that did not run counts as lost.
            lost += registered[index] && !ran[index] ? 1 : 0;
        }
        rounds += BatchSize;
    }
    EXPECT_EQ(lost, 0u) << "of " << accepted << " accepted callbacks in " << rounds << " rounds";
}
