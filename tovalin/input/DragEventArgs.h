#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

// The arguments of the drag-and-drop events of visuals. Handlers leave in
// effects the effect they accept (1 copy, 2 move, 4 link).
class DragEventArgs : public RoutedEventArgs {
public:
    DragEventArgs() = default;
    DragEventArgs(Point position, std::uint32_t effects, KeyModifiers modifiers = KeyModifier::None)
        : m_position(position), m_effects(effects), m_modifiers(modifiers)
    {
    }

    Point GetPosition() const noexcept { return m_position; }
    std::uint32_t GetEffects() const noexcept { return m_effects; }
    void SetEffects(std::uint32_t effects) noexcept { m_effects = effects; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }

private:
    Point m_position;
    std::uint32_t m_effects = 0;
    KeyModifiers m_modifiers = KeyModifier::None;
};

} // namespace Tovalin
