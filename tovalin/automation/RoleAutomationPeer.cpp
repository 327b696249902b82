#include "tovalin/automation/RoleAutomationPeer.h"

namespace Tovalin {

RoleAutomationPeer::RoleAutomationPeer(Control& owner, AutomationControlType controlType, std::string_view className)
    : ControlAutomationPeer(owner)
    , m_controlType(controlType)
    , m_className(className)
{
}

std::shared_ptr<AutomationPeer> CreateRoleAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string_view className)
{
    return std::make_shared<RoleAutomationPeer>(owner, controlType, className);
}

} // namespace Tovalin
