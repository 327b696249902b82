/*
 * Adds a nullable checked state to the split button. The code here only stores and reads it and
 * names the theme key; it toggles nothing on a click.
 */
#include "tovalin/library/buttons/ToggleSplitButton.h"

namespace Tovalin {

ToggleSplitButton::ToggleSplitButton() = default;

ToggleSplitButton::~ToggleSplitButton() = default;

const StyledProperty<std::optional<bool>>& ToggleSplitButton::IsCheckedProperty()
{
    // This is a separate property object from ToggleButton's "IsChecked", so code that compares
    // properties by address must use this one for a toggle split button.
    static const auto& property = *StyledProperty<std::optional<bool>>::Register<ToggleSplitButton>(
        "IsChecked", StyledPropertyMetadata<std::optional<bool>>(std::optional<bool>(false), RenderFlags));
    return property;
}

bool ToggleSplitButton::GetIsChecked() const { return GetIsCheckedValue().value_or(false); }

std::optional<bool> ToggleSplitButton::GetIsCheckedValue() const
{
    return GetValue<std::optional<bool>>(IsCheckedProperty());
}

void ToggleSplitButton::SetIsChecked(std::optional<bool> value) { SetValue(IsCheckedProperty(), value); }

Control::ControlThemeKey ToggleSplitButton::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ToggleSplitButton));
}

} // namespace Tovalin
