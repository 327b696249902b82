/*
 * Checks how a routed event travels from its source through the ancestors and which handlers run
 * on the way. ProbeChain gives root, middle and leaf; handlers write the element and phase into a
 * log that is compared with the expected route. A raise fixes its route first, goes down in the
 * tunnel phase, runs the optional callback, and then comes back up in the bubble phase. The
 * arguments carry the handled mark, source and phase along and can be raised again afterwards.
 * Further tests end handlers through subscriptions, dying receivers and dying owners, partly
 * during a raise.
 */
#include "tests/tree/RoutingTestSupport.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/EventHandlerRegistration.h"
#include "tovalin/tree/LogicalObject.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

using Testing::AllPhases;
using Testing::NameOf;
using Testing::PhaseName;
using Testing::ProbeChain;
using Testing::TestEvent;

constexpr RoutingStrategies TunnelBubble = RoutingStrategies::Tunnel | RoutingStrategies::Bubble;

class RoutedEventRaising : public ::testing::Test {
protected:
    // Logs name and phase, and only then marks the event handled if asked, so the handling element
    // still appears in the log. The handler writes to the fixture and must not be used after it.
    LogicalObject::RoutedEventHandler Recorder(bool markHandled = false)
    {
        return [this, markHandled](LogicalObject& element, RoutedEventArgs& args) {
            log.push_back(NameOf(element) + ":" + PhaseName(args.GetPhase()));
            if (markHandled)
                args.SetHandled();
        };
    }

    void RecordOnEveryElement(const RoutedEventBase* event, RoutingStrategies phases)
    {
        for (const auto& element : chain.All())
            element->AddHandler(event, Recorder(), nullptr, phases);
    }

    ProbeChain chain;
    std::vector<std::string> log;
};

TEST_F(RoutedEventRaising, RunsTunnelFromTheFarEndThenBubbleBackPerStrategy)
{
    struct Case {
        RoutingStrategies strategies;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {RoutingStrategies::Direct, {"leaf:Direct"}},
        {RoutingStrategies::Bubble, {"leaf:Bubble", "middle:Bubble", "root:Bubble"}},
        {RoutingStrategies::Tunnel, {"root:Tunnel", "middle:Tunnel", "leaf:Tunnel"}},
        {TunnelBubble,
            {"root:Tunnel", "middle:Tunnel", "leaf:Tunnel", "leaf:Bubble", "middle:Bubble", "root:Bubble"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.strategies));
        ProbeChain fresh;
        // New elements for each round. Handlers left from an earlier round would otherwise add
        // their entries again.
        chain = fresh;
        log.clear();
        RecordOnEveryElement(TestEvent(entry.strategies), AllPhases);
        RoutedEventArgs args;
        chain.leaf->RaiseEvent(TestEvent(entry.strategies), args);
        EXPECT_EQ(log, entry.expected);
        // The current element and the phase mean something only during a raise and are cleared at
        // its end. The source stays for the caller to read.
        EXPECT_EQ(args.GetCurrentElement(), nullptr);
        EXPECT_EQ(args.GetPhase(), RoutingPhase::None);
        EXPECT_EQ(args.GetSource(), chain.leaf.get());
    }
}

std::vector<std::string>& ClassOrderLog()
{
    // Lives as long as the process, because the class handlers that write to it do too. A log in
    // the fixture would be gone after the first run.
    static std::vector<std::string> log;
    return log;
}

