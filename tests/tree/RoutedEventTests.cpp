/*
 * Tests routed event descriptors, their registry, class handlers and the arguments object passed
 * along a route. Registering a class handler returns a token and adds a registration to the
 * event's list; a route takes a lease from each registration, and the lease decides whether the
 * handler applies and runs it. Unregistering through the token disables leases already taken, and
 * the waiting form also blocks until they are released. The registry is shared by the whole
 * process and refuses a repeated name for the same owner, so every test that registers an event
 * uses names of its own.
 */
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/RoutedEvent.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Owner type of the probe events. It needs no members, because the tests depend only on its type
// and identity.
class ProbeElement : public LogicalObject {
};

// A sibling of ProbeElement that must fail ProbeEvent::IsOwner. It also acts as a second owner
// when the same event name is registered twice.
class OtherElement : public LogicalObject {
};

using ProbeEvent = RoutedEvent<ProbeElement, RoutedEventArgs>;

// What a raise does with class handlers: lease the current list, then run
// every handler whose target check accepts the element.
void RunClassHandlers(const RoutedEventBase& event, LogicalObject& element, RoutedEventArgs& args)
{
    // All leases are taken before the first handler runs, so a callback that registers another
    // handler cannot add it to this run. A handler unregistered meanwhile stays in the vector but
    // is turned away by AppliesTo.
    std::vector<EventRouteLease> leases;
    // The list is null until a first handler has been registered, and empty but not null once the
    // last one is removed, so both states have to be handled.
    if (auto handlers = event.GetClassHandlers()) {
        for (const auto& registration : *handlers) {
            // A registration that has been unregistered gives an empty lease, which converts to
            // false and is left out.
            if (EventRouteLease lease = registration->AcquireLease())
                leases.push_back(std::move(lease));
        }
    }
    // This loop looks neither at the phase nor at IsHandled, so a handler that sets handled does
    // not stop the ones after it here.
    for (const EventRouteLease& lease : leases) {
        if (lease.AppliesTo(&element))
            lease.Invoke(element, args);
    }
}

// Uses the untyped overload with IsOwner as the target check. The phases only have to overlap the
// event's strategies: Direct and Bubble together are accepted by a Bubble event, while a Tunnel
// event would refuse them.
ClassHandlerToken AddProbeHandler(RoutedEventBase& event, std::function<void(LogicalObject&, RoutedEventArgs&)> callback,
    std::int32_t order = 0)
{
    return event.RegisterClassHandler(typeid(ProbeElement), &ProbeEvent::IsOwner, std::move(callback),
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false, order);
}

TEST(RoutedEvent, AcceptsOnlyValidStrategiesAndComplete)
{
    struct Case {
        std::uint8_t strategies;
        bool valid;
    };
    // The values 1, 2 and 4 are accepted alone, and 6 is accepted as 2 and 4 combined. Bit 1 must
    // stand alone, so 3, 5 and 7 are refused, as is 0 for having no strategy.
    const Case cases[] = { { 1, true }, { 2, true }, { 4, true }, { 6, true }, { 0, false }, { 3, false },
        { 5, false }, { 7, false } };
    const std::string message = "RoutedEvent requires a name, owner metadata, args metadata, and an owner check.";
    for (const Case& row : cases) {
        // Only constructs a descriptor and drops it. Nothing enters the registry, so one name can
        // serve every row.
        auto construct = [&] {
            ProbeEvent("Probe.Strategies", static_cast<RoutingStrategies>(row.strategies), &typeid(ProbeElement),
                &typeid(RoutedEventArgs), &ProbeEvent::IsOwner);
        };
        if (row.valid)
            EXPECT_NO_THROW(construct()) << int(row.strategies);
        else
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(construct), message) << int(row.strategies);
    }
    const RoutingStrategies bubble = RoutingStrategies::Bubble;
    // Each of these four calls breaks a single argument and keeps the others valid, so the shared
    // message can only come from the argument under test.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { ProbeEvent("", bubble, &typeid(ProbeElement), &typeid(RoutedEventArgs), &ProbeEvent::IsOwner); }), message);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { ProbeEvent("Probe.X", bubble, nullptr, &typeid(RoutedEventArgs), &ProbeEvent::IsOwner); }), message);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { ProbeEvent("Probe.X", bubble, &typeid(ProbeElement), nullptr, &ProbeEvent::IsOwner); }), message);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { ProbeEvent("Probe.X", bubble, &typeid(ProbeElement), &typeid(RoutedEventArgs), nullptr); }), message);
}

