#pragma once

#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

#include <memory>
#include <string>

namespace Tovalin {

class SelectingItemsControl;
class SelectorItem;

// The peer of a selectable item container: the selection-item pattern edits
// the selection of the nearest selecting ancestor at the item's index.
class SelectionItemAutomationPeer : public RoleAutomationPeer, public ISelectionItemProvider {
public:
    SelectionItemAutomationPeer(SelectorItem& owner, AutomationControlType controlType, std::string className);

    bool IsSelected() const override;
    std::shared_ptr<AutomationPeer> GetSelectionContainer() const override;
    // Each requires an enabled owner and a selection container; an item its
    // container does not know changes nothing.
    void Select() override;
    void AddToSelection() override;
    void RemoveFromSelection() override;

    // The nearest visual ancestor of the item that selects among its items.
    static SelectingItemsControl* FindSelectionContainer(const Control& item);

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    template <class Edit>
    void EditSelection(Edit&& edit);
};

} // namespace Tovalin
