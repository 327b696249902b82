/*
 * Stores routed-event handlers in an element's event state and raises events along a route that
 * starts at the source. RaiseEvent first copies the elements, their event states and the matching
 * handlers into an EventRoute, and only then runs handlers: from the far end for tunnelling, from
 * the source for bubbling. The route storage belongs to the thread and is reused, while a raise
 * nested inside a handler gets its own. A handler bound to another element is listed with its
 * owner and linked into its receiver, so ShutDownEventState can end it from either side.
 */
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/tree/EventHandlerRegistration.h"
#include "tovalin/tree/EventRoute.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/TreeChangeScratch.h"
#include "tovalin/tree/TreeVersion.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {

namespace {

using RegistrationPtr = std::shared_ptr<LogicalObject::EventHandlerRegistration>;

void VerifyCompatibleSource(const RoutedEventBase& routedEvent, const LogicalObject& source)
{
    if (!routedEvent.IsCompatibleSource(&source))
        throw std::invalid_argument("The routed-event source is not compatible with the event owner type: "
            + routedEvent.GetName());
}

bool IsDirect(const RoutedEventBase& routedEvent) noexcept
{
    // Exact equality, not a bit test: an event that combines Direct with Tunnel or Bubble is
    // treated as routed.
    return routedEvent.GetStrategies() == RoutingStrategies::Direct;
}

bool Has(RoutingStrategies strategies, RoutingStrategies bit) noexcept
{
    return SharesAnyBit(strategies, bit);
}

bool NamesEvent(const LogicalObject::EventHandlerRegistration& registration, const RoutedEventBase& routedEvent)
{
    // The phases must overlap as well, so a Bubble registration does not count for an event that
    // only tunnels.
    return registration.GetRoutedEvent() == &routedEvent
        && SharesAnyBit(registration.GetPhases(), routedEvent.GetStrategies());
}

// Ends a registration from its subscription, on any thread.
struct HandlerSubscriptionPayload {
    // Weak, so a subscription that outlives the element does not keep the handler and its captures
    // alive.
    std::weak_ptr<LogicalObject::EventHandlerRegistration> registration;

    void Release() noexcept
    {
        if (RegistrationPtr held = registration.lock())
            held->End();
    }
};

EventRoute& ThreadEventRoute()
{
    // One route per thread lets successive raises reuse its storage. Its inUse flag tells a nested
    // raise that an outer one still occupies it.
    thread_local EventRoute route;
    return route;
}

// Resets and frees the route and ends the raise, also when a handler throws.
class RaiseScope {
public:
    RaiseScope(RoutedEventArgs& args, EventRoute& route) noexcept
        : m_args(args)
        , m_route(route)
        , m_inUse(route.inUse, true)
    {
    }
    ~RaiseScope()
    {
        // The members are destroyed after this body, so the route still counts as in use during
        // the reset. An event raised by a destructor that runs here therefore takes a separate
        // route.
        m_route.Reset();
        m_args.EndRaise();
    }

private:
    RoutedEventArgs& m_args;
    EventRoute& m_route;
    Internal::SetAndRestore<bool> m_inUse;
};

void AppendEntry(EventRoute& route, LogicalObject* element, const std::weak_ptr<void>& lifetime)
{
    if (element == nullptr || lifetime.expired())
        return;
    EventRouteEntry& entry = route.entries.emplace_back();
    entry.element = element;
    entry.lifetime = lifetime;
    // The strong reference keeps a shared element alive for the raise. It is empty for an element
    // no shared pointer owns, so the weak lifetime is stored beside it.
    entry.sharedElement = element->weak_from_this().lock();
}

void LeaseClassHandlers(const RoutedEventBase& routedEvent, EventRoute& route)
{
    std::shared_ptr<const RoutedEventBase::ClassHandlerList> list = routedEvent.GetClassHandlers();
    if (list == nullptr)
        return;
    for (const auto& registration : *list) {
        // The leases are taken once for the whole route, and entries refer to them by index. A
        // registration that grants no lease is left out.
        EventRouteLease lease = registration->AcquireLease();
        if (lease)
            route.leases.push_back(std::move(lease));
    }
}

void CollectClassHandlers(EventRoute& route, const LogicalObject& element)
{
    for (std::size_t index = 0; index < route.leases.size(); ++index) {
        const EventRouteLease& lease = route.leases[index];
        if (!lease.AppliesTo(&element))
            continue;
        // A class handler has no registration pointer and names its lease by index, 2 for the
        // third lease. Instance handlers do the reverse: a registration and the index -1.
        route.handlers.push_back(EventRouteHandler{nullptr, static_cast<std::int64_t>(index), lease.GetPhases(),
            lease.HandlesHandledEvents()});
    }
}

void CollectInstanceHandlers(EventRoute& route, LogicalObject::EventState& state, const RoutedEventBase& routedEvent)
{
    // The route's own list receives what is pruned, so handler destructors need not run in the
    // middle of this collection.
    state.Prune(route.pruned);
    for (const RegistrationPtr& registration : state.registrations) {
        if (!NamesEvent(*registration, routedEvent))
            continue;
        route.handlers.push_back(EventRouteHandler{registration, -1, registration->GetPhases(),
            registration->HandlesHandledEvents()});
    }
}

void InvokePhase(EventRoute& route, RoutingPhase phase, bool fromFarEnd, RoutedEventArgs& args)
{
    const std::size_t count = route.entries.size();
    for (std::size_t step = 0; step < count; ++step) {
        // Entry 0 is the source. With three entries the far end gives the order 2, 1, 0 and the
        // near end 0, 1, 2.
        const std::size_t index = fromFarEnd ? count - 1 - step : step;
        route.InvokeElement(route.entries[index], phase, args);
    }
}

// A route copied for a handler query. The thread's storage keeps its
// capacity, so deep routes are copied without allocating.
struct HandlerQueryRouteScratch {
    InteractiveRoute route;

