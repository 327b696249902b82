#include "tovalin/library/items/MenuSeparator.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

// A one-unit line even without a theme; its margins and colour come from its theme.
MenuSeparator::MenuSeparator()
{
    SetHeight(1.0);
    SetMinHeight(1.0);
    SetIsTabStop(false);
    SetIsFocusable(false);
}

MenuSeparator::~MenuSeparator() = default;

Control::ControlThemeKey MenuSeparator::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(MenuSeparator));
}

std::shared_ptr<AutomationPeer> MenuSeparator::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, AutomationControlType::Separator, "MenuSeparator");
}

} // namespace Tovalin
