/*
 * Gives the command-bar button its own theme key and an invoke automation peer, since clicking it
 * performs an action; icon, label and compactness come from CommandBarButtonBase and clicking from
 * Button.
 */
#include "tovalin/library/buttons/CommandBarButton.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

CommandBarButton::CommandBarButton() = default;

CommandBarButton::~CommandBarButton() = default;

Control::ControlThemeKey CommandBarButton::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CommandBarButton)); }

std::shared_ptr<AutomationPeer> CommandBarButton::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "CommandBarButton");
}

} // namespace Tovalin
