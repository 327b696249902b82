/*
 * Exposes a toggle button's checked state to automation and lets automation click it. Toggle sets
 * no state itself: the click runs in the owner, and a resulting IsChecked change returns through
 * OnOwnerPropertyChanged as an event. Direct queries and events share one mapping, so they agree
 * on what a given checked value means.
 */
#include "tovalin/automation/ToggleAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <optional>

namespace Tovalin {
namespace {

ToggleState ToggleAutomationStateOf(const std::optional<bool>& isChecked)
{
    // An empty optional is the third state and must be tested before the value is dereferenced.
    if (!isChecked.has_value())
        return ToggleState::Indeterminate;
    return *isChecked ? ToggleState::On : ToggleState::Off;
}

ValueBox ToggleAutomationStateValueIn(const ValueBox& box)
{
    const auto* isChecked = box.TryUnbox<std::optional<bool>>();
    // A box of another type gives Off, unlike a box holding an empty optional, which gives
    // Indeterminate.
    return AutomationValue::FromToggleState(isChecked != nullptr ? ToggleAutomationStateOf(*isChecked) : ToggleState::Off);
}

} // namespace

ToggleAutomationPeer::ToggleAutomationPeer(ToggleButton& owner, AutomationControlType controlType, std::string className)
    : RoleAutomationPeer(owner, controlType, std::move(className))
{
}

void ToggleAutomationPeer::Toggle()
{
    auto& owner = static_cast<ToggleButton&>(RequireOwner());
    ThrowIfNotEnabled();
    static_cast<IClickableControl&>(owner).PerformClick();
}

ToggleState ToggleAutomationPeer::GetToggleState() const
{
    return ToggleAutomationStateOf(static_cast<const ToggleButton&>(RequireOwner()).GetIsCheckedValue());
}

void ToggleAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property != &ToggleButton::IsCheckedProperty())
        return;
    // The boxed optionals are converted first, so going from true to empty is reported as On to
    // Indeterminate.
    RaisePropertyChangedEvent(
        AutomationPropertyId::ToggleState, ToggleAutomationStateValueIn(args.oldValue), ToggleAutomationStateValueIn(args.newValue));
}

std::shared_ptr<AutomationPeer> CreateToggleAutomationPeer(
    ToggleButton& owner, AutomationControlType controlType, std::string className)
{
    return std::make_shared<ToggleAutomationPeer>(owner, controlType, std::move(className));
}

} // namespace Tovalin
