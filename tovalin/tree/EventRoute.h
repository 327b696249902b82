#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/EventHandlerRegistration.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

// One element of a raise, with the range of its handlers in the route.
struct EventRouteEntry {
    LogicalObject* element = nullptr;
    std::weak_ptr<void> lifetime;
    std::shared_ptr<LogicalObject> sharedElement;
    std::shared_ptr<LogicalObject::EventState> eventState;
    std::uint64_t firstHandler = 0;
    std::uint64_t handlerCount = 0;
};

// A class handler has no registration and the index of its lease; an
// instance handler has its registration and lease index -1.
struct EventRouteHandler {
    std::shared_ptr<LogicalObject::EventHandlerRegistration> registration;
    std::int64_t leaseIndex = -1;
    RoutingStrategies phases = RoutingStrategies::None;
    bool handledToo = false;
};

// The working storage of one raise, fixed before any handler runs. Each
// thread keeps one for reuse; a nested raise uses its own.
class EventRoute {
public:
    EventRoute() = default;
    EventRoute(const EventRoute&) = delete;
    EventRoute& operator=(const EventRoute&) = delete;

    void InvokeElement(const EventRouteEntry& entry, RoutingPhase phase, RoutedEventArgs& args);
    // Drops everything last first; keeps the storage unless it grew too large.
    void Reset() noexcept;

    Internal::InlineVector<EventRouteEntry, 4> entries;
    Internal::InlineVector<EventRouteLease, 2> leases;
    Internal::InlineVector<EventRouteHandler, 4> handlers;
    Internal::InlineVector<std::shared_ptr<LogicalObject::EventHandlerRegistration>, 1> pruned;
    bool inUse = false;

private:
    void InvokeHandler(const EventRouteHandler& handler, LogicalObject& element, RoutedEventArgs& args);
};

} // namespace Tovalin
