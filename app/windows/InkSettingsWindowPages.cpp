/*
 * Builds the control trees for the general, appearance, toolbar and shortcuts pages. Each builder
 * returns a new panel filled from top to bottom, and keeps in m_controls the controls that the
 * refresh and change-handling code later needs. The builders set no stored values: RefreshPage
 * puts the settings into the controls, and HookChangeHandlers sends the user's edits back, so the
 * pages must be built before either runs. The startup message and the shortcut boxes are placed
 * here but not created here, so they must exist beforehand. The item order of the combo boxes is
 * part of the contract, because values are exchanged by index.
 */
#include "app/windows/InkSettingsWindow.h"

#include "app/session/HotKeyActions.h"
#include "app/toolbar/InkToolbarIcons.h"
#include "app/windows/LocalizedText.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/Typeface.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/services/system/SystemDescription.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Scrivlet {
namespace {

// Combo boxes and the accent button share one size, so the right-hand column lines up.
constexpr double SettingControlMinWidth = 180;
constexpr double SettingControlHeight = 32;
// The hint tooltip waits half a second, so it does not flicker up while the pointer passes by.
constexpr int SettingTipDelayMs = 500;
// An upper limit only: a hint that needs less room gives a narrower tip.
constexpr double SettingTipMaxWidth = 320;
// The shortcut table: the action column wraps at this width; the two shortcut columns keep theirs.
constexpr double ShortcutActionColumnMax = 200;
// A fixed width keeps both shortcut columns equal whatever their content. With the action column
// at its maximum the table is 200 + 16 + 140 + 12 + 140 = 508 wide.
constexpr double ShortcutBoxColumnWidth = 140;
// The gaps are grid columns of their own, not margins, so the content stands in columns 0, 2 and
// 4. A change in the number of gaps shifts those positions.
constexpr double ShortcutGapAfterAction = 16;
constexpr double ShortcutGapBetweenScopes = 12;
// The red of a report the user should act on.
constexpr Tovalin::Color SettingsErrorTextColor = Tovalin::Color::FromArgb(0xFF, 0xC4, 0x2B, 0x1C);

// The distance between rows belongs to the panel, so a row needs no margin of its own. A margin on
// a child adds to these 12 units, as it does for the heading on the toolbar page.
std::shared_ptr<Tovalin::StackPanel> MakeSettingsPagePanel()
{
    auto page = std::make_shared<Tovalin::StackPanel>();
    page->SetSpacing(12);
    return page;
}

// The width is a minimum, so a long translated item can widen the box past 180, while the height
// stays fixed. The caller adds the items, and their order decides what each selected index means;
// no selection is made here.
std::shared_ptr<Tovalin::ComboBox> MakeSettingsComboBox()
{
    auto combo = std::make_shared<Tovalin::ComboBox>();
    combo->SetMinWidth(SettingControlMinWidth);
    combo->SetHeight(SettingControlHeight);
    return combo;
}

// A radio item of the accent menu with its localized header.
std::shared_ptr<Tovalin::MenuItem> MakeAccentMenuItem(std::string_view key)
{
    auto item = std::make_shared<Tovalin::MenuItem>();
    // Neither accent item is marked as chosen here; the mark is set apart from building, like the
    // other values.
    item->SetToggleType(Tovalin::MenuItemToggleType::Radio);
    BindLocalizedText(*item, Tovalin::HeaderedSelectingItemsControl::HeaderProperty(), MakeLocalizedText(std::string(key)));
    return item;
}

} // namespace

// Returns a pointer to a string literal, which lives as long as the program, so the caller neither
// copies nor frees it. Each system family other than Windows gets the sign-in label, including one
// that cannot be told.
const char* StartWithSystemLabelKey(const Tovalin::SystemDescription& system) noexcept
{
    // The designed label names Windows; elsewhere the program starts when the user signs in to the desktop.
    return system.family == Tovalin::OperatingSystemFamily::Windows ? "scrivlet.settings.startWithSystem"
                                                                    : "scrivlet.settings.startAtSignIn";
}

