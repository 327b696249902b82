/*
 * Registers the ring's two state properties and gives the ring a theme key of its own; setting
 * either one only stores a value in the property system.
 */
#include "tovalin/library/ranges/ProgressRing.h"

namespace Tovalin {

ProgressRing::ProgressRing() = default;

ProgressRing::~ProgressRing()
{
    // Detaches while the object is still a whole ProgressRing. RangeBase's destructor makes the
    // same call again, by which time virtual calls no longer reach this class.
    DetachTemplate();
}

const StyledProperty<bool>& ProgressRing::IsActiveProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<ProgressRing>("IsActive", StyledPropertyMetadata<bool>(false, RenderFlags));
    return property;
}

const StyledProperty<bool>& ProgressRing::IsIndeterminateProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<ProgressRing>(
        "IsIndeterminate", StyledPropertyMetadata<bool>(true, MeasureAndRenderFlags));
    return property;
}

bool ProgressRing::GetIsActive() const { return GetValue<bool>(IsActiveProperty()); }
bool ProgressRing::GetIsIndeterminate() const { return GetValue<bool>(IsIndeterminateProperty()); }
void ProgressRing::SetIsActive(bool value) { SetValue(IsActiveProperty(), value); }
void ProgressRing::SetIsIndeterminate(bool value) { SetValue(IsIndeterminateProperty(), value); }

Control::ControlThemeKey ProgressRing::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ProgressRing));
}

} // namespace Tovalin
