/*
 * Lets automation read and edit the selected state of one item through the selecting control that
 * contains it. The three edit methods share EditSelection, which checks the owner, finds the
 * container and the item's index, and then runs the small edit it was given. The selection itself
 * is changed by the container, and the item's IsSelected change comes back as an event.
 */
#include "tovalin/automation/SelectionItemAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/SelectorItem.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <climits>
#include <stdexcept>

namespace Tovalin {

SelectionItemAutomationPeer::SelectionItemAutomationPeer(
    SelectorItem& owner, AutomationControlType controlType, std::string className)
    : RoleAutomationPeer(owner, controlType, std::move(className))
{
}

bool SelectionItemAutomationPeer::IsSelected() const
{
    // A cast to a reference throws std::bad_cast if the owner does not implement ISelectable,
    // where a pointer cast would give null.
    return dynamic_cast<const ISelectable&>(RequireOwner()).GetIsSelected();
}

SelectingItemsControl* SelectionItemAutomationPeer::FindSelectionContainer(const Control& item)
{
    // The walk starts at the parent, so an item that is itself a selecting control is not taken
    // for its own container. With nested selecting controls the innermost one wins.
    for (Visual* parent = item.GetVisualParent(); parent != nullptr; parent = parent->GetVisualParent()) {
        if (auto* container = dynamic_cast<SelectingItemsControl*>(parent))
            return container;
    }
    return nullptr;
}

std::shared_ptr<AutomationPeer> SelectionItemAutomationPeer::GetSelectionContainer() const
{
    SelectingItemsControl* container = FindSelectionContainer(RequireOwner());
    return container != nullptr ? container->GetAutomationPeer() : nullptr;
}

template <class Edit>
void SelectionItemAutomationPeer::EditSelection(Edit&& edit)
{
    Control& owner = RequireOwner();
    // Checked before the container search, so a disabled item reports that it is disabled even
    // when it also has no container.
    ThrowIfNotEnabled();
    SelectingItemsControl* container = FindSelectionContainer(RequireOwner());
    if (container == nullptr)
        throw std::logic_error("Selection item has no selection container.");
    const std::int64_t index = container->IndexFromContainer(owner);
    // The container's edits are called with an int. An index of 2147483648 would not survive the
    // cast below, so it is dropped like a negative one.
    if (index < 0 || index > INT_MAX)
        return;
    edit(*container, static_cast<int>(index));
}

void SelectionItemAutomationPeer::Select()
{
    EditSelection([](SelectingItemsControl& container, int index) { container.SelectIndex(index); });
}

void SelectionItemAutomationPeer::AddToSelection()
{
    EditSelection([](SelectingItemsControl& container, int index) { container.SelectAdditional(index); });
}

void SelectionItemAutomationPeer::RemoveFromSelection()
{
    EditSelection([](SelectingItemsControl& container, int index) { container.Deselect(index); });
}

void SelectionItemAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property == &SelectorItem::IsSelectedProperty())
        RaisePropertyChangedEvent(AutomationPropertyId::SelectionItemIsSelected, args.oldValue, args.newValue);
}

std::shared_ptr<AutomationPeer> CreateSelectionItemAutomationPeer(
    SelectorItem& owner, AutomationControlType controlType, std::string className)
{
    return std::make_shared<SelectionItemAutomationPeer>(owner, controlType, std::move(className));
}

} // namespace Tovalin
