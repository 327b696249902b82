/*
 * Turns an automation invoke request into a click on the owner, for any control that implements
 * IClickableControl.
 */
#include "tovalin/automation/InvokeAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/IClickableControl.h"

#include <stdexcept>

namespace Tovalin {

InvokeAutomationPeer::InvokeAutomationPeer(Control& owner, AutomationControlType controlType, std::string className)
    : RoleAutomationPeer(owner, controlType, std::move(className))
{
}

void InvokeAutomationPeer::Invoke()
{
    // Checked first, so a disabled owner is refused before its type is examined.
    ThrowIfNotEnabled();
    // The constructor accepts any Control, so clickability is known only at run time; an owner
    // without the interface causes a logic_error.
    auto* clickable = dynamic_cast<IClickableControl*>(&RequireOwner());
    if (clickable == nullptr)
        throw std::logic_error("Invoke automation peer owner is not clickable.");
    clickable->PerformClick();
}

std::shared_ptr<AutomationPeer> CreateInvokeAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string className)
{
    return std::make_shared<InvokeAutomationPeer>(owner, controlType, std::move(className));
}

} // namespace Tovalin
