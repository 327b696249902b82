#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

// The button whose state changed; None for moves.
enum class PointerButton : std::int32_t {
    None = 0,
    Left = 1,
    Middle = 2,
    Right = 3,
};

// The arguments of the pointer events of visuals; the position is in the
// input root's coordinates.
class PointerEventArgs : public RoutedEventArgs {
public:
    PointerEventArgs() = default;
    PointerEventArgs(Point position, PointerButton button, KeyModifiers modifiers = KeyModifier::None,
        std::int32_t clickCount = 0)
        : m_position(position), m_button(button), m_clickCount(clickCount), m_modifiers(modifiers)
    {
    }

    Point GetPosition() const noexcept { return m_position; }
    PointerButton GetButton() const noexcept { return m_button; }
    std::int32_t GetClickCount() const noexcept { return m_clickCount; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }

private:
    Point m_position;
    PointerButton m_button = PointerButton::None;
    std::int32_t m_clickCount = 0;
    KeyModifiers m_modifiers = KeyModifier::None;
};

} // namespace Tovalin
