/*
 * Checks that event subscriptions may be ended from a thread other than the one that owns the
 * elements. Reset on the other thread only marks the handler as ended; the owner thread drops it
 * from the element's list and releases the callable when it next raises the event. The tests watch
 * that release through weak pointers to a token held by the handler, and read the registration
 * lists for leftovers.
 */
#include "tests/tree/RoutingTestSupport.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/EventHandlerRegistration.h"
#include "tovalin/tree/LogicalObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ProbeChain;
using Testing::TestEvent;

// Handlers hold a token; its expiry shows that the callable was released.
struct CountingHandler {
    // Must be declared before the weak pointer, which is initialised from it. A test passes a copy
    // to its handler and then resets this one, so that the handler is the last owner and expiry
    // means its callable is gone.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
};

TEST(EventHandlerDisconnection, EndedOnAnotherThreadItNeitherRunsNorCountsAndIsReleasedOnTheOwnerThread)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    ProbeChain chain;
    CountingHandler counted;
    int runs = 0;
    Subscription subscription = chain.middle->SubscribeHandler(event,
        [&runs, token = counted.token](LogicalObject&, RoutedEventArgs&) { ++runs; });
    counted.token.reset();
    ASSERT_TRUE(chain.leaf->HasEventHandlers(event));

    // Joining at once makes the order certain: the reset has finished before the owner thread
    // checks anything.
    std::thread([&] { subscription.Reset(); }).join();

    // Still listed until the owner thread prunes, but never run again.
    EXPECT_FALSE(counted.watch.expired());
    RoutedEventArgs args;
    chain.leaf->RaiseEvent(event, args);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(counted.watch.expired());
    EXPECT_FALSE(chain.leaf->HasEventHandlers(event));
    // The handler must be gone from the list itself, not merely skipped during the raise.
    EXPECT_EQ(chain.middle->GetEventState()->registrations.size(), 0u);
}

TEST(EventHandlerDisconnection, ConcurrentEndsWhileTheOwnerRaisesReleaseEveryHandlerOnce)
{
    const auto* event = TestEvent(RoutingStrategies::Tunnel | RoutingStrategies::Bubble);
    ProbeChain chain;
    constexpr int handlerCount = 64;
    std::vector<Subscription> subscriptions;
    std::vector<std::weak_ptr<int>> watches;
    for (int index = 0; index < handlerCount; ++index) {
        auto token = std::make_shared<int>(index);
        // The weak pointer is taken before the token moves into the handler, which is then its
        // sole owner.
        watches.push_back(token);
        // Even indices go to middle and odd ones to root, so 32 handlers on each of two route
        // elements are ended during raises.
        auto& target = index % 2 == 0 ? chain.middle : chain.root;
        subscriptions.push_back(target->SubscribeHandler(event,
            [&, index, token = std::move(token)](LogicalObject&, RoutedEventArgs&) {
                // The callable is never released under a running invocation.
                EXPECT_EQ(*token, index);
            },
            nullptr, RoutingStrategies::Tunnel | RoutingStrategies::Bubble));
    }

    std::atomic<bool> done{false};
    std::thread disconnector([&] {
        for (int index = 0; index < handlerCount; ++index) {
            // During the race only this thread touches the subscriptions, and the vector no longer
            // grows; what is shared is the state behind them.
            subscriptions[static_cast<std::size_t>(index)].Reset();
            std::this_thread::yield();
        }
        done.store(true);
    });
    while (!done.load()) {
        RoutedEventArgs args;
        chain.leaf->RaiseEvent(event, args);
        // The query runs against the same lists as the raise, so it takes part in the race as
        // well.
        chain.leaf->HasEventHandlers(event);
    }
    disconnector.join();

    int runs = 0;
    chain.leaf->AddHandler(event, [&](LogicalObject&, RoutedEventArgs&) { ++runs; });
    RoutedEventArgs last;
    // Handlers ended after the last pass of the loop may still be listed; this raise, with the
    // other thread joined, prunes them before the checks.
    chain.leaf->RaiseEvent(event, last);
    EXPECT_EQ(runs, 1);
    for (const auto& watch : watches)
        EXPECT_TRUE(watch.expired());
    EXPECT_EQ(chain.middle->GetEventState()->registrations.size(), 0u);
    EXPECT_EQ(chain.root->GetEventState()->registrations.size(), 0u);
}

TEST(EventHandlerDisconnection, ASubscriptionEndedElsewhereAfterItsOwnerDiedDoesNothing)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    CountingHandler counted;
    auto owner = std::make_shared<Testing::RouteProbe>("owner");
    Subscription subscription =
        owner->SubscribeHandler(event, [token = counted.token](LogicalObject&, RoutedEventArgs&) {});
    counted.token.reset();

    // Destroying the owner releases the callable although the subscription still exists, which
    // leaves the later reset nothing to remove.
    owner.reset();
    ASSERT_TRUE(counted.watch.expired());
    std::thread([&] { subscription.Reset(); }).join();
    EXPECT_TRUE(subscription.IsEmpty());
}

} // namespace
} // namespace Tovalin
