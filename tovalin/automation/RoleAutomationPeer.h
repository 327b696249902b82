#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

#include <memory>
#include <string>

namespace Tovalin {

// The base of the peers by role: a control type and class name fixed at
// construction, and names and keys read from what the owner shows (its
// text, header or content) when the owner's automation properties are silent.
class RoleAutomationPeer : public ControlAutomationPeer {
public:
    RoleAutomationPeer(Control& owner, AutomationControlType controlType, std::string className);

    std::string GetAcceleratorKey() const override;
    std::string GetAccessKey() const override;

protected:
    AutomationControlType GetAutomationControlTypeCore() const override { return m_controlType; }
    std::string GetClassNameCore() const override { return m_className; }
    std::string GetNameCore() const override;
    std::shared_ptr<AutomationPeer> GetNameSourcePeer() const override;
    bool IsContentElementCore() const override { return m_controlType != AutomationControlType::None; }
    bool IsControlElementCore() const override { return m_controlType != AutomationControlType::None; }

private:
    AutomationControlType m_controlType;
    std::string m_className;
};

} // namespace Tovalin
