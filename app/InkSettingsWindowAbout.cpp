#include "app/InkSettingsWindow.h"

#include "app/HotKeyActions.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/text/TextBlock.h"

#include <cstddef>
#include <memory>

namespace Scrivlet {

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildAboutPage()
{
    auto page = std::make_shared<Tovalin::StackPanel>();
    page->SetSpacing(16);
    Controls& c = m_controls;
    c.updateActionButton = std::make_shared<Tovalin::Button>();
    c.updateStatusText = std::make_shared<Tovalin::TextBlock>();
    c.updateStatusText->SetIsVisible(false);
    m_flowDirectionElements.push_back(c.updateStatusText);
    c.updateChoicePanel = std::make_shared<Tovalin::StackPanel>();
    c.skipVersionButton = std::make_shared<Tovalin::Button>();
    c.updateChoicePanel->AddChild(c.skipVersionButton);
    c.cancelDownloadButton = std::make_shared<Tovalin::Button>();
    c.legalMessageText = std::make_shared<Tovalin::TextBlock>();
    c.legalMessageText->SetIsVisible(false);
    m_flowDirectionElements.push_back(c.legalMessageText);
    c.upToDateNotice = std::make_shared<Tovalin::Overlay>();
    page->AddChild(c.updateActionButton);
    page->AddChild(c.updateStatusText);
    page->AddChild(c.updateChoicePanel);
    page->AddChild(c.cancelDownloadButton);
    page->AddChild(c.legalMessageText);
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildHelpPage()
{
    auto page = std::make_shared<Tovalin::StackPanel>();
    page->SetSpacing(12);
    Controls& c = m_controls;
    c.helpMessageText = MakeSettingLabel("scrivlet.help.openFailed");
    c.helpMessageText->SetIsVisible(false);
    page->AddChild(c.helpMessageText);
    c.helpGrid = std::make_shared<Tovalin::Grid>();
    for (int column = 0; column < 3; ++column)
        c.helpGrid->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    AddHelpTableRow(MakeSettingLabel("scrivlet.shortcut.action"), MakeSettingLabel("scrivlet.shortcut.annotationScope"),
        MakeSettingLabel("scrivlet.shortcut.globalScope"));
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        c.shortcutReferenceAnnotation[i] = MakeSettingLabel("scrivlet.help.unassigned");
        c.shortcutReferenceGlobal[i] = MakeSettingLabel("scrivlet.help.unassigned");
        AddHelpTableRow(MakeSettingLabel(HotKeyActions()[i].labelKey), c.shortcutReferenceAnnotation[i],
            c.shortcutReferenceGlobal[i]);
    }
    page->AddChild(c.helpGrid);
    return page;
}

void OpenLegalDocument(InkSettingsWindow&, int)
{
}

void OpenThirdPartyNotices(InkSettingsWindow&)
{
}

} // namespace Scrivlet
