/*
 * Runs the handlers of one element for one phase of a raise, and empties the route storage
 * afterwards. InvokeElement reads the entry's index range, filters by phase bit and handled state,
 * and dispatches through a registration or a lease. Liveness is tested before the first handler
 * and again after each one that ran, because a handler may destroy the element.
 */
#include "tovalin/tree/EventRoute.h"

#include <cstddef>

namespace Tovalin {

namespace {

constexpr std::size_t RouteStorageLimitBytes = 65536;

RoutingStrategies PhaseBit(RoutingPhase phase) noexcept
{
    switch (phase) {
    case RoutingPhase::Direct:
        return RoutingStrategies::Direct;
    case RoutingPhase::Tunnel:
        return RoutingStrategies::Tunnel;
    case RoutingPhase::Bubble:
        return RoutingStrategies::Bubble;
    default:
        return RoutingStrategies::None;
    }
}

// The element died, or its state was orphaned by the element's destructor.
bool IsEntryLive(const EventRouteEntry& entry) noexcept
{
    if (entry.element == nullptr || entry.lifetime.expired())
        return false;
    // An entry without event state has only its lifetime to go by.
    return entry.eventState == nullptr || entry.eventState->owner == entry.element;
}

template <class Vector>
void DropLastFirst(Vector& vector) noexcept
{
    vector.erase(vector.begin(), vector.end());
}

template <class Vector>
std::size_t CapacityBytes(const Vector& vector) noexcept
{
    return vector.capacity() * sizeof(typename Vector::value_type);
}

} // namespace

void EventRoute::InvokeElement(const EventRouteEntry& entry, RoutingPhase phase, RoutedEventArgs& args)
{
    if (!IsEntryLive(entry))
        return;
    args.EnterElement(entry.element, phase);
    // Keeps EnterElement and LeaveElement paired on each way out, including a handler's exception
    // and the early return in the loop.
    struct LeaveScope {
        RoutedEventArgs& args;
        ~LeaveScope() { args.LeaveElement(); }
    } leave{args};
    const RoutingStrategies bit = PhaseBit(phase);
    const auto end = entry.firstHandler + entry.handlerCount;
    for (auto index = entry.firstHandler; index < end; ++index) {
        const EventRouteHandler& handler = handlers[index];
        if (!SharesAnyBit(handler.phases, bit))
            continue;
        // Read again for each handler, so one that marks the event handled silences the later ones
        // that did not ask for handled events.
        if (args.IsHandled() && !handler.handledToo)
            continue;
        InvokeHandler(handler, *entry.element, args);
        if (!IsEntryLive(entry))
            return;
    }
}

void EventRoute::InvokeHandler(const EventRouteHandler& handler, LogicalObject& element, RoutedEventArgs& args)
{
    if (handler.registration != nullptr) {
        handler.registration->Invoke(element, args);
        return;
    }
    leases[static_cast<std::size_t>(handler.leaseIndex)].Invoke(element, args);
}

void EventRoute::Reset() noexcept
{
    DropLastFirst(pruned);
    DropLastFirst(handlers);
    DropLastFirst(leases);
    DropLastFirst(entries);
    // Capacity is measured, not size, as the elements are already gone. A total of exactly 65536
    // bytes is kept.
    const std::size_t held = CapacityBytes(entries) + CapacityBytes(leases) + CapacityBytes(handlers)
        + CapacityBytes(pruned);
    if (held <= RouteStorageLimitBytes)
        return;
    entries.clear();
    leases.clear();
    handlers.clear();
    pruned.clear();
}

} // namespace Tovalin