TEST_F(RoutedEventRaising, RunsClassHandlersByOrderBeforeTheElementsOwnHandlers)
{
    static auto* const event = RoutedEvent<LogicalObject>::Register("RoutingTests.ClassOrder", TunnelBubble);
    // Class handlers are process-wide: registered once, writing to a static log.
    static const bool registered = [] {
        // The higher order runs first, and equal orders keep their order of registration: second
        // and fourth with 5, then first and third with 0.
        const std::pair<const char*, int> handlers[] = {{"first", 0}, {"second", 5}, {"third", 0}, {"fourth", 5}};
        for (const auto& [name, order] : handlers) {
            // The handlers apply to the element type, so the filter on the name is what keeps
            // middle and root out of the expected log.
            event->RegisterClassHandler(typeid(Testing::RouteProbe),
                [](const LogicalObject* element) { return NameOf(*element) == "leaf"; },
                [name = std::string(name)](LogicalObject& element, RoutedEventArgs&) {
                    ClassOrderLog().push_back(name + "@" + NameOf(element));
                },
                RoutingStrategies::Bubble, false, order);
        }
        return true;
    }();
    ASSERT_TRUE(registered);
    ClassOrderLog().clear();
    auto own = [](LogicalObject& element, RoutedEventArgs&) { ClassOrderLog().push_back("own@" + NameOf(element)); };
    // Added without naming phases. Although the event also tunnels, each of these handlers is
    // expected once, in the bubble phase.
    chain.leaf->AddHandler(event, own);
    chain.middle->AddHandler(event, own);

    RoutedEventArgs args;
    chain.leaf->RaiseEvent(event, args);

    EXPECT_EQ(ClassOrderLog(), (std::vector<std::string>{"second@leaf", "fourth@leaf", "first@leaf", "third@leaf",
                                   "own@leaf", "own@middle"}));
}

TEST_F(RoutedEventRaising, HandledSkipsOrdinaryHandlersOnLaterElementsButNotHandledTooOnes)
{
    const auto* event = TestEvent(TunnelBubble);
    // Added before the recorders, so on middle it runs ahead of them and the recorder there is
    // already skipped.
    chain.middle->AddHandler(event, Recorder(true), nullptr, RoutingStrategies::Tunnel);
    RecordOnEveryElement(event, AllPhases);
    auto handledToo = [this](LogicalObject&, RoutedEventArgs& args) {
        log.push_back(std::string("too:") + PhaseName(args.GetPhase()));
    };
    // The last argument asks for events that are already handled. Once middle has handled the
    // tunnel, this handler is the only one still to run, on root in the bubble phase.
    chain.root->AddHandler(event, handledToo, nullptr, AllPhases, true);
    bool afterTunnelRan = false;

    RoutedEventArgs args;
    // The callback sits between the two phases and is skipped because the event was handled before
    // the tunnel ended.
    chain.leaf->RaiseEvent(event, args, [&] { afterTunnelRan = true; });

    // The middle's second handler is skipped on the same element too.
    EXPECT_EQ(log, (std::vector<std::string>{"root:Tunnel", "too:Tunnel", "middle:Tunnel", "too:Bubble"}));
    EXPECT_TRUE(args.IsHandled());
    EXPECT_FALSE(afterTunnelRan);
}

TEST_F(RoutedEventRaising, AfterTunnelCallbackRunsOnceForUnhandledRoutedEventsOnly)
{
    struct Case {
        RoutingStrategies strategies;
        bool handleInTunnel;
        bool expectedRun;
    };
    // The callback also runs for an event without a tunnel phase, ahead of its bubble. A direct
    // event has no route, so it never gets there.
    const Case cases[] = {
        {RoutingStrategies::Bubble, false, true},
        {TunnelBubble, false, true},
        {TunnelBubble, true, false},
        {RoutingStrategies::Direct, false, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.strategies));
        ProbeChain fresh;
        const auto* event = TestEvent(entry.strategies);
        if (entry.handleInTunnel) {
            fresh.root->AddHandler(event, [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); }, nullptr,
                RoutingStrategies::Tunnel);
        }
        std::vector<std::string> order;
        // Also listens to handled events, so a row that handles the event in the tunnel still lets
        // this handler record its phases.
        fresh.leaf->AddHandler(event, [&](LogicalObject&, RoutedEventArgs& args) {
            order.push_back(PhaseName(args.GetPhase()));
        }, nullptr, AllPhases, true);
        int runs = 0;
        RoutedEventArgs args;
        fresh.leaf->RaiseEvent(event, args, [&] {
            ++runs;
            order.push_back("after");
        });
        EXPECT_EQ(runs, entry.expectedRun ? 1 : 0);
        if (entry.strategies == TunnelBubble && entry.expectedRun) {
            EXPECT_EQ(order, (std::vector<std::string>{"Tunnel", "after", "Bubble"}));
        }
    }
}