// Expects m_controls.startupMessageText to exist already, since it is added to a row here without
// being created. The rows appear in the order in which they are added.
std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildGeneralPage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakeSettingsPagePanel();
    Controls& c = m_controls;

    c.languageBox = MakeSettingsComboBox();
    // This entry must stay first. LanguageIndexOf and LocaleAtIndex take index 0 as following the
    // system and LanguageChoices[i] as index i + 1, so an item added before or between them would
    // select the wrong locale.
    AddComboBoxItem(*c.languageBox, "scrivlet.settings.locale.system");
    for (const LanguageChoice& choice : LanguageChoices)
        AddComboBoxItem(*c.languageBox, choice.labelKey);
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.language"), c.languageBox));

    // Label and startup message share one small stack, so the message stands directly under the
    // label within the same row. RefreshStartupState shows and hides it there.
    auto startLabel = std::make_shared<Tovalin::StackPanel>();
    startLabel->SetSpacing(2);
    startLabel->AddChild(MakeSettingLabel(StartWithSystemLabelKey(Tovalin::SystemDescription::Current())));
    startLabel->AddChild(c.startupMessageText);
    c.startWithSystemSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    // The local stack is moved into the row, but the switch is passed as a copy of the shared
    // pointer, because m_controls must keep its own reference for refreshing and hooking.
    page->AddChild(MakeSettingRow(std::move(startLabel), c.startWithSystemSwitch));

    c.notifyOnLaunchSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.notifyOnLaunch"), c.notifyOnLaunchSwitch));

    // Automatic checks go to the network on their own, so the row says how, for the pointer and screen readers.
    c.autoCheckUpdatesSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    std::shared_ptr<Tovalin::TextBlock> automaticLabel = MakeSettingLabel("scrivlet.settings.update.automatic");
    // The label's address is taken while automaticLabel still owns it; the move into the row below
    // leaves that pointer null. This line and the tooltip loop must therefore come before the row
    // is made.
    Tovalin::AutomationProperties::SetLabeledBy(*c.autoCheckUpdatesSwitch, automaticLabel.get());
    BindLocalizedText(*c.autoCheckUpdatesSwitch, Tovalin::AutomationProperties::HelpTextProperty(),
        MakeLocalizedText("scrivlet.settings.update.automaticHint"));
    // Both the label and the switch get the hint, so the pointer finds it over either one.
    for (Tovalin::Control* tipped : { static_cast<Tovalin::Control*>(automaticLabel.get()),
             static_cast<Tovalin::Control*>(c.autoCheckUpdatesSwitch.get()) }) {
        // Each pass makes a text block of its own, so the two tips share no element.
        std::shared_ptr<Tovalin::TextBlock> tip = MakeSettingLabel("scrivlet.settings.update.automaticHint");
        tip->SetMaxWidth(SettingTipMaxWidth);
        Tovalin::ToolTip::SetTip(*tipped, Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(std::move(tip))));
        Tovalin::ToolTip::SetInitialShowDelay(*tipped, SettingTipDelayMs);
    }
    page->AddChild(MakeSettingRow(std::move(automaticLabel), c.autoCheckUpdatesSwitch));

    c.showToolbarOnStartSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    page->AddChild(
        MakeSettingRow(MakeSettingLabel("scrivlet.settings.showToolbarOnStart"), c.showToolbarOnStartSwitch));

    c.confirmClearSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.confirmClear"), c.confirmClearSwitch));
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildAppearancePage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakeSettingsPagePanel();
    Controls& c = m_controls;

    // ThemeAtIndex and IndexOfTheme rely on this order: 0 is the system theme, 1 light and 2 dark.
    // Reordering the items means changing both functions as well.
    c.themeBox = MakeSettingsComboBox();
    AddComboBoxItem(*c.themeBox, "scrivlet.settings.theme.system");
    AddComboBoxItem(*c.themeBox, "scrivlet.settings.theme.light");
    AddComboBoxItem(*c.themeBox, "scrivlet.settings.theme.dark");
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.theme"), c.themeBox));

    // The accent is chosen from a menu on a button instead of a combo box, but the button takes
    // the same minimum width and height.
    c.accentButton = std::make_shared<Tovalin::DropDownButton>();
    c.accentButton->SetMinWidth(SettingControlMinWidth);
    c.accentButton->SetHeight(SettingControlHeight);
    // The swatch shows the accent in effect, whether it follows the system or is the user's own.
    auto swatch = std::make_shared<Tovalin::Border>();
    swatch->SetWidth(16);
    swatch->SetHeight(16);
    swatch->SetCornerRadius(Tovalin::CornerRadius { 3 });
    swatch->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
    // The colour is a reference to a theme resource, not a value copied once, so the swatch
    // follows the resource when the accent changes and needs no repainting in the refresh code.
    swatch->SetResourceReference(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("AccentFillColorDefault"), Tovalin::ValueSource::Local);
    // Created without text, as the value depends on the settings. It is made directly and not by
    // MakeSettingLabel, so it is added to m_flowDirectionElements here, as is the report text on
    // the shortcuts page.
    c.accentValueText = std::make_shared<Tovalin::TextBlock>();
    m_flowDirectionElements.push_back(c.accentValueText);
    auto accentContent = std::make_shared<Tovalin::StackPanel>();
    accentContent->SetOrientation(Tovalin::Orientation::Horizontal);
    accentContent->SetSpacing(8);
    accentContent->AddChild(std::move(swatch));
    accentContent->AddChild(c.accentValueText);
    c.accentButton->SetContentElement(std::move(accentContent));

    c.followSystemAccentItem = MakeAccentMenuItem("scrivlet.settings.accent.system");
    c.customAccentItem = MakeAccentMenuItem("scrivlet.settings.accent.custom");
    auto accentMenu = std::make_shared<Tovalin::MenuFlyout>();
    // The conversion to a pointer to the Visual base shares ownership, so m_controls and the menu
    // content refer to the same item and a mark set through m_controls shows in the menu.
    accentMenu->AddItem(Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(c.followSystemAccentItem)));
    accentMenu->AddItem(Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(c.customAccentItem)));
    c.accentButton->SetFlyout(std::move(accentMenu));

    std::shared_ptr<Tovalin::TextBlock> accentLabel = MakeSettingLabel("scrivlet.settings.accent");
    // The button's content is just the swatch and the current value, so the label is what tells a
    // screen reader which setting this is. It has to be linked before accentLabel is moved into
    // the row.
    Tovalin::AutomationProperties::SetLabeledBy(*c.accentButton, accentLabel.get());
    page->AddChild(MakeSettingRow(std::move(accentLabel), c.accentButton));
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildToolbarPage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakeSettingsPagePanel();
    Controls& c = m_controls;

    // Index 1 must remain vertical: the change handler compares the selected index with 1, and
    // RefreshPage selects 1 for vertical and 0 otherwise.
    c.toolbarOrientationBox = MakeSettingsComboBox();
    AddComboBoxItem(*c.toolbarOrientationBox, "scrivlet.settings.toolbar.horizontal");
    AddComboBoxItem(*c.toolbarOrientationBox, "scrivlet.settings.toolbar.vertical");
    page->AddChild(MakeSettingRow(MakeSettingLabel("scrivlet.settings.toolbar.layout"), c.toolbarOrientationBox));

    c.rememberToolbarPositionSwitch = std::make_shared<Tovalin::ToggleSwitch>();
    page->AddChild(MakeSettingRow(
        MakeSettingLabel("scrivlet.settings.rememberToolbarPosition"), c.rememberToolbarPositionSwitch));

    std::shared_ptr<Tovalin::TextBlock> heading = MakeSettingLabel("scrivlet.settings.toolbar.visibleTools");
    Tovalin::TextElement::SetFontWeight(*heading, Tovalin::FontWeight { 600 });
    // The top margin of 8 adds to the panel's spacing of 12, so the heading stands 20 units below
    // the previous row and opens a new group.
    heading->SetMargin(Tovalin::Thickness { 0, 8, 0, 0 });
    page->AddChild(std::move(heading));
    page->AddChild(MakeSettingHint("scrivlet.settings.toolbar.visibilityHint"));

    // One index i picks the icon, the label, the switch slot and, in the handlers, the entry of
    // hiddenToolbarItems. The InkToolbarItem values must therefore run from 0 to
    // InkToolbarItemCount - 1 without gaps and in the same order as the icons.
    for (std::size_t i = 0; i < InkToolbarItemCount; ++i) {
        auto item = std::make_shared<Tovalin::StackPanel>();
        item->SetOrientation(Tovalin::Orientation::Horizontal);
        item->SetSpacing(10);
        // The same icon as on the toolbar, so the row is recognised at a glance.
        std::shared_ptr<Tovalin::PathIcon> icon = MakeToolbarItemIcon(i);
        // The label beside it says what the icon shows; a screen reader reads the label only.
        Tovalin::AutomationProperties::SetAccessibilityView(*icon, Tovalin::AccessibilityView::Raw);
        item->AddChild(std::move(icon));
        std::shared_ptr<Tovalin::TextBlock> label = MakeSettingLabel(InkToolbarItemLabelKey(static_cast<InkToolbarItem>(i)));
        label->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
        auto toggle = std::make_shared<Tovalin::ToggleSwitch>();
        Tovalin::AutomationProperties::SetLabeledBy(*toggle, label.get());
        item->AddChild(std::move(label));
        // The slot takes its copy first, because the next line moves toggle away and leaves the
        // local pointer null.
        c.toolItemSwitches[i] = toggle;
        page->AddChild(MakeSettingRow(std::move(item), std::move(toggle)));
    }

    auto restore = std::make_shared<Tovalin::Button>();
    restore->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    BindLocalizedText(*restore, Tovalin::ContentControl::ContentProperty(), MakeLocalizedText("scrivlet.settings.toolbar.reset"));
    // Kept so that HookChangeHandlers can attach the click that makes every tool visible again.
    c.restoreVisibilityButton = restore;
    page->AddChild(std::move(restore));
    return page;
}

