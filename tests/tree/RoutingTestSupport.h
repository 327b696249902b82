/*
 * Supplies named visuals, a ready three-level chain and shared events for routing tests. A test
 * builds the chain, raises one of the events on it and turns what each handler sees into text
 * through the name and phase helpers. The events belong to LogicalObject and live for the whole
 * process, so handlers put on them outlast a single test unless they are unregistered.
 */
#pragma once

#include "tovalin/tree/RoutedEvent.h"
#include "tovalin/tree/Visual.h"

#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A named visual, so recorded handler runs read as "parent:Tunnel".
class RouteProbe : public Visual {
public:
    explicit RouteProbe(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const noexcept { return m_name; }

private:
    std::string m_name;
};

inline const char* PhaseName(RoutingPhase phase)
{
    switch (phase) {
    case RoutingPhase::Direct:
        return "Direct";
    case RoutingPhase::Tunnel:
        return "Tunnel";
    case RoutingPhase::Bubble:
        return "Bubble";
    default:
        return "None";
    }
}

inline std::string NameOf(const LogicalObject& element)
{
    // An element that is not a RouteProbe has no name to give and reads as "?".
    const auto* probe = dynamic_cast<const RouteProbe*>(&element);
    return probe != nullptr ? probe->Name() : "?";
}

// root > middle > leaf, joined as visual children.
struct ProbeChain {
    ProbeChain()
        : root(std::make_shared<RouteProbe>("root"))
        , middle(std::make_shared<RouteProbe>("middle"))
        , leaf(std::make_shared<RouteProbe>("leaf"))
    {
        root->AddVisualChild(middle);
        middle->AddVisualChild(leaf);
    }

    std::vector<std::shared_ptr<RouteProbe>> All() const { return {root, middle, leaf}; }

    std::shared_ptr<RouteProbe> root;
    std::shared_ptr<RouteProbe> middle;
    std::shared_ptr<RouteProbe> leaf;
};

// Events any element may raise, registered once per process.
inline RoutedEvent<LogicalObject>* TestEvent(RoutingStrategies strategies)
{
    // All four events are registered on the first call, whichever is asked for. Statics of an
    // inline function are shared by all files that include it, so the registry never sees a
    // duplicate name.
    static RoutedEvent<LogicalObject>* const direct =
        RoutedEvent<LogicalObject>::Register("RoutingTests.Direct", RoutingStrategies::Direct);
    static RoutedEvent<LogicalObject>* const tunnel =
        RoutedEvent<LogicalObject>::Register("RoutingTests.Tunnel", RoutingStrategies::Tunnel);
    static RoutedEvent<LogicalObject>* const bubble =
        RoutedEvent<LogicalObject>::Register("RoutingTests.Bubble", RoutingStrategies::Bubble);
    static RoutedEvent<LogicalObject>* const both = RoutedEvent<LogicalObject>::Register("RoutingTests.TunnelBubble",
        RoutingStrategies::Tunnel | RoutingStrategies::Bubble);
    switch (strategies) {
    case RoutingStrategies::Direct:
        return direct;
    case RoutingStrategies::Tunnel:
        return tunnel;
    case RoutingStrategies::Bubble:
        return bubble;
    // Every combined value ends here, not only Tunnel with Bubble.
    default:
        return both;
    }
}

constexpr RoutingStrategies AllPhases =
    RoutingStrategies::Direct | RoutingStrategies::Tunnel | RoutingStrategies::Bubble;

} // namespace Tovalin::Testing
