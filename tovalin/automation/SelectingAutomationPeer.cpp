/*
 * Answers the selection pattern for a selecting items control and turns the control's property
 * changes into automation events. Queries read the live owner through RequireSelectingOwner, so
 * the peer keeps no copy of the selection or mode that could go stale. Changes arrive through
 * OnOwnerPropertyChanged, which lets the base peer handle them first.
 */
#include "tovalin/automation/SelectingAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

namespace Tovalin {

namespace {

bool SelectingAutomationModeIs(const ValueBox& box, SelectionMode mode)
{
    // A box that holds no SelectionMode counts as matching no mode, so the caller gets false
    // rather than a failure.
    const auto* value = box.TryUnbox<SelectionMode>();
    return value != nullptr && *value == mode;
}

} // namespace

SelectingAutomationPeer::SelectingAutomationPeer(
    SelectingItemsControl& owner, AutomationControlType controlType, std::string className)
    : RoleAutomationPeer(owner, controlType, std::move(className))
{
}

SelectingItemsControl& SelectingAutomationPeer::RequireSelectingOwner() const
{
    // The unchecked cast holds because the constructor accepts nothing but a SelectingItemsControl
    // as owner.
    return static_cast<SelectingItemsControl&>(RequireOwner());
}

bool SelectingAutomationPeer::CanSelectMultiple() const
{
    return RequireSelectingOwner().GetSelectionMode() == SelectionMode::Multiple;
}

bool SelectingAutomationPeer::IsSelectionRequired() const
{
    return RequireSelectingOwner().GetSelectionMode() == SelectionMode::AlwaysSelected;
}

std::vector<std::shared_ptr<AutomationPeer>> SelectingAutomationPeer::GetSelection() const
{
    SelectingItemsControl& owner = RequireSelectingOwner();
    std::vector<std::shared_ptr<AutomationPeer>> peers;
    // Kept in a named local so that the set outlives the loop over its ranges.
    const IndexRangeSet ranges = owner.GetSelectionRanges();
    for (const IndexRange& range : ranges.GetRanges()) {
        // End is inclusive: a range of 2 to 4 visits 2, 3 and 4. The 64-bit index walks selected
        // positions, whether realised or not.
        for (std::int64_t index = range.Start; index <= range.End; ++index) {
            // Items scrolled out of realisation have no container, so no peer.
            if (const std::shared_ptr<Control> container = owner.ContainerFromIndex(static_cast<std::uint64_t>(index)))
                peers.push_back(container->GetAutomationPeer());
        }
    }
    return peers;
}

void SelectingAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property == &SelectingItemsControl::SelectionRequestProperty()) {
        RaisePropertyChangedEvent(AutomationPropertyId::SelectionSelection, args.oldValue, args.newValue);
        return;
    }
    if (args.property != &SelectingItemsControl::SelectionModeProperty())
        return;
    // Both events are raised for any mode change. Going from Multiple to AlwaysSelected gives true
    // to false here and false to true below; a change not involving AlwaysSelected passes false
    // twice below.
    RaisePropertyChangedEvent(AutomationPropertyId::SelectionCanSelectMultiple,
        AutomationValue::FromBool(SelectingAutomationModeIs(args.oldValue, SelectionMode::Multiple)),
        AutomationValue::FromBool(SelectingAutomationModeIs(args.newValue, SelectionMode::Multiple)));
    RaisePropertyChangedEvent(AutomationPropertyId::SelectionIsSelectionRequired,
        AutomationValue::FromBool(SelectingAutomationModeIs(args.oldValue, SelectionMode::AlwaysSelected)),
        AutomationValue::FromBool(SelectingAutomationModeIs(args.newValue, SelectionMode::AlwaysSelected)));
}

std::shared_ptr<AutomationPeer> CreateSelectingAutomationPeer(
    SelectingItemsControl& owner, AutomationControlType controlType, std::string className)
{
    return std::make_shared<SelectingAutomationPeer>(owner, controlType, std::move(className));
}

} // namespace Tovalin