// Expects every entry of annotationHotKeyBoxes and globalHotKeyBoxes to be filled, since the boxes
// are dereferenced and placed here. Their recording behaviour is attached later, through
// SetUpHotKeyBox.
std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildShortcutsPage()
{
    std::shared_ptr<Tovalin::StackPanel> page = MakeSettingsPagePanel();
    Controls& c = m_controls;

    c.shortcutGrid = std::make_shared<Tovalin::Grid>();
    c.shortcutGrid->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    c.shortcutGrid->SetRowSpacing(12);
    // An automatic column shrinks to its longest label and stops at the maximum. If the longest
    // label needs 150, the column is 150 wide and the whole table 458 instead of 508.
    Tovalin::GridDefinition actionColumn(Tovalin::GridLength::Auto());
    actionColumn.SetMaximum(ShortcutActionColumnMax);
    c.shortcutGrid->AddColumnDefinition(std::move(actionColumn));
    // Adds columns 1 to 4 in the order gap, box, gap, box. The first box column is for the
    // annotation scope and the second for the global scope, matching the order of the cells passed
    // below.
    for (const double width : { ShortcutGapAfterAction, ShortcutBoxColumnWidth, ShortcutGapBetweenScopes, ShortcutBoxColumnWidth })
        c.shortcutGrid->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength(width)));
    // The grid measures an Auto column's cells at any width and then holds the column to its maximum, which
    // would cut a long label off; the label's own maximum makes it wrap within the column instead.
    const auto actionLabel = [this](std::string_view key) {
        std::shared_ptr<Tovalin::TextBlock> label = MakeSettingLabel(key);
        label->SetMaxWidth(ShortcutActionColumnMax);
        return label;
    };
    // The header must be added before the loop to be the first row. Its action label goes through
    // the same helper as the others, so it wraps at the same width.
    AddShortcutTableRow(actionLabel("scrivlet.shortcut.action"), MakeSettingLabel("scrivlet.shortcut.annotationScope"),
        MakeSettingLabel("scrivlet.shortcut.globalScope"));
    // The index ties HotKeyActions()[i] to the boxes in slot i, and HookChangeHandlers casts the
    // same i to InkCommand. All three must keep one order, or a row would name one command and
    // edit another.
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        std::shared_ptr<Tovalin::TextBlock> label = actionLabel(HotKeyActions()[i].labelKey);
        // A screen reader names both boxes by their command and tells the two apart by their column's scope.
        const std::pair<Tovalin::KeyGestureBox*, std::string_view> boxes[] = {
            { c.annotationHotKeyBoxes[i].get(), "scrivlet.shortcut.annotationScope" },
            { c.globalHotKeyBoxes[i].get(), "scrivlet.shortcut.globalScope" },
        };
        for (const auto& [box, scopeKey] : boxes) {
            // The label is still owned by the local pointer here; it is moved into the table only
            // after both boxes have been linked to it.
            Tovalin::AutomationProperties::SetLabeledBy(*box, label.get());
            BindLocalizedText(*box, Tovalin::AutomationProperties::HelpTextProperty(), MakeLocalizedText(std::string(scopeKey)));
        }
        AddShortcutTableRow(std::move(label), MakeShortcutCell(c.annotationHotKeyBoxes[i]),
            MakeShortcutCell(c.globalHotKeyBoxes[i]));
    }
    page->AddChild(c.shortcutGrid);
    page->AddChild(MakeSettingHint("scrivlet.settings.hotkeyHint"));

    // Starts without text. A report can be longer than the page is wide, so it wraps.
    c.hotKeyReportText = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*c.hotKeyReportText, 12);
    c.hotKeyReportText->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    // A fixed colour and not a theme resource, so it is the same red under the light and the dark
    // theme.
    c.hotKeyReportText->SetForeground(SettingsErrorTextColor);
    m_flowDirectionElements.push_back(c.hotKeyReportText);
    page->AddChild(c.hotKeyReportText);

    auto manual = std::make_shared<Tovalin::HyperlinkButton>();
    manual->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    BindLocalizedText(*manual, Tovalin::ContentControl::ContentProperty(), MakeLocalizedText("scrivlet.help.shortcutManual"));
    // The click changes no setting, so it needs no check of m_refreshing and can be hooked here,
    // apart from the change handlers.
    HookRoutedEvent(*manual, Tovalin::IClickableControl::ClickEvent(), [this](Tovalin::RoutedEventArgs&) { OpenShortcutManual(); });
    page->AddChild(std::move(manual));
    return page;
}

} // namespace Scrivlet
