#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// A wheel or touch-pad scroll at a position, with its delta per axis.
class ScrollInputEventArgs : public RoutedEventArgs {
public:
    ScrollInputEventArgs() = default;
    ScrollInputEventArgs(Point position, Point delta, KeyModifiers modifiers = KeyModifier::None)
        : m_position(position), m_delta(delta), m_modifiers(modifiers)
    {
    }

    Point GetPosition() const noexcept { return m_position; }
    Point GetDelta() const noexcept { return m_delta; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }

private:
    Point m_position;
    Point m_delta;
    KeyModifiers m_modifiers = KeyModifier::None;
};

} // namespace Tovalin