    void Clear() noexcept
    {
        // Emptied but kept for the next query. Only a capacity above the limit gets the additional
        // clear, so that one very deep route does not tie up a large buffer on the thread.
        route.erase(route.begin(), route.end());
        if (route.capacity() > Internal::MaxRetainedScratchEntries)
            route.clear();
    }
};

bool ElementHasHandler(LogicalObject& element, const RoutedEventBase& routedEvent)
{
    // Asked first because it needs neither an event state nor pruning.
    if (routedEvent.HasClassHandlerFor(&element))
        return true;
    LogicalObject::EventState* state = element.GetEventState();
    if (state == nullptr)
        return false;
    // Pruned before the search, so that registrations which have ended do not make the answer
    // true.
    state->PruneAndRelease();
    for (const RegistrationPtr& registration : state->registrations) {
        if (NamesEvent(*registration, routedEvent))
            return true;
    }
    return false;
}

} // namespace

// Event state

LogicalObject::EventState* LogicalObject::GetEventState() const noexcept
{
    return m_sparseState ? m_sparseState->eventState.get() : nullptr;
}

std::shared_ptr<LogicalObject::EventState> LogicalObject::GetOrCreateEventState()
{
    SparseState& sparse = GetOrCreateSparseState();
    // Shared, because a route in progress holds the state and may outlast the element.
    if (!sparse.eventState)
        sparse.eventState = std::make_shared<EventState>(this);
    return sparse.eventState;
}

// Registration

