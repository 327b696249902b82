#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

#include <cstdint>
#include <string>

namespace Tovalin {

class ToggleButton;

// The peer of a toggle button: Toggle clicks the owner exactly as the user
// would, and the toggle state follows its IsChecked.
class ToggleAutomationPeer : public RoleAutomationPeer, public IToggleProvider {
public:
    ToggleAutomationPeer(ToggleButton& owner, AutomationControlType controlType, std::string className);

    // Throws AutomationElementNotEnabledException for an owner that is not enabled.
    void Toggle() override;
    ToggleState GetToggleState() const override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
