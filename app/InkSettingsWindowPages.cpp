#include "app/InkSettingsWindow.h"

#include "app/HotKeyActions.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/controls/buttons/DropDownButton.h"
#include "tovalin/controls/buttons/ToggleSwitch.h"
#include "tovalin/controls/content/ValidationPresenter.h"
#include "tovalin/controls/items/ComboBox.h"
#include "tovalin/controls/items/MenuItem.h"
#include "tovalin/controls/pickers/KeyGestureBox.h"
#include "tovalin/text/TextBlock.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace Scrivlet {
namespace {

std::shared_ptr<Tovalin::StackPanel> MakePagePanel()
{
    auto page = std::make_shared<Tovalin::StackPanel>();
    page->SetSpacing(12);
    return page;
}

std::shared_ptr<Tovalin::ComboBox> MakeSettingComboBox()
{
    auto combo = std::make_shared<Tovalin::ComboBox>();
    combo->SetMinWidth(180);
    combo->SetHeight(32);
    return combo;
}

} // namespace

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildGeneralPage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakePagePanel();
    Controls& c = m_controls;
    c.languageBox = MakeSettingComboBox();
    AddComboBoxItem(*c.languageBox, "scrivlet.settings.locale.system");
    for (const LanguageChoice& choice : LanguageChoices)
        AddComboBoxItem(*c.languageBox, choice.labelKey);
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.language"), c.languageBox));

    auto startLabel = std::make_shared<Tovalin::StackPanel>();
    startLabel->SetSpacing(2);
    startLabel->AddChild(MakeSettingLabel("scrivlet.settings.startWithSystem"));
    startLabel->AddChild(c.startupMessageText);
    c.startWithSystemSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    page->AddChild(MakeSettingRow(std::move(startLabel), c.startWithSystemSwitch));

    const std::pair<std::shared_ptr<Tovalin::ToggleSwitch>*, std::string_view> rows[] = {
        { &c.notifyOnLaunchSwitch, "scrivlet.settings.notifyOnLaunch" },
        { &c.autoCheckUpdatesSwitch, "scrivlet.settings.update.automatic" },
        { &c.showToolbarOnStartSwitch, "scrivlet.settings.showToolbarOnStart" },
        { &c.confirmClearSwitch, "scrivlet.settings.confirmClear" },
    };
    for (const auto& [toggle, key] : rows) {
        *toggle = std::make_shared<Tovalin::ToggleSwitch>();
        page->AddChild(MakeSettingRow(MakeSettingLabel(key), *toggle));
    }
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildAppearancePage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakePagePanel();
    Controls& c = m_controls;
    c.themeBox = MakeSettingComboBox();
    AddComboBoxItem(*c.themeBox, "scrivlet.settings.theme.system");
    AddComboBoxItem(*c.themeBox, "scrivlet.settings.theme.light");
    AddComboBoxItem(*c.themeBox, "scrivlet.settings.theme.dark");
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.theme"), c.themeBox));

    c.accentButton = std::make_shared<Tovalin::DropDownButton>();
    c.accentButton->SetMinWidth(180);
    c.accentButton->SetHeight(32);
    c.accentValueText = std::make_shared<Tovalin::TextBlock>();
    m_flowDirectionElements.push_back(c.accentValueText);
    c.accentButton->SetContentElement(c.accentValueText);
    c.followSystemAccentItem = std::make_shared<Tovalin::MenuItem>();
    c.customAccentItem = std::make_shared<Tovalin::MenuItem>();
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.accent"), c.accentButton));
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildToolbarPage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakePagePanel();
    Controls& c = m_controls;
    c.toolbarOrientationBox = MakeSettingComboBox();
    AddComboBoxItem(*c.toolbarOrientationBox, "scrivlet.settings.toolbar.horizontal");
    AddComboBoxItem(*c.toolbarOrientationBox, "scrivlet.settings.toolbar.vertical");
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.toolbar.layout"), c.toolbarOrientationBox));
    c.rememberToolbarPositionSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    page->AddChild(MakeSettingRow(
        MakeSettingLabel("scrivlet.settings.rememberToolbarPosition"), c.rememberToolbarPositionSwitch));
    for (std::shared_ptr<Tovalin::ToggleSwitch>& toggle : c.toolItemSwitches) {
        toggle = std::make_shared<Tovalin::ToggleSwitch>();
        page->AddChild(toggle);
    }
    auto restore = std::make_shared<Tovalin::Button>();
    c.restoreVisibilityButton = restore;
    page->AddChild(std::move(restore));
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildShortcutsPage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakePagePanel();
    Controls& c = m_controls;
    c.shortcutGrid = std::make_shared<Tovalin::Grid>();
    c.shortcutGrid->SetRowSpacing(12);
    Tovalin::GridDefinition actionColumn(Tovalin::GridLength::Auto());
    actionColumn.SetMaximum(200);
    c.shortcutGrid->AddColumnDefinition(std::move(actionColumn));
    for (const double width : { 16.0, 140.0, 12.0, 140.0 })
        c.shortcutGrid->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength(width)));
    AddShortcutTableRow(MakeSettingLabel("scrivlet.shortcut.action"), MakeSettingLabel("scrivlet.shortcut.annotationScope"),
        MakeSettingLabel("scrivlet.shortcut.globalScope"));
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        AddShortcutTableRow(MakeSettingLabel(HotKeyActions()[i].labelKey), MakeShortcutCell(c.annotationHotKeyBoxes[i]),
            MakeShortcutCell(c.globalHotKeyBoxes[i]));
    }
    page->AddChild(c.shortcutGrid);
    c.hotKeyReportText = std::make_shared<Tovalin::TextBlock>();
    m_flowDirectionElements.push_back(c.hotKeyReportText);
    page->AddChild(c.hotKeyReportText);
    return page;
}

} // namespace Scrivlet
