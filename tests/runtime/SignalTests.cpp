/*
 * Checks the contract between Signal, which calls its connected callbacks, and Subscription, which
 * owns one connection. Connecting, releasing and emitting may happen inside a running callback or
 * on other threads, so the tests pin down which callbacks an emission still reaches. Several count
 * the owners of a shared token captured by a callback, which reveals the moment the callable is
 * destroyed. The last two run real threads and check lower bounds or differences, because the
 * interleaving varies from run to run.
 */
#include "tovalin/runtime/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Tovalin::Signal;
using Tovalin::Subscription;

TEST(Signal, EmptyCallablesAndUnconnectedSignalsDoNothing)
{
    Signal<int> signal;
    signal.Emit(1);
    EXPECT_TRUE(signal.Connect(std::function<void(int)>()).IsEmpty());
    EXPECT_TRUE(signal.Connect(Tovalin::Internal::SmallFunction<void(int)>()).IsEmpty());
    void (*nullFunction)(int) = nullptr;
    // A null function pointer is treated like an empty wrapper: it gets no connection, so a later
    // emission cannot call through it.
    EXPECT_TRUE(signal.Connect(nullFunction).IsEmpty());
}

TEST(Signal, CallsEveryKindOfCallableInConnectionOrder)
{
    Signal<int, const std::string&> signal;
    std::vector<std::string> calls;
    // The subscriptions are kept in named variables because each connection lasts as long as its
    // Subscription.
    Subscription a = signal.Connect([&](int n, const std::string& s) { calls.push_back("lambda" + std::to_string(n) + s); });
    Subscription b = signal.Connect(std::function<void(int, const std::string&)>(
        [&](int n, const std::string& s) { calls.push_back("function" + std::to_string(n) + s); }));
    Subscription c = signal.Connect(Tovalin::Internal::SmallFunction<void(int, const std::string&)>(
        [&](int n, const std::string& s) { calls.push_back("small" + std::to_string(n) + s); }));

    signal.Emit(1, "x");
    EXPECT_EQ(calls, (std::vector<std::string>{"lambda1x", "function1x", "small1x"}));
}

TEST(Signal, CallbackThatReleasesItsOwnSubscriptionFinishesAndIsNotCalledAgain)
{
    Signal<> signal;
    auto token = std::make_shared<int>(0);
    int calls = 0;
    // Declared before the connection is made, since the callback refers to it and must find the
    // finished subscription when it runs.
    Subscription self;
    self = signal.Connect([&, token] {
        // The callable has to survive its own release. The next line still reads a captured
        // reference, which lives inside the callable's storage.
        self.Reset();
        ++calls; // still running after the release
    });
    signal.Emit();
    EXPECT_EQ(calls, 1);
    // Removed, and the callable destroyed, once the emission ended.
    EXPECT_EQ(token.use_count(), 1);
    signal.Emit();
    EXPECT_EQ(calls, 1);
}

TEST(Signal, CallbackConnectedDuringAnEmissionRunsFromTheNextOne)
{
    Signal<> signal;
    std::vector<std::string> calls;
    Subscription late;
    Subscription first = signal.Connect([&] {
        calls.push_back("first");
        // The guard connects just once; without it each further emission would replace the late
        // callback.
        if (late.IsEmpty())
            late = signal.Connect([&] { calls.push_back("late"); });
    });
    signal.Emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    // The late callback was left out of the emission that connected it, but now runs in its place
    // after the first.
    signal.Emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(Signal, ReentrantEmissionDefersRemovalToTheOuterEmission)
{
    Signal<int> signal;
    auto token = std::make_shared<int>(0);
    std::vector<std::string> calls;
    Subscription second;
    // With depth 0 the callback emits once more, and that inner emission runs both callbacks. It
    // then releases the second one, so the outer emission must skip it: "second0" never appears.
    // The callable itself is kept until the outer emission ends, since that one may still be
    // walking over it.
    Subscription first = signal.Connect([&](int depth) {
        calls.push_back("first" + std::to_string(depth));
        if (depth == 0) {
            signal.Emit(1);
            second.Reset();
            EXPECT_EQ(token.use_count(), 2); // the outer emission still holds it
        }
    });
    second = signal.Connect([&, token](int depth) { calls.push_back("second" + std::to_string(depth)); });

    signal.Emit(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"first0", "first1", "second1"}));
    // The local pointer is the last owner, so the deferred removal did take place.
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Signal, SharedSnapshotFollowsConnectionsAndDisconnections)
{
    Signal<> signal;
    std::string calls;
    std::vector<Subscription> subscriptions;
    // The name is captured by value because the loop variable changes with each pass and is gone
    // before the first emission.
    for (char name : std::string("abc"))
        subscriptions.push_back(signal.Connect([&calls, name] { calls += name; }));

    signal.Emit();
    signal.Emit();
    subscriptions.push_back(signal.Connect([&] { calls += 'd'; }));
    signal.Emit();
    subscriptions[1].Reset();
    signal.Emit();
    // The four emissions give "abc", "abc", "abcd" and "acd". A stale list of callbacks would miss
    // d in the third or still call b in the fourth.
    EXPECT_EQ(calls, "abcabcabcdacd");
}

