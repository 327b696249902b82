/*
 * Turns control state into the pseudo-class names that styles match on. The simple setters each
 * switch one name, while the Update methods copy state from a source control to this one, limited
 * to the names whose managed flag is set. The drop-down, selected and checked variants set their
 * own names first and then run that shared copy.
 */
#include "tovalin/controls/Control.h"

#include "tovalin/controls/ManagedPseudoClasses.h"

namespace Tovalin {

void Control::SetDropDownOpenPseudoClass(bool isSet)
{
    SetPseudoClass("dropdownopen", isSet);
}

void Control::SetFocusVisiblePseudoClass(bool isSet)
{
    // Sets the name only; the IsFocusVisible property is left as it is, unlike in
    // SetIsFocusVisible.
    SetPseudoClass("focusvisible", isSet);
}

void Control::SetFocusPseudoClass(bool isSet)
{
    SetPseudoClass("focus", isSet);
}

void Control::SetReadOnlyPseudoClass(bool isSet)
{
    SetPseudoClass("readonly", isSet);
}

// SetPseudoClass ignores unchanged values, so mirroring an unchanged source
// raises no style work.
void Control::UpdateManagedPseudoClasses(const Control& source, const ManagedPseudoClasses& flags)
{
    // Pressed is the one state taken from the flags themselves rather than read from the source.
    if (flags.pressedManaged != 0)
        SetPseudoClass("pressed", flags.pressed != 0);
    if (flags.pointerOverManaged != 0)
        SetPseudoClass("pointerover", source.HasPseudoClass("pointerover"));
    if (flags.focusManaged != 0)
        SetPseudoClass("focus", source.GetIsFocused());
    if (flags.focusVisibleManaged != 0)
        SetPseudoClass("focusvisible", source.GetIsFocusVisible());
    if (flags.disabledManaged != 0)
        SetPseudoClass("disabled", !source.ComputeIsEffectivelyEnabled());
}

void Control::UpdateDropDownPseudoClasses(const Control& source, bool isOpen, const ManagedPseudoClasses& flags)
{
    SetPseudoClass("dropdownopen", isOpen);
    UpdateManagedPseudoClasses(source, flags);
}

void Control::UpdateSelectedPseudoClasses(const Control& source, bool isSelected, const ManagedPseudoClasses& flags)
{
    SetPseudoClass("selected", isSelected);
    UpdateManagedPseudoClasses(source, flags);
}

void Control::UpdateCheckedPseudoClasses(const Control& source, std::optional<bool> state, const ManagedPseudoClasses& flags)
{
    // Exactly one of the three names ends up set: true gives checked, false gives unchecked, and
    // an empty state gives indeterminate.
    SetPseudoClass("checked", state.has_value() && *state);
    SetPseudoClass("unchecked", state.has_value() && !*state);
    SetPseudoClass("indeterminate", !state.has_value());
    UpdateManagedPseudoClasses(source, flags);
}

} // namespace Tovalin
