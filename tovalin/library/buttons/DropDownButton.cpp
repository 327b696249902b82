/*
 * Gives the drop-down button its own theme key and an invoke automation peer of type Button under
 * its own class name, leaving clicks and the flyout to Button.
 */
#include "tovalin/library/buttons/DropDownButton.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

DropDownButton::DropDownButton() = default;
DropDownButton::~DropDownButton() = default;

Control::ControlThemeKey DropDownButton::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(DropDownButton));
}

std::shared_ptr<AutomationPeer> DropDownButton::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "DropDownButton");
}

} // namespace Tovalin
