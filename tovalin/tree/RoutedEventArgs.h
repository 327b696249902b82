#pragma once

#include "tovalin/tree/RoutingStrategies.h"

#include <memory>

namespace Tovalin {

class LogicalObject;
class RoutedEventBase;

// The base of every event-argument record. While an event is raised it also
// names the event, the element whose handlers run and the phase; the source
// and handled stay readable after the raise.
class RoutedEventArgs {
public:
    RoutedEventArgs() = default;
    RoutedEventArgs(const RoutedEventArgs&) = delete;
    RoutedEventArgs& operator=(const RoutedEventArgs&) = delete;
    virtual ~RoutedEventArgs();

    const RoutedEventBase* GetRoutedEvent() const noexcept { return m_routedEvent; }
    LogicalObject* GetSource() const noexcept { return m_source; }
    const std::weak_ptr<void>& GetSourceLifetime() const noexcept { return m_sourceLifetime; }
    LogicalObject* GetCurrentElement() const noexcept { return m_currentElement; }
    RoutingPhase GetPhase() const noexcept { return m_phase; }
    bool IsHandled() const noexcept { return m_handled; }
    void SetHandled(bool handled = true) noexcept { m_handled = handled; }
    bool IsRaising() const noexcept { return m_raising; }

    // Used only by the raise of a routed event.
    void BeginRaise(const RoutedEventBase* routedEvent, LogicalObject* source, std::weak_ptr<void> sourceLifetime);
    void EndRaise() noexcept;
    void EnterElement(LogicalObject* element, RoutingPhase phase) noexcept;
    void LeaveElement() noexcept;

private:
    const RoutedEventBase* m_routedEvent = nullptr;
    LogicalObject* m_source = nullptr;
    std::weak_ptr<void> m_sourceLifetime;
    LogicalObject* m_currentElement = nullptr;
    RoutingPhase m_phase = RoutingPhase::None;
    bool m_handled = false;
    bool m_raising = false;
};

} // namespace Tovalin
