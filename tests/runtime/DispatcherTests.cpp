/*
 * Exercises the dispatcher's queue, its handles and its delayed posts. Immediate posts run when
 * the test calls ProcessQueue on its own thread, so their order is predictable; delayed posts are
 * mostly driven by PumpUntil, which repeats that call until a condition holds. Callbacks report
 * through captured locals without locking, because they run inside ProcessQueue on the owner
 * thread. A wake callback triggered by a timer can run on another thread, so its counter is
 * atomic.
 */
#include "tovalin/runtime/Dispatcher.h"

#include "tests/runtime/DispatcherPump.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Tovalin::Dispatcher;
using Tovalin::DispatcherHandle;
using Tovalin::Subscription;
using Tovalin::Testing::ExceptionMessageOf;
using Tovalin::Testing::PumpUntil;
using Tovalin::Testing::WaitUntil;

TEST(Dispatcher, RunsPrioritiesZeroToThreeFirstInFirstOutWithinOne)
{
    Dispatcher dispatcher;
    std::vector<std::string> order;
    const std::pair<int, const char*> posts[] = {{3, "3a"}, {0, "0a"}, {1, "1a"}, {0, "0b"},
                                                 {2, "2a"}, {1, "1b"}, {3, "3b"}};
    // The init-capture copies the pointer, since a structured binding cannot be captured by plain
    // name before C++20.
    for (const auto& [priority, name] : posts)
        EXPECT_TRUE(dispatcher.Post([&order, name = name] { order.push_back(name); }, priority));
    // Posted last, yet expected between 1b and 2a, so the default priority is 1; at 2 it would
    // have run after 2a.
    EXPECT_TRUE(dispatcher.Post([&order] { order.push_back("default"); }));

    dispatcher.ProcessQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"0a", "0b", "1a", "1b", "default", "2a", "3a", "3b"}));
}

TEST(Dispatcher, ChecksTheCallableBeforeThePriority)
{
    Dispatcher dispatcher;
    bool ran = false;
    // Priority 7 is out of range too, but an empty callable returns false before the priority is
    // looked at, so nothing is thrown.
    EXPECT_FALSE(dispatcher.Post(std::function<void()>(), 7));
    // These are the values just outside the valid range of 0 to 3.
    for (int priority : {4, -1}) {
        SCOPED_TRACE(priority);
        EXPECT_EQ(ExceptionMessageOf([&] { dispatcher.Post([&] { ran = true; }, priority); }),
                  "Dispatcher priority is out of range.");
    }
    dispatcher.ProcessQueue();
    EXPECT_FALSE(ran);
}

TEST(Dispatcher, WorkPostedDuringAPassRunsInTheNextPass)
{
    Dispatcher dispatcher;
    std::vector<std::string> order;
    dispatcher.Post([&] {
        order.push_back("outer");
        // Priority 0 is ahead of the running callback's 3, but a pass takes only work that was
        // queued before it began.
        dispatcher.Post([&] { order.push_back("inner"); }, 0);
    }, 3);

    dispatcher.ProcessQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"outer"}));
    dispatcher.ProcessQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));
}

TEST(Dispatcher, PassRunsEveryCallbackAndRethrowsTheFirstFailure)
{
    Dispatcher dispatcher;
    int ran = 0;
    dispatcher.Post([&] { ++ran; throw std::runtime_error("first"); });
    dispatcher.Post([&] { ++ran; throw std::logic_error("second"); });
    dispatcher.Post([&] { ++ran; });

    // The exception is held until the pass is over: the third callback still runs, and "second" is
    // dropped.
    EXPECT_EQ(ExceptionMessageOf([&] { dispatcher.ProcessQueue(); }), "first");
    EXPECT_EQ(ran, 3);
    // The failure is not kept for later. If this pass rethrew it, the test would fail.
    dispatcher.ProcessQueue();
}

