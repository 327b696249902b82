/*
 * Gives the command-bar toggle button its own theme key and a toggle automation peer, which
 * reports the control type Button; its icon and label handling comes from CommandBarButtonBase and
 * its checking from ToggleButton.
 */
#include "tovalin/library/buttons/CommandBarToggleButton.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

CommandBarToggleButton::CommandBarToggleButton() = default;

CommandBarToggleButton::~CommandBarToggleButton() = default;

Control::ControlThemeKey CommandBarToggleButton::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CommandBarToggleButton)); }

std::shared_ptr<AutomationPeer> CommandBarToggleButton::OnCreateAutomationPeer()
{
    return CreateToggleAutomationPeer(*this, AutomationControlType::Button, "CommandBarToggleButton");
}

} // namespace Tovalin