TEST(RoutedEventRegistry, AssignsIdsInOrderAndRefusesDuplicatesPerOwner)
{
    // The first two registrations must stay next to each other. Ids come from one sequence shared
    // by all owner types, so an event registered between them would break the expected difference
    // of one.
    ProbeEvent* first = ProbeEvent::Register("ProbeElement.Registered", RoutingStrategies::Bubble);
    auto* other = RoutedEvent<OtherElement>::Register("ProbeElement.Registered", RoutingStrategies::Bubble);
    EXPECT_EQ(other->GetId(), first->GetId() + 1);

    // Built by hand with another strategy than the registered event, which shows that owner and
    // name alone make a duplicate.
    auto duplicate = std::make_shared<ProbeEvent>("ProbeElement.Registered", RoutingStrategies::Tunnel,
        &typeid(ProbeElement), &typeid(RoutedEventArgs), &ProbeEvent::IsOwner);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { RoutedEventRegistry::Instance().Register(duplicate); }),
        "A RoutedEvent with the same owner and name is already registered: ProbeElement.Registered");
    // An id of 0 marks a descriptor that is not registered, and a refused registration must leave
    // it so.
    EXPECT_EQ(duplicate->GetId(), 0u);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { RoutedEventRegistry::Instance().Register(nullptr); }),
        "RoutedEvent registry cannot register a null descriptor.");

    // Refused attempts use up no id: if the first event got n and the other n + 1, this one gets n
    // + 2 despite the two failures between them.
    auto* next = ProbeEvent::Register("ProbeElement.AfterDuplicate", RoutingStrategies::Direct);
    EXPECT_EQ(next->GetId(), other->GetId() + 1);
}

TEST(RoutedEventClassHandlers, RunByDescendingOrderThenRegistrationOrder)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.Ordered", RoutingStrategies::Bubble);
    std::vector<int> calls;
    // Handlers 1 to 4 get these orders in turn. The higher order runs first and ties keep
    // registration order, so 2 and 4 (order 5) come before 1 and 3 (order 0).
    const std::int32_t orders[] = { 0, 5, 0, 5 };
    // The returned tokens are discarded, yet the handlers are expected to run below: dropping a
    // token does not unregister its handler.
    for (int index = 0; index < 4; ++index)
        AddProbeHandler(*event, [&calls, index](LogicalObject&, RoutedEventArgs&) { calls.push_back(index + 1); }, orders[index]);

    auto probe = std::make_shared<ProbeElement>();
    auto other = std::make_shared<OtherElement>();
    RoutedEventArgs args;
    // The leases are taken for this element too, but the target check rejects it, so no callback
    // runs.
    RunClassHandlers(*event, *other, args);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(event->HasClassHandlerFor(other.get()));
    RunClassHandlers(*event, *probe, args);
    EXPECT_EQ(calls, (std::vector<int> { 2, 4, 1, 3 }));
    EXPECT_TRUE(event->HasClassHandlerFor(probe.get()));
}

TEST(RoutedEventClassHandlers, TypedRegistrationPassesTheTargetAndArgs)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.Typed", RoutingStrategies::Tunnel);
    ProbeElement* seen = nullptr;
    // The typed overload takes a callback on ProbeElement itself and supplies the target check.
    // Comparing addresses afterwards proves that the callback got the raised element and not a
    // copy.
    event->RegisterClassHandler<ProbeElement>([&seen](ProbeElement& element, RoutedEventArgs& args) {
        seen = &element;
        args.SetHandled();
    }, RoutingStrategies::Tunnel);
    auto probe = std::make_shared<ProbeElement>();
    RoutedEventArgs args;
    RunClassHandlers(*event, *probe, args);
    EXPECT_EQ(seen, probe.get());
    EXPECT_TRUE(args.IsHandled());
}

