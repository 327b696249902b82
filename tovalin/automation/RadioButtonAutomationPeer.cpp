/*
 * Adds selection semantics to a radio button's toggle peer by treating its checked value as its
 * selected state. Select clicks the button when it is not yet selected, while the add and remove
 * requests succeed only when they would change nothing. A change of the checked property is
 * handled by the toggle base first and then raised again as a selection change.
 */
#include "tovalin/automation/RadioButtonAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <optional>
#include <stdexcept>

namespace Tovalin {
namespace {

// An empty optional, the indeterminate state, counts as not selected, as it does in IsSelected.
bool IsCheckedIn(const ValueBox& box)
{
    const auto* isChecked = box.TryUnbox<std::optional<bool>>();
    return isChecked != nullptr && isChecked->value_or(false);
}

} // namespace

RadioButtonAutomationPeer::RadioButtonAutomationPeer(RadioButton& owner)
    : ToggleAutomationPeer(owner, AutomationControlType::RadioButton, "RadioButton")
{
}

bool RadioButtonAutomationPeer::IsSelected() const
{
    return static_cast<const RadioButton&>(RequireOwner()).GetIsCheckedValue().value_or(false);
}

std::shared_ptr<AutomationPeer> RadioButtonAutomationPeer::GetSelectionContainer() const
{
    // The result is null either way; the call is kept for its check that the owner still exists.
    RequireOwner();
    return nullptr;
}

void RadioButtonAutomationPeer::Select()
{
    auto& owner = static_cast<RadioButton&>(RequireOwner());
    ThrowIfNotEnabled();
    // An already selected button is left alone, so a repeated request raises no second click.
    if (!IsSelected())
        static_cast<IClickableControl&>(owner).PerformClick();
}

void RadioButtonAutomationPeer::AddToSelection()
{
    ThrowIfNotEnabled();
    if (!IsSelected())
        throw std::logic_error("A radio button cannot be added independently to its selection group.");
}

void RadioButtonAutomationPeer::RemoveFromSelection()
{
    ThrowIfNotEnabled();
    if (IsSelected())
        throw std::logic_error("A selected radio button cannot be removed without selecting a peer.");
}

void RadioButtonAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    ToggleAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property != &ToggleButton::IsCheckedProperty())
        return;
    RaisePropertyChangedEvent(AutomationPropertyId::SelectionItemIsSelected, ValueBox::Box(IsCheckedIn(args.oldValue)),
        ValueBox::Box(IsCheckedIn(args.newValue)));
}

std::shared_ptr<AutomationPeer> CreateRadioButtonAutomationPeer(RadioButton& owner)
{
    return std::make_shared<RadioButtonAutomationPeer>(owner);
}

} // namespace Tovalin