std::shared_ptr<LogicalObject::EventHandlerRegistration> LogicalObject::RegisterHandler(
    const RoutedEventBase* routedEvent, RoutedEventHandler handler, LogicalObject* receiver,
    RoutingStrategies phases, bool handledToo)
{
    VerifyOwnerThread(*this);
    if (!handler)
        return nullptr;
    if (receiver != nullptr)
        VerifyOwnerThread(*receiver);
    // One common phase is enough. The default of Direct and Bubble is accepted for an event that
    // only bubbles and refused for one that only tunnels.
    if (!SharesAnyBit(phases, routedEvent->GetStrategies()))
        throw std::invalid_argument("The handler phases are not supported by this routed event.");
    std::shared_ptr<EventState> state = GetOrCreateEventState();
    // Pruning at each registration keeps ended entries from piling up on an element whose events
    // are seldom raised.
    state->PruneAndRelease();

    std::shared_ptr<ReceiverEventHandlerRegistration> bound;
    std::shared_ptr<EventState> receiverState;
    RegistrationPtr registration;
    // A receiver that is the owner itself needs no link, since its registrations already end with
    // its own event state.
    if (receiver != nullptr && receiver != this) {
        bound = std::make_shared<ReceiverEventHandlerRegistration>();
        bound->receiverLifetime = receiver->GetWeakLifetime();
        receiverState = receiver->GetOrCreateEventState();
        registration = bound;
    } else {
        registration = std::make_shared<EventHandlerRegistration>();
    }
    registration->id = state->nextRegistrationId++;
    registration->routedEvent = routedEvent;
    registration->handler = std::move(handler);
    registration->phases = phases;
    registration->handledToo = handledToo;
    registration->ownerState = state;

    state->registrations.push_back(registration);
    // Linked last, once the registration is filled in and listed with its owner. The link is how
    // the receiver's destruction finds a handler that another element stores.
    if (bound != nullptr)
        bound->LinkInto(*receiverState, bound);
    return registration;
}

std::weak_ptr<LogicalObject::EventHandlerRegistration> LogicalObject::AddHandler(const RoutedEventBase* routedEvent,
    RoutedEventHandler handler, LogicalObject* receiver, RoutingStrategies phases, bool handledToo)
{
    // The returned pointer is weak, so the event state remains the owner. It is empty when the
    // handler was empty.
    return RegisterHandler(routedEvent, std::move(handler), receiver, phases, handledToo);
}

Subscription LogicalObject::SubscribeHandler(const RoutedEventBase* routedEvent, RoutedEventHandler handler,
    LogicalObject* receiver, RoutingStrategies phases, bool handledToo)
{
    RegistrationPtr registration = RegisterHandler(routedEvent, std::move(handler), receiver, phases, handledToo);
    if (registration == nullptr || !registration->IsConnected())
        return {};
    return Subscription::Create(HandlerSubscriptionPayload{registration});
}

// Raising

void LogicalObject::RaiseEvent(const RoutedEventBase* routedEvent, RoutedEventArgs& args,
    const std::function<void()>& afterTunnel)
{
    VerifyOwnerThread(*this);
    // Checked before BeginRaise, so a refused source leaves the arguments untouched.
    VerifyCompatibleSource(*routedEvent, *this);
    args.BeginRaise(routedEvent, this, GetWeakLifetime());

    EventRoute& threadRoute = ThreadEventRoute();
    std::optional<EventRoute> nestedRoute;
    // A handler that raises another event finds the thread's route in use and must not overwrite
    // it. The optional is declared before the scope, so the scope resets the nested route before
    // it is destroyed.
    EventRoute& route = threadRoute.inUse ? nestedRoute.emplace() : threadRoute;
    RaiseScope scope(args, route);

    // Handlers are collected here, so one registered during this raise does not take part in it.
    BuildEventRoute(*this, *routedEvent, route);
    const RoutingStrategies strategies = routedEvent->GetStrategies();
    if (IsDirect(*routedEvent)) {
        if (!route.entries.empty())
            route.InvokeElement(route.entries[0], RoutingPhase::Direct, args);
        return;
    }
    if (Has(strategies, RoutingStrategies::Tunnel))
        InvokePhase(route, RoutingPhase::Tunnel, true, args);
    // Also runs for events without a tunnel phase, as long as nothing has handled them.
    if (!args.IsHandled() && afterTunnel)
        afterTunnel();
    // The route is walked even after the event was handled, since handlers registered with
    // handledToo may still want it.
    if (Has(strategies, RoutingStrategies::Bubble))
        InvokePhase(route, RoutingPhase::Bubble, false, args);
}

