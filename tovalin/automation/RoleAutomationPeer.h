#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {

// A peer that reports one fixed control type and class name for its owner,
// for controls whose role does not change (an icon is always an image).
class RoleAutomationPeer : public ControlAutomationPeer {
public:
    RoleAutomationPeer(Control& owner, AutomationControlType controlType, std::string_view className);

protected:
    AutomationControlType GetAutomationControlTypeCore() const override { return m_controlType; }
    std::string GetClassNameCore() const override { return m_className; }

private:
    AutomationControlType m_controlType;
    std::string m_className;
};

std::shared_ptr<AutomationPeer> CreateRoleAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string_view className);

} // namespace Tovalin
