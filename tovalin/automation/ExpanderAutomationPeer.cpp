/*
 * Maps an expander's IsExpanded flag to the expand/collapse pattern in both directions. Expand and
 * Collapse write the flag on the owner, while the change hook turns a changed flag into an
 * automation event with old and new states. PartiallyExpanded and LeafNode are never reported.
 */
#include "tovalin/automation/ExpanderAutomationPeer.h"

#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/controls/content/Expander.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

namespace Tovalin {
namespace {

ExpandCollapseState ExpanderAutomationStateOf(bool expanded)
{
    return expanded ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed;
}

ValueBox ExpanderAutomationStateValueIn(const ValueBox& box)
{
    // TryUnbox gives null when the box holds no bool; the null test below then selects Collapsed
    // instead of dereferencing it.
    const bool* expanded = box.TryUnbox<bool>();
    return AutomationValue::FromExpandCollapseState(
        static_cast<std::int32_t>(ExpanderAutomationStateOf(expanded != nullptr && *expanded)));
}

} // namespace

ExpanderAutomationPeer::ExpanderAutomationPeer(Expander& owner)
    : RoleAutomationPeer(owner, AutomationControlType::Expander, "Expander")
{
}

ExpandCollapseState ExpanderAutomationPeer::GetExpandCollapseState() const
{
    return ExpanderAutomationStateOf(static_cast<const Expander&>(RequireOwner()).GetIsExpanded());
}

void ExpanderAutomationPeer::Expand()
{
    auto& owner = static_cast<Expander&>(RequireOwner());
    ThrowIfNotEnabled();
    owner.SetIsExpanded(true);
}

void ExpanderAutomationPeer::Collapse()
{
    // A destroyed owner is reported as not available before its enabled state matters; the flag is
    // written only after both checks pass.
    auto& owner = static_cast<Expander&>(RequireOwner());
    ThrowIfNotEnabled();
    owner.SetIsExpanded(false);
}

void ExpanderAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    // Properties are compared by address, so this matches the one IsExpanded property object. Both
    // boxes are converted so listeners receive states, for example 0 to 1 on expanding.
    if (args.property != &Expander::IsExpandedProperty())
        return;
    RaisePropertyChangedEvent(AutomationPropertyId::ExpandCollapseState, ExpanderAutomationStateValueIn(args.oldValue),
        ExpanderAutomationStateValueIn(args.newValue));
}

std::shared_ptr<AutomationPeer> CreateExpanderAutomationPeer(Expander& owner)
{
    return std::make_shared<ExpanderAutomationPeer>(owner);
}

} // namespace Tovalin