TEST(Dispatcher, OnlyTheOwnerThreadProcessesTheQueue)
{
    Dispatcher dispatcher;
    EXPECT_TRUE(Tovalin::IsOwnerThread(dispatcher));
    EXPECT_NO_THROW(Tovalin::VerifyOwnerThread(dispatcher));

    std::string processError;
    std::string verifyError;
    // Starts as true so that the check below passes only if the thread really wrote false.
    bool ownerElsewhere = true;
    // Joining before the checks makes the thread's writes to these locals visible without a lock.
    std::thread([&] {
        processError = ExceptionMessageOf([&] { dispatcher.ProcessQueue(); });
        verifyError = ExceptionMessageOf([&] { Tovalin::VerifyOwnerThread(dispatcher); });
        ownerElsewhere = Tovalin::IsOwnerThread(dispatcher);
    }).join();

    EXPECT_EQ(processError, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_EQ(verifyError, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_FALSE(ownerElsewhere);
}

TEST(Dispatcher, ManyOutstandingPostsAllRunAndPooledNodesAreReused)
{
    Dispatcher dispatcher;
    int ran = 0;
    // Each round queues six posts at priorities 0, 1, 2, 3, 0, 1 and then empties the queue, which
    // gives 18 runs in three rounds.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i)
            dispatcher.Post([&] { ++ran; }, i % 4);
        dispatcher.ProcessQueue();
    }
    EXPECT_EQ(ran, 18);
}

TEST(Dispatcher, WakesAfterEverySuccessfulPostWithTheNodeAlreadyQueued)
{
    Dispatcher dispatcher;
    int wakes = 0;
    int queuedHooks = 0;
    dispatcher.SetWakeCallback([&] { ++wakes; });

    // The hook receives the context pointer back, here the address of the counter it increments.
    dispatcher.PostCore([] {}, 1, [](void* context) { ++*static_cast<int*>(context); }, &queuedHooks);
    dispatcher.Post([] {});
    dispatcher.Post(std::function<void()>());
    // Counted before any pass has run, so the wake belongs to posting, not to processing. The
    // empty callable adds none, which leaves two.
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(queuedHooks, 1);

    // Null removes the wake callback; the next post is made without raising the count.
    dispatcher.SetWakeCallback(nullptr);
    dispatcher.Post([] {});
    EXPECT_EQ(wakes, 2);
    dispatcher.ProcessQueue();
}

TEST(Dispatcher, DestructionDestroysQueuedCallbacksWithoutRunningThem)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    DispatcherHandle handle;
    {
        Dispatcher dispatcher;
        handle = dispatcher.GetHandle();
        // Each queued callable holds a copy of the token, so a use count of 1 after the scope
        // shows that all of them were destroyed, including the one posted through the handle.
        for (int i = 0; i < 6; ++i)
            dispatcher.Post([&ran, token] { ran = true; });
        EXPECT_TRUE(handle.Post([&ran, token] { ran = true; }));
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);

    // A refused post must not keep its callable, or the token count would stay above 1.
    EXPECT_FALSE(handle.Post([token] {}));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(DispatcherHandle().Post([] {}));
}

TEST(Dispatcher, HandlePostsRacingWithDestructionEitherLandOrFail)
{
    for (int round = 0; round < 20; ++round) {
        auto dispatcher = std::make_unique<Dispatcher>();
        DispatcherHandle handle = dispatcher->GetHandle();
        std::atomic<bool> started{false};
        std::atomic<int> accepted{0};
        // The loop ends only when a post is refused, so the dispatcher has to be destroyed before
        // the join; joining first would hang.
        std::thread poster([&] {
            started = true;
            while (handle.Post([] {}))
                ++accepted;
        });
        // Waits for the thread to be running, so that destruction can overlap with posting. Twenty
        // rounds vary the timing.
        ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
        dispatcher->ProcessQueue();
        dispatcher.reset();
        poster.join();
        EXPECT_FALSE(handle.Post([] {}));
    }
}

TEST(Dispatcher, DelayedPostsFireOnTheOwnerThread)
{
    Dispatcher dispatcher;
    std::vector<std::string> fired;
    Subscription zero = dispatcher.PostDelayed(0, [&] { fired.push_back("zero"); }, false);
    // A negative delay is due at once, like zero. The two fire in the order they were posted.
    Subscription negative = dispatcher.PostDelayed(-5, [&] { fired.push_back("negative"); }, false);
    Subscription later = dispatcher.PostDelayed(20, [&] { fired.push_back("later"); }, false);
    EXPECT_FALSE(zero.IsEmpty());
    // An empty callable schedules nothing and gives an empty subscription.
    EXPECT_TRUE(dispatcher.PostDelayed(5, std::function<void()>(), false).IsEmpty());

    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return fired.size() == 3; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"zero", "negative", "later"}));

    // One-shot entries fire once.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dispatcher.ProcessQueue();
    EXPECT_EQ(fired.size(), 3u);
}