TEST(RoutedEventClassHandlers, RefusesIncompleteOrDisjointRegistrations)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.Refusals", RoutingStrategies::Bubble);
    auto callback = [](LogicalObject&, RoutedEventArgs&) {};
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { event->RegisterClassHandler(typeid(ProbeElement), nullptr, callback, RoutingStrategies::Bubble, false, 0); }),
        "RoutedEvent class handler requires a target check and callback.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { event->RegisterClassHandler(typeid(ProbeElement), &ProbeEvent::IsOwner, {}, RoutingStrategies::Bubble, false, 0); }),
        "RoutedEvent class handler requires a target check and callback.");
    // Tunnel and Bubble share no bit, so this handler could never run for the event and is
    // refused.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { event->RegisterClassHandler(typeid(ProbeElement), &ProbeEvent::IsOwner, callback, RoutingStrategies::Tunnel, false, 0); }),
        "RoutedEvent class handler phases do not intersect the event routing strategies.");
    // Refusal comes before the list is created, so it is still null and not merely empty.
    EXPECT_EQ(event->GetClassHandlers(), nullptr);
}

TEST(RoutedEventClassHandlers, UnregisterReportsOnceAndLaterRoutesSkipTheHandler)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.Unregister", RoutingStrategies::Bubble);
    int calls = 0;
    ClassHandlerToken token = AddProbeHandler(*event, [&calls](LogicalObject&, RoutedEventArgs&) { ++calls; });
    // A shared copy keeps the registration reachable after it has left the list, so that it can be
    // asked for a lease again below.
    auto registration = event->GetClassHandlers()->front();
    EventRouteLease earlier = registration->AcquireLease();

    EXPECT_TRUE(token.Unregister());
    EXPECT_FALSE(token.Unregister());
    EXPECT_TRUE(event->GetClassHandlers()->empty());
    EXPECT_TRUE(registration->AcquireLease().IsEmpty());
    // A route that leased it before still skips it now.
    auto probe = std::make_shared<ProbeElement>();
    RoutedEventArgs args;
    EXPECT_FALSE(earlier.AppliesTo(probe.get()));
    // Invoke is called although AppliesTo said no, to show that the lease itself withholds the
    // callback once the handler is unregistered.
    earlier.Invoke(*probe, args);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(event->HasClassHandlerFor(probe.get()));
}

TEST(RoutedEventClassHandlers, UnregisterAndWaitRemovesTheHandlerAndDestroysItsCallbackOnce)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.UnregisterAndWait", RoutingStrategies::Bubble);
    auto captured = std::make_shared<int>(0);
    // The pointer is moved into the lambda, which leaves the callback as its sole owner. The weak
    // pointer therefore expires exactly when the last copy of the callback is destroyed.
    std::weak_ptr<int> callbackAlive = captured;
    ClassHandlerToken token = AddProbeHandler(*event, [captured = std::move(captured)](LogicalObject&, RoutedEventArgs&) {});
    // Held weakly so that the test does not itself keep the registration alive.
    std::weak_ptr<RoutedEventBase::ClassHandlerRegistration> registration = event->GetClassHandlers()->front();

    token.UnregisterAndWait();
    EXPECT_TRUE(callbackAlive.expired());
    EXPECT_TRUE(event->GetClassHandlers()->empty());
    EXPECT_FALSE(token.Unregister());
    token.UnregisterAndWait(); // released already: returns at once
    // The token is cleared before the check, so a reference it may hold to the registration does
    // not count.
    token = {};
    EXPECT_TRUE(registration.expired());
}

