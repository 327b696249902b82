/*
 * Makes a menu separator that takes no focus and tells automation clients that it is a separator.
 */
#include "tovalin/controls/items/MenuSeparator.h"

#include "tovalin/automation/AutomationControlType.h"
#include "tovalin/automation/AutomationPeerFactories.h"

namespace Tovalin {

// Its size, margins and line come from its theme.
MenuSeparator::MenuSeparator()
{
    SetIsTabStop(false);
    SetIsFocusable(false);
}

MenuSeparator::~MenuSeparator() = default;

Control::ControlThemeKey MenuSeparator::GetStyleKey() const
{
    // Names this type outright, so a derived class finds the same theme unless it overrides this.
    return ControlThemeKey::ForType(typeid(MenuSeparator));
}

std::shared_ptr<AutomationPeer> MenuSeparator::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, AutomationControlType::Separator, "MenuSeparator");
}

} // namespace Tovalin
