#pragma once

#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

namespace Tovalin {

// The peer of a button-like control: invoking it clicks the owner exactly as
// the user would, event and command included.
class InvokeAutomationPeer : public RoleAutomationPeer, public IInvokeProvider {
public:
    InvokeAutomationPeer(Control& owner, AutomationControlType controlType, std::string className);

    // Throws AutomationElementNotEnabledException for an owner that is not
    // enabled, std::logic_error for one that cannot be clicked.
    void Invoke() override;
};

} // namespace Tovalin