TEST(RoutedEventClassHandlers, UnregisterAndWaitRefusesToWaitForItself)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.SelfWait", RoutingStrategies::Bubble);
    // Declared before the handler so that the callback can capture it by reference. It is assigned
    // before the event is raised, so the callback finds its own token.
    ClassHandlerToken token;
    std::string insideMessage;
    token = AddProbeHandler(*event, [&](LogicalObject&, RoutedEventArgs&) {
        insideMessage = ExceptionMessageOf<std::logic_error>([&] { token.UnregisterAndWait(); });
    });
    auto probe = std::make_shared<ProbeElement>();
    RoutedEventArgs args;
    RunClassHandlers(*event, *probe, args);
    EXPECT_EQ(insideMessage, "A class handler cannot synchronously unregister itself while it is executing.");
    // Only the wait is refused. The handler has been removed all the same.
    EXPECT_TRUE(event->GetClassHandlers()->empty());

    // Here no handler is running, but this thread holds a lease that only it would release, so
    // waiting could never end. The message differs from the one for a running handler.
    ClassHandlerToken leased = AddProbeHandler(*event, [](LogicalObject&, RoutedEventArgs&) {});
    EventRouteLease lease = event->GetClassHandlers()->front()->AcquireLease();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { leased.UnregisterAndWait(); }),
        "A class handler cannot synchronously unregister while the current thread owns an event-route lease.");
    EXPECT_FALSE(lease.AppliesTo(probe.get()));
}

TEST(RoutedEventClassHandlers, UnregisterAndWaitOnAnotherThreadWaitsForTheRunningRoute)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.CrossThreadWait", RoutingStrategies::Bubble);
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> callbackAlive = captured;
    ClassHandlerToken token = AddProbeHandler(*event, [captured = std::move(captured)](LogicalObject&, RoutedEventArgs&) {});
    // The lease belongs to this thread while the wait happens on another, so waiting is allowed
    // and must block.
    EventRouteLease lease = event->GetClassHandlers()->front()->AcquireLease();

    std::atomic<bool> returned = false;
    std::thread waiter([&] {
        token.UnregisterAndWait();
        returned = true;
    });
    // The waiter must not finish while the route still holds its lease.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The sleep cannot cause a false failure: if the waiter has not even started by now, the flag
    // is still false.
    EXPECT_FALSE(returned.load());
    EXPECT_FALSE(callbackAlive.expired());
    // The release must come before the join, or both threads would wait for each other.
    lease.Release();
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(callbackAlive.expired());
    EXPECT_TRUE(event->GetClassHandlers()->empty());
}

TEST(RoutedEventClassHandlers, ConcurrentUnregisterAndWaitDestroysTheCallbackOnce)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.ConcurrentWait", RoutingStrategies::Bubble);
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> callbackAlive = captured;
    ClassHandlerToken token = AddProbeHandler(*event, [captured = std::move(captured)](LogicalObject&, RoutedEventArgs&) {});
    std::vector<std::thread> threads;
    // Four threads share one token and no lease is held, so each call has to return, whichever
    // thread does the removal.
    for (int index = 0; index < 4; ++index)
        threads.emplace_back([&token] { token.UnregisterAndWait(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(callbackAlive.expired());
    EXPECT_TRUE(event->GetClassHandlers()->empty());
}

TEST(RoutedEventArgs, RefusesRecursiveRaiseAndKeepsSourceAndHandledAfterwards)
{
    ProbeEvent* event = ProbeEvent::Register("ProbeElement.Args", RoutingStrategies::Bubble);
    auto source = std::make_shared<ProbeElement>();
    RoutedEventArgs args;
    // Drives the arguments through a raise by hand: BeginRaise, EnterElement, LeaveElement,
    // EndRaise.
    args.BeginRaise(event, source.get(), source->GetWeakLifetime());
    args.EnterElement(source.get(), RoutingPhase::Bubble);
    args.SetHandled();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { args.BeginRaise(event, source.get(), {}); }),
        "The same RoutedEventArgs instance cannot be raised recursively.");
    // The refused second raise must not disturb the one in progress.
    EXPECT_EQ(args.GetCurrentElement(), source.get());
    args.LeaveElement();
    args.EndRaise();

    // Source and handled stay readable after the raise, while the event and phase are reset.
    EXPECT_EQ(args.GetSource(), source.get());
    EXPECT_TRUE(args.IsHandled());
    EXPECT_EQ(args.GetRoutedEvent(), nullptr);
    EXPECT_EQ(args.GetPhase(), RoutingPhase::None);
    args.BeginRaise(event, source.get(), source->GetWeakLifetime());
    // Starting a new raise clears the handled flag left by the previous one.
    EXPECT_FALSE(args.IsHandled());
    args.EndRaise();
}

} // namespace
} // namespace Tovalin
