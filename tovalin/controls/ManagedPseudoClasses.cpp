/*
 * Records which interaction pseudo-classes are managed and answers that by name. Both constructors
 * leave pointer-over, focus-visible and disabled managed, as the member defaults say.
 */
#include "tovalin/controls/ManagedPseudoClasses.h"

namespace Tovalin {

// "pressed" is managed even when isPressed is false: the value is then 0, but Contains still
// answers true.
ManagedPseudoClasses::ManagedPseudoClasses(bool isPressed, bool manageFocus) noexcept
    : pressedManaged(1)
    , pressed(isPressed ? 1 : 0)
    , focusManaged(manageFocus ? 1 : 0)
{
}

ManagedPseudoClasses::ManagedPseudoClasses(bool manageFocus) noexcept
    : focusManaged(manageFocus ? 1 : 0)
{
}

bool ManagedPseudoClasses::Contains(std::string_view name) const noexcept
{
    if (name == "pointerover")
        return pointerOverManaged != 0;
    if (name == "pressed")
        return pressedManaged != 0;
    if (name == "focus")
        return focusManaged != 0;
    if (name == "focusvisible")
        return focusVisibleManaged != 0;
    if (name == "disabled")
        return disabledManaged != 0;
    // Names match exactly, in lower case and without a leading colon.
    return false;
}

} // namespace Tovalin
