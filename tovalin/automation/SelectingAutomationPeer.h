#pragma once

#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

class SelectingItemsControl;

// The peer of a selecting items control: the selection pattern reads its
// mode and its selected items' peers.
class SelectingAutomationPeer : public RoleAutomationPeer, public ISelectionProvider {
public:
    SelectingAutomationPeer(SelectingItemsControl& owner, AutomationControlType controlType, std::string className);

    bool CanSelectMultiple() const override;
    bool IsSelectionRequired() const override;
    std::vector<std::shared_ptr<AutomationPeer>> GetSelection() const override;

protected:
    SelectingItemsControl& RequireSelectingOwner() const;
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
