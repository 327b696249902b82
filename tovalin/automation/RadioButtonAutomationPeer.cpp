#include "tovalin/automation/RadioButtonAutomationPeer.h"

#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/controls/buttons/RadioButton.h"

namespace Tovalin {

RadioButtonAutomationPeer::RadioButtonAutomationPeer(RadioButton& owner)
    : ToggleAutomationPeer(owner, AutomationControlType::RadioButton, "RadioButton")
{
}

std::shared_ptr<AutomationPeer> CreateRadioButtonAutomationPeer(RadioButton& owner)
{
    return std::make_shared<RadioButtonAutomationPeer>(owner);
}

} // namespace Tovalin
