/*
 * Presents an expander's boolean IsExpanded as a two-state expand/collapse pattern. Requests go
 * through the owner's property, and the peer keeps no state of its own, so reads reflect the
 * current value. Changes to that property come back through the owner-change hook and are raised
 * as automation events.
 */
#include "tovalin/automation/ExpandAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/content/Expander.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

namespace Tovalin {
namespace {

ExpandCollapseState ExpandAutomationStateOf(bool expanded)
{
    return expanded ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed;
}

ValueBox ExpandAutomationStateValueIn(const ValueBox& box)
{
    // A box without a bool yields null and counts as collapsed, so true becomes 1 and both false
    // and a missing value become 0.
    const bool* expanded = box.TryUnbox<bool>();
    return AutomationValue::FromExpandCollapseState(
        static_cast<std::int32_t>(ExpandAutomationStateOf(expanded != nullptr && *expanded)));
}

} // namespace

ExpandAutomationPeer::ExpandAutomationPeer(Expander& owner)
    : RoleAutomationPeer(owner, AutomationControlType::Expander, "Expander")
{
}

ExpandCollapseState ExpandAutomationPeer::GetExpandCollapseState() const
{
    return ExpandAutomationStateOf(static_cast<const Expander&>(RequireOwner()).GetIsExpanded());
}

void ExpandAutomationPeer::Expand()
{
    // The downcast holds because the constructor accepts only an Expander. Fetching the owner
    // first means a vanished one throws before the enabled check.
    auto& owner = static_cast<Expander&>(RequireOwner());
    ThrowIfNotEnabled();
    owner.SetIsExpanded(true);
}

void ExpandAutomationPeer::Collapse()
{
    auto& owner = static_cast<Expander&>(RequireOwner());
    ThrowIfNotEnabled();
    owner.SetIsExpanded(false);
}

void ExpandAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    // The base handles every property, so it runs before the filter returns.
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property != &Expander::IsExpandedProperty())
        return;
    RaisePropertyChangedEvent(AutomationPropertyId::ExpandCollapseState, ExpandAutomationStateValueIn(args.oldValue),
        ExpandAutomationStateValueIn(args.newValue));
}

std::shared_ptr<AutomationPeer> CreateExpandAutomationPeer(Expander& owner)
{
    return std::make_shared<ExpandAutomationPeer>(owner);
}

} // namespace Tovalin
