#include "tovalin/controls/items/MenuSeparator.h"

#include "tovalin/automation/AutomationControlType.h"
#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/controls/items/MenuFallbackTemplates.h"

namespace Tovalin {

MenuSeparator::MenuSeparator()
{
    SetHeight(1);
    SetMinHeight(1);
    SetIsTabStop(false);
    SetIsFocusable(false);
    MenuFallbackTemplates::Apply(*this);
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
