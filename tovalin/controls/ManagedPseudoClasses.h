#pragma once

#include <cstdint>
#include <string_view>

namespace Tovalin {

// Which interaction pseudo-classes a control mirrors from a source control
// onto a part of its template, so that theme rules can select the part.
struct ManagedPseudoClasses {
    std::uint8_t pressedManaged = 0;
    // The value given to "pressed": the caller's own state, never the source's.
    std::uint8_t pressed = 0;
    std::uint8_t pointerOverManaged = 1;
    std::uint8_t focusManaged = 0;
    std::uint8_t focusVisibleManaged = 1;
    std::uint8_t disabledManaged = 1;

    ManagedPseudoClasses(bool isPressed, bool manageFocus) noexcept;
    // Leaves "pressed" alone.
    explicit ManagedPseudoClasses(bool manageFocus) noexcept;

    bool Contains(std::string_view name) const noexcept;
};

} // namespace Tovalin