void LogicalObject::BuildEventRoute(LogicalObject& source, const RoutedEventBase& routedEvent, EventRoute& route)
{
    // Entries first, while no handler code can run: the cached route is a
    // per-thread reference that any user code could replace.
    if (IsDirect(routedEvent)) {
        AppendEntry(route, &source, source.GetWeakLifetime());
    } else {
        const InteractiveRoute& positions = GetInteractiveRoute(&source);
        route.entries.reserve(positions.size());
        for (const WeakElementEntry& position : positions)
            AppendEntry(route, position.element, position.lifetime);
    }
    // The states are held before anything below can release user code, so each entry keeps its
    // handler list even if its element goes away.
    for (EventRouteEntry& entry : route.entries) {
        if (entry.element->m_sparseState)
            entry.eventState = entry.element->m_sparseState->eventState;
    }
    LeaseClassHandlers(routedEvent, route);
    for (EventRouteEntry& entry : route.entries) {
        // Each entry owns a contiguous range of the shared handler array, class handlers first. An
        // entry with two class handlers and one instance handler gets start 0 and count 3, and the
        // next entry starts at 3.
        entry.firstHandler = route.handlers.size();
        CollectClassHandlers(route, *entry.element);
        if (entry.eventState != nullptr)
            CollectInstanceHandlers(route, *entry.eventState, routedEvent);
        entry.handlerCount = route.handlers.size() - entry.firstHandler;
    }
}

bool LogicalObject::HasEventHandlers(const RoutedEventBase* routedEvent)
{
    VerifyOwnerThread(*this);
    VerifyCompatibleSource(*routedEvent, *this);
    if (IsDirect(*routedEvent))
        return ElementHasHandler(*this, *routedEvent);
    // A copy: pruning may release handlers, whose destructors could ask for routes.
    Internal::TreeChangeScratch<HandlerQueryRouteScratch> scratch;
    scratch.Acquire();
    InteractiveRoute& route = scratch->route;
    CopyInteractiveRoute(this, route);
    for (const WeakElementEntry& entry : route) {
        // Checked at each step, because pruning an earlier element may have destroyed a later one.
        if (entry.element == nullptr || entry.lifetime.expired())
            continue;
        if (ElementHasHandler(*entry.element, *routedEvent))
            return true;
    }
    return false;
}

// Destruction

void LogicalObject::ShutDownEventState() noexcept
{
    std::shared_ptr<EventState> state = m_sparseState ? m_sparseState->eventState : nullptr;
    if (state == nullptr)
        return;
    // Cleared first, so whoever still holds the state no longer finds an element that is being
    // destroyed.
    state->owner = nullptr;
    // The head is read afresh on each pass, because releasing a handler can run code that changes
    // the chain. The loop ends because Unlink takes the registration off it.
    while (ReceiverEventHandlerRegistration* bound = state->receiverHead) {
        // Keeps the registration alive until its handler has been released, whatever unlinking
        // does to its other references.
        std::shared_ptr<ReceiverEventHandlerRegistration> hold = bound->selfReference;
        bound->Unlink();
        bound->End();
        bound->Unlink();
        bound->ReleaseHandler();
    }
    // Moved to a local so that code run by a handler's release cannot change the list being
    // walked. The clear makes the member empty whatever the move left behind.
    Internal::InlineVector<RegistrationPtr, 2> own = std::move(state->registrations);
    state->registrations.clear();
    for (const RegistrationPtr& registration : own) {
        registration->End();
        registration->Unlink();
        registration->ReleaseHandler();
    }
}

// Interactive routes

void LogicalObject::SetInteractiveRouteHost(LogicalObject* host)
{
    VerifyOwnerThread(*this);
    if (host != nullptr)
        VerifyOwnerThread(*host);
    if (host == this)
        throw std::invalid_argument("An interactive route boundary cannot host itself.");
    if (host != nullptr) {
        InteractiveRoute hostRoute;
        // A route through this element continues at the host. If the host's own route already
        // contained this element, it would never end. The check comes before any state is created,
        // so a refusal changes nothing.
        CopyInteractiveRoute(host, hostRoute);
        for (const WeakElementEntry& entry : hostRoute) {
            if (entry.element == this)
                throw std::invalid_argument("The interactive route host would create a cycle.");
        }
    }
    std::shared_ptr<EventState> state = GetOrCreateEventState();
    state->routeBoundary = host != nullptr;
    state->host = host;
    state->hostLifetime = WeakElementRef::Make(host);
    // Cached routes depend on the host link just set, so the tree counts as changed although no
    // parent or child moved.
    TreeVersion::Increment();
}

} // namespace Tovalin
