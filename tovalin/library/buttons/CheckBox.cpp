/*
 * Gives the check box its own theme key and a toggle automation peer of check box type, while all
 * checking behaviour comes from ToggleButton.
 */
#include "tovalin/library/buttons/CheckBox.h"

#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

CheckBox::CheckBox() = default;

CheckBox::~CheckBox() = default;

Control::ControlThemeKey CheckBox::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(CheckBox));
}

std::shared_ptr<AutomationPeer> CheckBox::OnCreateAutomationPeer()
{
    return CreateToggleAutomationPeer(*this, AutomationControlType::CheckBox, "CheckBox");
}

} // namespace Tovalin
