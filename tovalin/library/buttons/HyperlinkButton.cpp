#include "tovalin/library/buttons/HyperlinkButton.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/ILauncherHost.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

// The standard hand cursor.
constexpr std::int32_t HyperlinkHandCursorId = 9;

} // namespace

HyperlinkButton::HyperlinkButton() { SetCursor(Cursor::FromStandard(HyperlinkHandCursorId)); }

HyperlinkButton::~HyperlinkButton() = default;

const StyledProperty<std::string>& HyperlinkButton::NavigateUriProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<HyperlinkButton>(
        "NavigateUri", StyledPropertyMetadata<std::string>());
    return property;
}

std::string HyperlinkButton::GetNavigateUri() const { return GetValue<std::string>(NavigateUriProperty()); }
void HyperlinkButton::SetNavigateUri(std::string value) { SetValue(NavigateUriProperty(), std::move(value)); }

Control::ControlThemeKey HyperlinkButton::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(HyperlinkButton));
}

std::shared_ptr<AutomationPeer> HyperlinkButton::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "HyperlinkButton");
}

// A command replaces the navigation. The launcher's status is not used: a
// failure to open the address is the launcher's to report.
void HyperlinkButton::PerformClick()
{
    if (!ComputeIsEffectivelyEnabled())
        return;
    RoutedEventArgs args;
    RaiseEvent(ClickEvent(), args);
    if (const std::shared_ptr<ICommand> command = GetCommand()) {
        // A target that was set and has died since runs nothing, as for
        // every button.
        LogicalObject* target = GetCommandTarget();
        if (target == nullptr && GetValue<LogicalObject*>(CommandTargetProperty()) != nullptr)
            return;
        ExecuteCommand(command, GetCommandParameter(), target != nullptr ? target : this);
        return;
    }
    const std::string uri = GetNavigateUri();
    if (uri.empty())
        return;
    if (ILauncherHost* launcher = VisualTree::GetLauncherHost(this))
        launcher->Launch(uri);
}

} // namespace Tovalin