TEST_F(RoutedEventRaising, RefusesToRaiseTheSameArgsRecursivelyButAllowsANestedRaise)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    RoutedEventArgs outer;
    std::string recursion;
    bool nestedRan = false;
    chain.leaf->AddHandler(event, [&](LogicalObject& element, RoutedEventArgs& args) {
        if (&args != &outer)
            return;
        // outer is being raised at this moment, so a second raise of it is refused. The exception
        // is caught here, which lets the outer raise go on.
        recursion = ExceptionMessageOf<std::logic_error>([&] { element.RaiseEvent(event, outer); });
        // Nesting itself is allowed as long as the inner raise has its own arguments.
        RoutedEventArgs inner;
        chain.middle->AddHandler(TestEvent(RoutingStrategies::Direct),
            [&](LogicalObject&, RoutedEventArgs&) { nestedRan = true; });
        chain.middle->RaiseEvent(TestEvent(RoutingStrategies::Direct), inner);
        args.SetHandled();
    });

    chain.leaf->RaiseEvent(event, outer);

    EXPECT_EQ(recursion, "The same RoutedEventArgs instance cannot be raised recursively.");
    EXPECT_TRUE(nestedRan);
    EXPECT_TRUE(outer.IsHandled());
    EXPECT_EQ(outer.GetSource(), chain.leaf.get());
    EXPECT_FALSE(outer.IsRaising());
    // Once finished, the same arguments can be raised again from another element, and the source
    // follows the new raise.
    chain.middle->RaiseEvent(event, outer);
    EXPECT_EQ(outer.GetSource(), chain.middle.get());
}

TEST_F(RoutedEventRaising, AHandlerThatEndsItsOwnSubscriptionFinishesAndNeverRunsAgain)
{
    const auto* event = TestEvent(TunnelBubble);
    auto token = std::make_shared<int>(0);
    // After the move below the handler owns the only strong reference, so this shows exactly when
    // the callable is destroyed.
    const std::weak_ptr<int> watch = token;
    int runs = 0;
    bool aliveAfterEnd = false;
    Subscription subscription;
    // Assigned in a second step because the handler refers to the variable it is stored in.
    subscription = chain.middle->SubscribeHandler(event,
        [&, token = std::move(token)](LogicalObject&, RoutedEventArgs&) {
            ++runs;
            subscription.Reset();
            // The callable may go only after it returns.
            aliveAfterEnd = !watch.expired() && *token == 0;
        },
        nullptr, TunnelBubble);
    ASSERT_FALSE(subscription.IsEmpty());

    RoutedEventArgs args;
    chain.leaf->RaiseEvent(event, args);

    // The handler listens in both phases on middle. It ends itself in the tunnel, so its bubble
    // turn in the same raise has to be skipped.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(aliveAfterEnd);
    EXPECT_TRUE(watch.expired());
    RoutedEventArgs again;
    chain.leaf->RaiseEvent(event, again);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(chain.middle->HasEventHandlers(event));
}

TEST_F(RoutedEventRaising, TheRouteIsFixedBeforeHandlersRun)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    int lateRuns = 0;
    // Added before the recorders, so it changes the tree and the handlers before the first log
    // entry is made.
    chain.leaf->AddHandler(event, [&](LogicalObject&, RoutedEventArgs&) {
        chain.root->AddHandler(event, [&](LogicalObject&, RoutedEventArgs&) { ++lateRuns; });
        chain.root->RemoveVisualChild(chain.middle);
    });
    RecordOnEveryElement(event, RoutingStrategies::Bubble);

    RoutedEventArgs args;
    chain.leaf->RaiseEvent(event, args);

    // The middle left the tree, yet this raise still reaches it and the root.
    EXPECT_EQ(log, (std::vector<std::string>{"leaf:Bubble", "middle:Bubble", "root:Bubble"}));
    // The handler was added to root before the raise got there, but it is not part of what was
    // fixed at the start.
    EXPECT_EQ(lateRuns, 0);
    log.clear();
    RoutedEventArgs next;
    // Now root is no longer above middle, and the route ends there. The first handler runs again
    // too, so removing a child that has already left must not throw.
    chain.leaf->RaiseEvent(event, next);
    EXPECT_EQ(log, (std::vector<std::string>{"leaf:Bubble", "middle:Bubble"}));
}

