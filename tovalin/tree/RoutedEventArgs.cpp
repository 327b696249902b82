/*
 * Brackets one raise of an event: BeginRaise records the event and source, EnterElement and
 * LeaveElement set and clear the current element and phase, and EndRaise ends the raise, after
 * which the instance can be raised again.
 */
#include "tovalin/tree/RoutedEventArgs.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

RoutedEventArgs::~RoutedEventArgs() = default;

void RoutedEventArgs::BeginRaise(const RoutedEventBase* routedEvent, LogicalObject* source,
    std::weak_ptr<void> sourceLifetime)
{
    // Checked before anything is written, so a refused nested raise leaves the outer raise's state
    // intact.
    if (m_raising)
        throw std::logic_error("The same RoutedEventArgs instance cannot be raised recursively.");
    m_raising = true;
    m_routedEvent = routedEvent;
    m_source = source;
    m_sourceLifetime = std::move(sourceLifetime);
    m_currentElement = nullptr;
    m_phase = RoutingPhase::None;
    m_handled = false;
}

void RoutedEventArgs::EndRaise() noexcept
{
    m_currentElement = nullptr;
    m_phase = RoutingPhase::None;
    m_routedEvent = nullptr;
    m_raising = false;
}

void RoutedEventArgs::EnterElement(LogicalObject* element, RoutingPhase phase) noexcept
{
    m_currentElement = element;
    m_phase = phase;
}

void RoutedEventArgs::LeaveElement() noexcept
{
    m_currentElement = nullptr;
    m_phase = RoutingPhase::None;
}

} // namespace Tovalin