TEST(Dispatcher, ReleasingADelayedPostPreventsTheCall)
{
    Dispatcher dispatcher;
    bool cancelledRan = false;
    bool markerRan = false;
    Subscription cancelled = dispatcher.PostDelayed(30, [&] { cancelledRan = true; }, false);
    // Due 30 ms after the cancelled entry, so once the marker has run, the cancelled one would
    // have had its turn.
    Subscription marker = dispatcher.PostDelayed(60, [&] { markerRan = true; }, false);
    cancelled.Reset();

    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return markerRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(Dispatcher, ReleasingADelayedPostAfterTheDispatcherIsGoneDoesNothing)
{
    auto token = std::make_shared<int>(0);
    Subscription subscription;
    {
        Dispatcher dispatcher;
        // Ten seconds keeps the entry from coming due during the test. The callback, and its
        // token, must go with the dispatcher even though the subscription still exists.
        subscription = dispatcher.PostDelayed(10'000, [token] {}, true);
    }
    EXPECT_EQ(token.use_count(), 1);
    subscription.Reset();
}

TEST(Dispatcher, HandleDelayedPostsReachTheDispatcherOnlyWhileItLives)
{
    auto dispatcher = std::make_unique<Dispatcher>();
    const DispatcherHandle handle = dispatcher->GetHandle();
    bool fired = false;
    Subscription posted = handle.PostDelayed(0, [&] { fired = true; });
    EXPECT_FALSE(posted.IsEmpty());
    ASSERT_TRUE(PumpUntil(*dispatcher, [&] { return fired; }));

    dispatcher.reset();
    // A handle whose dispatcher is gone and a handle that never had one behave alike: both return
    // an empty subscription.
    EXPECT_TRUE(handle.PostDelayed(0, [] {}).IsEmpty());
    EXPECT_TRUE(DispatcherHandle().PostDelayed(0, [] {}).IsEmpty());
}

TEST(Dispatcher, HugeDelayDoesNotWrapAroundAndFireAtOnce)
{
    Dispatcher dispatcher;
    bool huge = false;
    bool marker = false;
    // Adding such a delay to the current time, or converting it to a finer unit, could overflow
    // into a due time in the past. Half the maximum would survive the addition in milliseconds but
    // not a multiplication by 1000.
    Subscription a = dispatcher.PostDelayed(std::numeric_limits<std::int64_t>::max(), [&] { huge = true; }, false);
    Subscription b = dispatcher.PostDelayed(std::numeric_limits<std::int64_t>::max() / 2, [&] { huge = true; }, true);
    Subscription c = dispatcher.PostDelayed(20, [&] { marker = true; }, false);

    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return marker; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dispatcher.ProcessQueue();
    EXPECT_FALSE(huge);
}

TEST(Dispatcher, RepeatingTickIsNotQueuedAgainWhileInFlight)
{
    Dispatcher dispatcher;
    std::atomic<int> posts{0};
    dispatcher.SetWakeCallback([&] { ++posts; });
    int ticks = 0;
    Subscription repeating = dispatcher.PostDelayed(0, [&] { ++ticks; }, true);

    // Many periods pass without the owner running the queue: one tick waits.
    ASSERT_TRUE(WaitUntil([&] { return posts.load() >= 1; }));
    // The queue is left alone on purpose. With a period of 0, a timer that queued again before its
    // tick had run would push the count past 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(posts.load(), 1);
    dispatcher.ProcessQueue();
    EXPECT_EQ(ticks, 1);

    // Running the waiting tick lets the next one be queued, so the count can go on to 3.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return ticks >= 3; }));
    repeating.Reset();
}

TEST(Dispatcher, TimerCallbackFailureReachesProcessQueue)
{
    Dispatcher dispatcher;
    Subscription failing = dispatcher.PostDelayed(0, [] { throw std::runtime_error("tick failed"); }, false);
    std::string error;
    // The pass is expected to throw, so the condition itself runs ProcessQueue and captures the
    // message; PumpUntil would let the exception escape. The helper's "<no exception>" means the
    // timer has not fired yet, so the wait goes on.
    ASSERT_TRUE(WaitUntil([&] {
        error = ExceptionMessageOf([&] { dispatcher.ProcessQueue(); });
        return error != "<no exception>";
    }));
    EXPECT_EQ(error, "tick failed");
}
