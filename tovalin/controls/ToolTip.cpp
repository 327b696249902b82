/*
 * Registers the attached properties through which a control carries a tip with its placement and
 * timings, and gives the ToolTip control its theme key and automation peer. Both the constructor
 * and the first use of the Tip property ask ToolTipService for its class handlers, so setting a
 * tip is enough to request them before a ToolTip is constructed.
 */
#include "tovalin/controls/ToolTip.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/properties/PropertyBase.h"

#include <algorithm>
#include <utility>

namespace Tovalin {

namespace {

// Zero is accepted for both timings.
bool ToolTipIsNonNegative(const int& value)
{
    return value >= 0;
}

} // namespace

ToolTip::ToolTip()
{
    ToolTipService::EnsureClassHandlers();
}

ToolTip::~ToolTip() = default;

const AttachedProperty<ToolTip, Control, ContentValue>& ToolTip::TipProperty()
{
    static const auto* const property = [] {
        const auto* registered = AttachedProperty<ToolTip, Control, ContentValue>::Register(
            "Tip", StyledPropertyMetadata<ContentValue>(ContentValue {}));
        // This runs while the static is still being initialised, so nothing it calls may come back
        // to TipProperty: re-entering that initialisation is undefined behaviour.
        ToolTipService::EnsureClassHandlers();
        return registered;
    }();
    return *property;
}

const AttachedProperty<ToolTip, Control, PlacementMode>& ToolTip::PlacementProperty()
{
    static const auto& property = *AttachedProperty<ToolTip, Control, PlacementMode>::Register(
        "Placement", StyledPropertyMetadata<PlacementMode>(PlacementMode::Top));
    return property;
}

const AttachedProperty<ToolTip, Control, int>& ToolTip::InitialShowDelayProperty()
{
    static const auto& property = *AttachedProperty<ToolTip, Control, int>::Register(
        "InitialShowDelay", StyledPropertyMetadata<int>(500).SetValidator(&ToolTipIsNonNegative));
    return property;
}

const AttachedProperty<ToolTip, Control, int>& ToolTip::ShowDurationProperty()
{
    static const auto& property = *AttachedProperty<ToolTip, Control, int>::Register(
        "ShowDuration", StyledPropertyMetadata<int>(5000).SetValidator(&ToolTipIsNonNegative));
    return property;
}

ContentValue ToolTip::GetTip(const Control& control)
{
    return control.GetValue<ContentValue>(TipProperty());
}

void ToolTip::SetTip(Control& control, ContentValue value)
{
    control.SetValue<ContentValue>(TipProperty(), std::move(value));
}

PlacementMode ToolTip::GetPlacement(const Control& control)
{
    return control.GetValue<PlacementMode>(PlacementProperty());
}

void ToolTip::SetPlacement(Control& control, PlacementMode mode)
{
    control.SetValue<PlacementMode>(PlacementProperty(), mode);
}

int ToolTip::GetInitialShowDelay(const Control& control)
{
    return control.GetValue<int>(InitialShowDelayProperty());
}

void ToolTip::SetInitialShowDelay(Control& control, int milliseconds)
{
    // A negative delay is raised to 0 before the property's validator sees it, so -20 is stored as
    // 0. A direct SetValue on the property skips this step and meets the validator.
    control.SetValue<int>(InitialShowDelayProperty(), std::max(milliseconds, 0));
}

int ToolTip::GetShowDuration(const Control& control)
{
    return control.GetValue<int>(ShowDurationProperty());
}

std::string ToolTip::QualifiedPropertyName(const char* simpleName)
{
    return PropertyBase::MakeQualifiedName<ToolTip>(simpleName);
}

Control::ControlThemeKey ToolTip::GetStyleKey() const
{
    // The type is named outright instead of taken from the object, so a subclass shares this theme
    // key unless it overrides the method.
    return ControlThemeKey::ForType(typeid(ToolTip));
}

std::shared_ptr<AutomationPeer> ToolTip::OnCreateAutomationPeer()
{
    // The peer presents the tip as text, under the class name "ToolTip" even for a subclass that
    // does not override this.
    return CreateRoleAutomationPeer(*this, AutomationControlType::Text, "ToolTip");
}

} // namespace Tovalin