TEST_F(RoutedEventRaising, AHandlerExceptionEndsTheRaiseAndLeavesTheArgsReusable)
{
    const auto* event = TestEvent(TunnelBubble);
    chain.middle->AddHandler(event, [](LogicalObject&, RoutedEventArgs& args) {
        args.SetHandled();
        throw std::runtime_error("handler failed");
    }, nullptr, RoutingStrategies::Tunnel);
    RecordOnEveryElement(event, AllPhases);

    RoutedEventArgs args;
    EXPECT_THROW(chain.leaf->RaiseEvent(event, args), std::runtime_error);

    // The throw comes before the recorder on middle, and leaf is not reached, so root is the only
    // element logged.
    EXPECT_EQ(log, (std::vector<std::string>{"root:Tunnel"}));
    EXPECT_TRUE(args.IsHandled());
    EXPECT_FALSE(args.IsRaising());
    EXPECT_EQ(args.GetCurrentElement(), nullptr);
    EXPECT_EQ(args.GetPhase(), RoutingPhase::None);
    // The ordinary handler throws again, so it was not skipped: a new raise starts unhandled even
    // though the arguments were left marked as handled.
    EXPECT_THROW(chain.leaf->RaiseEvent(event, args), std::runtime_error);
}

TEST_F(RoutedEventRaising, AReceiverBoundHandlerStopsWithItsReceiver)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    auto receiver = std::make_shared<Testing::RouteProbe>("receiver");
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    int runs = 0;
    // The receiver is passed as a plain pointer and only limits the life of the handler; the
    // registration does not keep it alive.
    chain.leaf->AddHandler(event, [&runs, token = std::move(token)](LogicalObject&, RoutedEventArgs&) { ++runs; },
        receiver.get());

    RoutedEventArgs first;
    chain.leaf->RaiseEvent(event, first);
    ASSERT_EQ(runs, 1);
    ASSERT_TRUE(chain.leaf->HasEventHandlers(event));

    receiver.reset();
    // The callable goes together with the receiver. No further raise or query is needed to release
    // it.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(chain.leaf->HasEventHandlers(event));
    EXPECT_EQ(chain.leaf->GetEventState()->registrations.size(), 0u);
    RoutedEventArgs second;
    chain.leaf->RaiseEvent(event, second);
    EXPECT_EQ(runs, 1);
}

TEST_F(RoutedEventRaising, TheOwnerDestructionReleasesHandlersAndOutlivedSubscriptionsEndQuietly)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    auto owner = std::make_shared<Testing::RouteProbe>("owner");
    Subscription subscription =
        owner->SubscribeHandler(event, [token = std::move(token)](LogicalObject&, RoutedEventArgs&) {});

    owner.reset();
    EXPECT_TRUE(watch.expired());
    // The subscription has outlived the element it was made on, so ending it must not touch that
    // element.
    subscription.Reset();
}

TEST_F(RoutedEventRaising, RefusesDisjointPhasesAndIncompatibleSources)
{
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
        // The event only bubbles and the handler only wants the tunnel, so the two have no phase
        // in common and it could never run.
        chain.leaf->AddHandler(TestEvent(RoutingStrategies::Bubble), [](LogicalObject&, RoutedEventArgs&) {}, nullptr,
            RoutingStrategies::Tunnel);
    }),
        "The handler phases are not supported by this routed event.");
    EXPECT_FALSE(chain.leaf->HasEventHandlers(TestEvent(RoutingStrategies::Bubble)));

    // A plain LogicalObject is not a Visual, which owns this event. Raising and asking for
    // handlers are refused alike.
    LogicalObject plain;
    RoutedEventArgs args;
    const std::string expected =
        "The routed-event source is not compatible with the event owner type: Visual.PointerPressed";
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { plain.RaiseEvent(Visual::PointerPressedEvent(), args); }),
        expected);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { plain.HasEventHandlers(Visual::PointerPressedEvent()); }),
        expected);
    // The refusal came before the raise began, so the arguments are still free for use.
    EXPECT_FALSE(args.IsRaising());
}

