/*
 * Keeps the separator's pseudo-classes in step with its Orientation property, so that theme rules
 * can style each direction. The constructor sets the class for the default, and later changes
 * arrive through OnPropertyChanged.
 */
#include "tovalin/controls/Separator.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

#include <typeinfo>

namespace Tovalin {

Separator::Separator()
{
    // Starting out with the default orientation is no property change, so OnPropertyChanged would
    // not set this class.
    SetPseudoClass("horizontal", true);
}

Separator::~Separator() = default;

const StyledProperty<Orientation>& Separator::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<Separator>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Horizontal, MeasureAndRenderFlags));
    return property;
}

Orientation Separator::GetOrientation() const
{
    return GetValue<Orientation>(OrientationProperty());
}

void Separator::SetOrientation(Orientation value)
{
    SetValue(OrientationProperty(), value);
}

void Separator::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Border::OnPropertyChanged(args);
    if (args.property == &OrientationProperty())
        UpdateOrientationPseudoClasses();
}

Control::ControlThemeKey Separator::GetStyleKey() const
{
    // Names Separator itself, so a derived class shares this key unless it overrides the method.
    return ControlThemeKey::ForType(typeid(Separator));
}

std::shared_ptr<AutomationPeer> Separator::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, AutomationControlType::Separator, "Separator");
}

// Any value other than Horizontal lays out as vertical, so it is styled so too.
void Separator::UpdateOrientationPseudoClasses()
{
    // Read once, so exactly one of the two classes is on afterwards.
    const bool horizontal = GetOrientation() == Orientation::Horizontal;
    SetPseudoClass("horizontal", horizontal);
    SetPseudoClass("vertical", !horizontal);
}

} // namespace Tovalin
