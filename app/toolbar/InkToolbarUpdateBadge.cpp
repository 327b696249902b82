#include "app/toolbar/InkToolbarWindow.h"

#include "app/shell/InkApplication.h"
#include "app/session/InkSettings.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/text/TextBlock.h"

#include <string>
#include <string_view>

namespace Scrivlet {
namespace {

// The badge asks for attention a little sooner than the other buttons' 500 ms.
constexpr int BadgeToolTipDelayMs = 350;

std::string TranslateWithVersion(InkApplication& application, std::string_view key, const std::string& version)
{
    Tovalin::MessageArguments arguments = InkApplication::SupportArguments();
    arguments.Add("version", version);
    return application.Localization().Translate(key, arguments);
}

} // namespace

void InkToolbarWindow::RefreshUpdateBadge()
{
    if (!m_updateBadge)
        return;
    const std::string& version = m_application.Settings().availableUpdateVersion;
    const std::string text = TranslateWithVersion(m_application, "scrivlet.toolbar.updateAvailable", version);
    Tovalin::AutomationProperties::SetName(*m_updateBadge, text);
    Tovalin::ToolTip::SetTip(*m_updateBadge, Tovalin::ContentValue::FromData(text));
    Tovalin::ToolTip::SetInitialShowDelay(*m_updateBadge, BadgeToolTipDelayMs);
    // An open prompt follows a change of the version.
    if (m_updateFlyout && m_updateFlyout->IsOpen())
        m_updateFlyout->SetContent(CreateUpdatePromptContent(version));
}

std::shared_ptr<Tovalin::TextBlock> InkToolbarWindow::CreateUpdatePromptContent(const std::string& version)
{
    auto text = std::make_shared<Tovalin::TextBlock>();
    text->SetText(TranslateWithVersion(m_application, "scrivlet.update.prompt.title", version));
    Tovalin::TextElement::SetFontWeight(*text, Tovalin::FontWeight { 600 });
    return text;
}

bool InkToolbarWindow::ShowUpdatePrompt(const std::string& version)
{
    if (!m_updateBadge || !m_updateFlyout || version.empty() || !m_application.IsUpdateAvailable()
        || !GetIsPlatformVisible())
        return false;
    // The badge's visibility and texts must be current before it can carry the prompt.
    RefreshState();
    if (!m_updateBadge->GetIsVisible())
        return false;
    if (m_updateFlyout->IsOpen())
        return true;
    CloseFlyoutsExcept(nullptr);
    m_updateFlyout->SetLightDismissScopeElement(m_root.get());
    // The version announced, not the remembered one: the announcement may run ahead of the settings.
    m_updateFlyout->SetContent(CreateUpdatePromptContent(version));
    return m_updateFlyout->ShowAt(*m_updateBadge);
}

} // namespace Scrivlet
