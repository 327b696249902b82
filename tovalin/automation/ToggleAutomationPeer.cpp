#include "tovalin/automation/ToggleAutomationPeer.h"

#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/controls/buttons/ToggleButton.h"

namespace Tovalin {

ToggleAutomationPeer::ToggleAutomationPeer(ToggleButton& owner, std::int32_t controlType, std::string_view className)
    : ControlAutomationPeer(owner)
    , m_controlType(controlType)
    , m_className(className)
{
}

std::int32_t ToggleAutomationPeer::GetToggleState() const
{
    const std::optional<bool> state = static_cast<ToggleButton&>(GetOwner()).GetIsCheckedValue();
    if (!state.has_value())
        return 2;
    return *state ? 1 : 0;
}

void ToggleAutomationPeer::Toggle() { static_cast<ToggleButton&>(GetOwner()).PerformClick(); }

std::shared_ptr<AutomationPeer> CreateToggleAutomationPeer(
    ToggleButton& owner, std::int32_t controlType, std::string_view className)
{
    return std::make_shared<ToggleAutomationPeer>(owner, controlType, className);
}

} // namespace Tovalin
