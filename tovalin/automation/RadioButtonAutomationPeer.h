#pragma once

#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/ToggleAutomationPeer.h"

namespace Tovalin {

class RadioButton;

// The peer of a radio button: the toggle pattern of a toggle button, and a
// selection item whose selection is its check. Its group is not a container
// clients see, so it can only be selected, never added or removed alone.
class RadioButtonAutomationPeer : public ToggleAutomationPeer, public ISelectionItemProvider {
public:
    explicit RadioButtonAutomationPeer(RadioButton& owner);

    bool IsSelected() const override;
    std::shared_ptr<AutomationPeer> GetSelectionContainer() const override;
    void Select() override;
    void AddToSelection() override;
    void RemoveFromSelection() override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