TEST(Signal, ThrowingCallbackStopsTheEmissionButLeavesTheSignalUsable)
{
    Signal<> signal;
    std::string calls;
    auto token = std::make_shared<int>(0);
    bool fail = true;
    Subscription a = signal.Connect([&] {
        calls += 'a';
        if (fail)
            throw std::runtime_error("boom");
    });
    Subscription b = signal.Connect([&, token] { calls += 'b'; });

    EXPECT_THROW(signal.Emit(), std::runtime_error);
    EXPECT_EQ(calls, "a");

    // No emission is running any more, so a release destroys the callable at once.
    b.Reset();
    // Had the exception left the signal believing it was still emitting, the release would be
    // deferred and the count would stay at 2.
    EXPECT_EQ(token.use_count(), 1);
    fail = false;
    signal.Emit();
    EXPECT_EQ(calls, "aa");
}

TEST(Signal, DisconnectAllClosesTheSignalForGood)
{
    Signal<> signal;
    std::string calls;
    // Closing from inside a callback also cuts the current emission short, so b is not reached
    // even though it was connected when the emission began.
    Subscription a = signal.Connect([&] {
        calls += 'a';
        signal.DisconnectAll();
    });
    Subscription b = signal.Connect([&] { calls += 'b'; });

    signal.Emit();
    EXPECT_EQ(calls, "a");
    EXPECT_TRUE(signal.Connect([&] { calls += 'c'; }).IsEmpty());
    signal.Emit();
    EXPECT_EQ(calls, "a");
    // Releasing a connection that DisconnectAll has already ended must do no harm.
    a.Reset();
}

TEST(Signal, MoveAssignmentEndsTheOldConnectionAfterTheNewOneIsStored)
{
    Signal<> signal;
    std::string calls;
    Subscription held = signal.Connect([&] { calls += 'a'; });
    Subscription other = signal.Connect([&] { calls += 'b'; });

    // Ends the connection of a and takes over that of b, leaving the source empty so that b has a
    // single owner.
    held = std::move(other);
    EXPECT_TRUE(other.IsEmpty());
    signal.Emit();
    EXPECT_EQ(calls, "b");

    auto& alias = held;
    // Self-move through a reference. Ending the old connection without checking for this would
    // disconnect b and leave "b" instead of "bb".
    held = std::move(alias);
    signal.Emit();
    EXPECT_EQ(calls, "bb");
}

TEST(Signal, SubscriptionOutlivingItsSignalReleasesQuietly)
{
    auto token = std::make_shared<int>(0);
    Subscription subscription;
    {
        Signal<> signal;
        subscription = signal.Connect([token] {});
    }
    // The signal's end destroys the callable even though the subscription is still held, so the
    // later Reset has nothing left to remove.
    EXPECT_EQ(token.use_count(), 1);
    subscription.Reset();
}

TEST(Signal, ConcurrentConnectEmitAndDisconnectAreSafe)
{
    Signal<int> signal;
    std::atomic<int> total{0};
    Subscription anchor = signal.Connect([&](int n) { total += n; });
    std::atomic<bool> stop{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // Lives for one pass, so the threads connect, emit and disconnect against each
                // other all the time.
                Subscription transient = signal.Connect([&](int n) { total += n; });
                signal.Emit(1);
            }
        });
    }
    threads.emplace_back([&] {
        // Emits 0, which adds load on the callback list without changing the total.
        while (!stop)
            signal.Emit(0);
    });
    // The workers are joined before stop is set, so the zero emitter keeps running until they have
    // finished.
    for (int t = 0; t < 3; ++t)
        threads[t].join();
    stop = true;
    threads.back().join();

    // Each thread's emission reached at least the anchor and its own callback.
    EXPECT_GE(total.load(), 3 * 300 * 2);
}

TEST(Signal, FirstConnectionRacingWithEmissionsIsSafe)
{
    // Each round needs a new signal, because only the first connection on it is of interest.
    for (int round = 0; round < 100; ++round) {
        Signal<int> signal;
        std::atomic<bool> emitting{false};
        std::atomic<int> calls{0};
        std::thread emitter([&] {
            emitting = true;
            for (int i = 0; i < 50; ++i)
                signal.Emit(1);
        });
        // Waits until the emitter thread is running, which makes an overlap with the first
        // connection likely but does not guarantee it.
        while (!emitting) {
        }
        Subscription subscription = signal.Connect([&](int) { ++calls; });
        emitter.join();
        // Anything from 0 to 50 calls may have arrived by now, so only the one extra call from the
        // next emission is checked.
        const int before = calls.load();
        signal.Emit(1);
        EXPECT_EQ(calls.load(), before + 1);
    }
}
