/*
 * Adds an indeterminate switch to a range control and selects its theme by type; range handling is
 * inherited, and drawing is left to the template.
 */
#include "tovalin/library/ranges/ProgressBar.h"

namespace Tovalin {

ProgressBar::ProgressBar() = default;

ProgressBar::~ProgressBar()
{
    DetachTemplate();
}

const StyledProperty<bool>& ProgressBar::IsIndeterminateProperty()
{
    // A change affects both measuring and rendering, because the two states can show different
    // template content.
    static const auto& property = *StyledProperty<bool>::Register<ProgressBar>(
        "IsIndeterminate", StyledPropertyMetadata<bool>(false, MeasureAndRenderFlags));
    return property;
}

bool ProgressBar::GetIsIndeterminate() const { return GetValue<bool>(IsIndeterminateProperty()); }
void ProgressBar::SetIsIndeterminate(bool value) { SetValue(IsIndeterminateProperty(), value); }

Control::ControlThemeKey ProgressBar::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ProgressBar));
}

} // namespace Tovalin