TEST_F(RoutedEventRaising, AnEmptyHandlerRegistersNothing)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    // There is no registration to point to, so the returned handle has expired from the start.
    // SubscribeHandler reports the same case with an empty subscription.
    EXPECT_TRUE(chain.leaf->AddHandler(event, nullptr).expired());
    EXPECT_TRUE(chain.leaf->SubscribeHandler(event, nullptr).IsEmpty());
    EXPECT_FALSE(chain.leaf->HasEventHandlers(event));
}

// Pruning may release a handler whose destruction asks about another route;
// the question in progress keeps the route it started with.
TEST_F(RoutedEventRaising, HasEventHandlersKeepsItsRouteWhenAReleasedHandlerAsksAboutAnother)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    ProbeChain other;
    // No value means the question was never asked, which differs from an answer of false.
    std::optional<bool> nestedAnswer;
    // Its destructor runs the question, so the question is asked at the very moment the handler
    // holding it is released.
    struct AskOnRelease {
        std::function<void()> ask;
        ~AskOnRelease()
        {
            if (ask)
                ask();
        }
    };
    auto asker = std::make_shared<AskOnRelease>();
    asker->ask = [&] { nestedAnswer = other.leaf->HasEventHandlers(event); };
    Subscription subscription =
        chain.middle->SubscribeHandler(event, [asker = std::move(asker)](LogicalObject&, RoutedEventArgs&) {});
    chain.root->AddHandler(event, [](LogicalObject&, RoutedEventArgs&) {});
    // Ended away from the owner's thread, the handler waits for the next prune.
    std::thread([&] { subscription.Reset(); }).join();
    // Still unasked: the subscription has ended, but the handler has not been destroyed yet.
    ASSERT_FALSE(nestedAnswer.has_value());

    // The walk prunes the ended handler on middle, which asks about the other chain in the midst
    // of it. It must then go on to root, where the only live handler is; a route overwritten by
    // the inner question would miss it.
    EXPECT_TRUE(chain.leaf->HasEventHandlers(event));
    EXPECT_EQ(nestedAnswer, false);
}

TEST_F(RoutedEventRaising, HasEventHandlersLooksAlongTheRouteOrAtTheSourceForDirectEvents)
{
    const auto* bubble = TestEvent(RoutingStrategies::Bubble);
    const auto* direct = TestEvent(RoutingStrategies::Direct);
    chain.root->AddHandler(bubble, [](LogicalObject&, RoutedEventArgs&) {});
    chain.root->AddHandler(direct, [](LogicalObject&, RoutedEventArgs&) {});

    EXPECT_TRUE(chain.leaf->HasEventHandlers(bubble));
    // A direct event runs on its source alone, so the handler on root does not count for leaf.
    EXPECT_FALSE(chain.leaf->HasEventHandlers(direct));
    EXPECT_TRUE(chain.root->HasEventHandlers(direct));
    EXPECT_FALSE(chain.leaf->HasEventHandlers(TestEvent(RoutingStrategies::Tunnel)));
}

// Elements on the stack share their address from one iteration to the next;
// each must still get its own route.
TEST_F(RoutedEventRaising, ANewElementAtADeadElementsAddressGetsItsOwnRoute)
{
    const auto* event = TestEvent(RoutingStrategies::Bubble);
    for (int iteration = 0; iteration < 3; ++iteration) {
        SCOPED_TRACE(iteration);
        LogicalObject element;
        int runs = 0;
        element.AddHandler(event, [&](LogicalObject&, RoutedEventArgs&) { ++runs; });
        RoutedEventArgs args;
        element.RaiseEvent(event, args);
        // A route remembered by address alone could belong to an element of an earlier iteration,
        // and this handler might then be missed.
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
} // namespace Tovalin
