/*
 * Defines the badge's severity property, with Attention as its default, and the key that finds its
 * theme.
 */
#include "tovalin/library/content/InfoBadge.h"

namespace Tovalin {

InfoBadge::InfoBadge() = default;

InfoBadge::~InfoBadge() { DetachTemplate(); }

const StyledProperty<InfoBadgeSeverity>& InfoBadge::SeverityProperty()
{
    static const auto& property = *StyledProperty<InfoBadgeSeverity>::Register<InfoBadge>(
        "Severity", StyledPropertyMetadata<InfoBadgeSeverity>(InfoBadgeSeverity::Attention, RenderFlags));
    return property;
}

InfoBadgeSeverity InfoBadge::GetSeverity() const { return GetValue<InfoBadgeSeverity>(SeverityProperty()); }

// The value is stored without a range check, so code that reads a severity must cope with numbers
// outside the enum.
void InfoBadge::SetSeverity(InfoBadgeSeverity value) { SetValue(SeverityProperty(), value); }

Control::ControlThemeKey InfoBadge::GetStyleKey() const { return ControlThemeKey::ForType(typeid(InfoBadge)); }

} // namespace Tovalin
