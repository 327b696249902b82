/*
 * Checks how the settings window is put together and how it reacts, and compares drawings of its
 * tabs with reference images. Most tests share a fixture class that opens the window before the
 * body runs; they reach elements through the window's control table, or step from a known control
 * to its parent and then to siblings by index. Link clicks end in a fake launcher whose status the
 * test sets first and whose record of opened files and addresses it reads afterwards. Child
 * positions are written out as numbers, so a change in a page's order has to be followed here.
 */
#include "app/session/HotKeyActions.h"
#include "app/shell/InkApplication.h"
#include "app/windows/InkSettingsWindow.h"
#include "app/toolbar/InkToolbarIcons.h"
#include "app/windows/SupportLinks.h"

#include "tests/app/shell/ShellServicesFixture.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/WindowCpuFrames.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/Typeface.h"
#include "tovalin/controls/WrapPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/DropDownButton.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/runtime/ApplicationPaths.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include "tovalin/services/system/SystemDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::ShellServicesFixture;

// The text a content value shows: its string data, or the text of a text block.
std::string PagesShownText(const Tovalin::ContentValue& value)
{
    // String data wins; the element is looked at only when the value holds no string.
    if (const std::string* text = value.GetData().TryUnbox<std::string>())
        return *text;
    // A cast of a null element gives null again, so a value with neither a string nor an element
    // falls through to the empty result.
    if (const auto* block = dynamic_cast<const Tovalin::TextBlock*>(value.GetElement().get()))
        return block->GetText();
    // Other content, such as a panel, reads as empty text, so comparing it with an expected
    // caption fails that check without throwing.
    return {};
}

// Lets a test compare the caption of a button or item without caring whether it was given as a
// string or as a text block.
std::string PagesContentText(const Tovalin::ContentControl& control)
{
    return PagesShownText(control.GetContent());
}

// Gives the child at the index as a T and throws when it is null or of another type. Throwing is
// what allows a reference as the result and calls nested in one expression, because GoogleTest's
// fatal assertions work only in functions returning void; GoogleTest reports the exception as a
// failure of the running test. The index goes to the panel as it is, so tests check the child
// count first where a wrong count would matter.
template <class T>
T& PagesChild(const Tovalin::Panel& panel, std::size_t index)
{
    // The result is borrowed from the panel and holds only as long as the panel keeps that child.
    auto* child = dynamic_cast<T*>(panel.GetChildAt(index).get());
    if (child == nullptr)
        throw std::logic_error("unexpected child " + std::to_string(index));
    return *child;
}

// Takes exactly one step up and does not search further, so an element wrapped in a new container
// makes this throw until the test is adapted. A constant element still gives a changeable parent,
// which lets a test click controls it reached from a read-only reference.
template <class T>
T& PagesParent(const Tovalin::Visual& element)
{
    auto* parent = dynamic_cast<T*>(element.GetVisualParent());
    if (parent == nullptr)
        throw std::logic_error("unexpected parent");
    return *parent;
}

// The application over the fake platform with its catalogs, and its settings window open.
class SettingsPagesTest : public ::testing::Test {
protected:
    // Runs before each test body on a fresh fixture object, so no settings, clicks or launcher
    // records carry over from one test to the next.
    void SetUp() override
    {
        // The catalogs come first so that the window is built with its texts already available;
        // many checks compare with the English wording.
        shell.LoadCatalogs();
        App().OpenSettingsWindow();
        // A fatal failure in SetUp keeps the test body from running, which is why Window() and
        // Controls() may dereference the window without a check.
        ASSERT_NE(App().SettingsWindow(), nullptr);
    }

    InkApplication& App() const { return *shell.application; }
    InkSettingsWindow& Window() const { return *App().SettingsWindow(); }
    const InkSettingsWindow::Controls& Controls() const { return Window().GetControls(); }

    // Copies the current settings, changes only the locale and applies the whole set, so every
    // other setting keeps its value. The window is already open at this point.
    void UseLocale(const std::string& locale)
    {
        InkSettings edited = App().Settings();
        edited.locale = locale;
        App().ApplySettings(edited);
    }

    // The page that holds the element as a direct child.
    static Tovalin::StackPanel& PageOf(const Tovalin::Visual& element) { return PagesParent<Tovalin::StackPanel>(element); }

    ShellServicesFixture shell;
};

// Sends each locale through the same open window. Chinese gets its own documents, while Japanese
// and German fall back to the English ones.
TEST_F(SettingsPagesTest, TheLegalDocumentFollowsTheInterfaceLanguage)
{
    struct Case {
        const char* locale;
        // 0 asks for the licence and 1 for the privacy policy, as OpenLegalDocument takes them.
        int choice;
        const char* file;
    };
    const Case cases[] = {
        { "zh-CN", 1, "PRIVACY.zh-CN.txt" },
        { "zh-CN", 0, "LICENSE.zh-CN.txt" },
        { "ja", 1, "PRIVACY.en.txt" },
        { "en", 0, "LICENSE.en.txt" },
        { "de", 1, "PRIVACY.en.txt" },
        { "", 0, "LICENSE.en.txt" },
    };
    // The documents are expected beside the running program, which here is the test executable
    // itself.
    const std::filesystem::path folder = Tovalin::GetExecutablePath().parent_path();
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.locale) + " " + std::to_string(row.choice));
        UseLocale(row.locale);
        OpenLegalDocument(Window(), row.choice);
        // Has to be fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(shell.launcher->openedFiles.empty());
        // The list grows from row to row, so only its last entry belongs to this one. Neighbouring
        // rows expect different files, so a row that opened nothing would be compared with the
        // file of the row before and fail. Comparing as paths keeps differences in separators out
        // of the result where the platform accepts both kinds.
        EXPECT_EQ(std::filesystem::path(shell.launcher->openedFiles.back()), folder / row.file);
    }
    // The notices file has no language in its name, so the locale left over from the last row does
    // not show in the expected path.
    OpenThirdPartyNotices(Window());
    EXPECT_EQ(std::filesystem::path(shell.launcher->openedFiles.back()), folder / "THIRD-PARTY-NOTICES.txt");
}

// Clicks the real links one after another and follows the message line, which keeps its state
// between steps.
TEST_F(SettingsPagesTest, TheLegalLinksOpenTheirDocumentsAndTheLineUnderThemTellsOfTheLastAttempt)
{
    const Tovalin::TextBlock& message = *Controls().legalMessageText;
    Tovalin::StackPanel& about = PageOf(message);
    // The links are child 5 of the page, directly before the message line, which is child 6.
    auto& links = PagesChild<Tovalin::WrapPanel>(about, 5);
    ASSERT_EQ(links.GetChildCount(), 3u);
    auto link = [&](std::size_t index) -> Tovalin::HyperlinkButton& {
        return PagesChild<Tovalin::HyperlinkButton>(links, index);
    };
    EXPECT_EQ(PagesContentText(link(0)), "License terms");
    EXPECT_EQ(PagesContentText(link(1)), "Privacy policy");
    EXPECT_EQ(PagesContentText(link(2)), "Third-party notices");
    EXPECT_EQ(Tovalin::AutomationProperties::GetHelpText(link(0)), App().Localize("scrivlet.settings.legalDocumentHelp"));
    EXPECT_EQ(Tovalin::AutomationProperties::GetHelpText(link(1)), App().Localize("scrivlet.settings.legalDocumentHelp"));
    EXPECT_EQ(
        Tovalin::AutomationProperties::GetHelpText(link(2)), App().Localize("scrivlet.settings.thirdPartyNoticesHelp"));
    // Polite lets a screen reader announce the new text once it has finished speaking, without
    // interrupting.
    EXPECT_EQ(Tovalin::AutomationProperties::GetLiveSetting(message), Tovalin::AutomationLiveSetting::Polite);
    EXPECT_FALSE(message.GetIsVisible());

    // Each step: which link, the launcher's answer, then the line's text or nothing when hidden.
    struct Step {
        std::size_t link;
        // 0 stands for success; the other values used here, 4 and 7, both count as failure.
        std::int32_t status;
        const char* file;
        const char* shown;
    };
    // The order matters, since each step starts from the line the one before left. The second step
    // replaces the notices text with the one for documents, and the third hides it after the same
    // link succeeds. The fourth brings it back, and the last shows that success of a different
    // link, the notices, also clears a failure left by the privacy policy.
    const Step steps[] = {
        { 2, 7, "THIRD-PARTY-NOTICES.txt", "scrivlet.settings.thirdPartyNoticesFailed" },
        { 0, 4, "LICENSE.en.txt", "scrivlet.settings.legalDocumentFailed" },
        { 0, 0, "LICENSE.en.txt", nullptr },
        { 1, 7, "PRIVACY.en.txt", "scrivlet.settings.legalDocumentFailed" },
        { 2, 0, "THIRD-PARTY-NOTICES.txt", nullptr },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file + std::string(" ") + std::to_string(step.status));
        // Must be set before the click, because the launcher is asked during PerformClick and its
        // answer is checked right after.
        shell.launcher->status = step.status;
        link(step.link).PerformClick();
        // The fake launcher records the request even when it answers with a failure, so the file
        // can be checked in the failing steps too.
        EXPECT_EQ(std::filesystem::path(shell.launcher->openedFiles.back()).filename(), step.file);
        EXPECT_EQ(message.GetIsVisible(), step.shown != nullptr);
        // The text is compared only while the line is shown; what a hidden line still contains is
        // left open.
        if (step.shown != nullptr) {
            EXPECT_EQ(message.GetText(), App().Localize(step.shown));
        }
    }
}

// Builds its own shell, since SettingsPagesTest would have opened the window before the launcher
// could be taken away. With no launcher at all the user must see the same messages as after a
// failed attempt.
TEST(SettingsLegalDocuments, WithoutALauncherTheFailureShows)
{
    ShellServicesFixture shell;
    shell.platform->launcher = nullptr;
    shell.LoadCatalogs();
    shell.application->OpenSettingsWindow();
    InkSettingsWindow& window = *shell.application->SettingsWindow();
    const Tovalin::TextBlock& message = *window.GetControls().legalMessageText;
    OpenLegalDocument(window, 1);
    EXPECT_TRUE(message.GetIsVisible());
    EXPECT_EQ(message.GetText(), shell.application->Localize("scrivlet.settings.legalDocumentFailed"));
    // The line is already visible from the first attempt, so the changed text is what proves that
    // this call reported its own failure.
    OpenThirdPartyNotices(window);
    EXPECT_EQ(message.GetText(), shell.application->Localize("scrivlet.settings.thirdPartyNoticesFailed"));
}

TEST_F(SettingsPagesTest, TheComboBoxesListTheirChoicesInIndexOrder)
{
    // Collects the captions of a combo box in item order, so that one comparison covers order,
    // count and wording together.
    auto texts = [](const Tovalin::ComboBox& combo) {
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < combo.GetItemsView().GetCount(); ++i) {
            const auto* item = dynamic_cast<const Tovalin::ComboBoxItem*>(combo.GetItemsView().GetAt(i).GetElement().get());
            // An item of an unexpected kind adds an empty string and is not skipped, so the
            // entries after it keep their positions and the mismatch shows at the right place.
            shown.push_back(item != nullptr ? PagesContentText(*item) : std::string {});
        }
        return shown;
    };
    // Apart from the first entry, each language is listed under its own name for itself, not in
    // the interface language.
    EXPECT_EQ(texts(*Controls().languageBox),
        (std::vector<std::string> { "System default", "English", "简体中文", "Español", "Português (Brasil)", "日本語",
            "Deutsch", "Français" }));
    EXPECT_EQ(texts(*Controls().themeBox), (std::vector<std::string> { "Use system setting", "Light", "Dark" }));
    EXPECT_EQ(texts(*Controls().toolbarOrientationBox), (std::vector<std::string> { "Horizontal", "Vertical" }));
    for (const Tovalin::ComboBox* combo :
        { Controls().languageBox.get(), Controls().themeBox.get(), Controls().toolbarOrientationBox.get() }) {
        EXPECT_EQ(combo->GetMinWidth(), 180);
        EXPECT_EQ(combo->GetHeight(), 32);
    }
}

TEST_F(SettingsPagesTest, TheGeneralPageHoldsItsSixRowsAndTheAutomaticCheckExplainsItself)
{
    const InkSettingsWindow::Controls& c = Controls();
    // Two steps up: the box sits in its row's grid, and that grid sits in the page. PageOf takes
    // only one step and would throw here.
    Tovalin::StackPanel& general = PagesParent<Tovalin::StackPanel>(PagesParent<Tovalin::Grid>(*c.languageBox));
    ASSERT_EQ(general.GetChildCount(), 6u);
    const Tovalin::Control* controls[] = { c.languageBox.get(), c.startWithSystemSwitch.get(),
        c.notifyOnLaunchSwitch.get(), c.autoCheckUpdatesSwitch.get(), c.showToolbarOnStartSwitch.get(),
        c.confirmClearSwitch.get() };
    // Each row is a grid with the label as child 0 and the control as child 1. Comparing addresses
    // proves it is the very control from the table, in this order.
    for (std::size_t row = 0; row < 6; ++row)
        EXPECT_EQ(PagesChild<Tovalin::Grid>(general, row).GetChildAt(1).get(), controls[row]) << row;
    // The start-up row's label carries the message line under it, and names no Windows on another system.
    auto& startLabel = PagesChild<Tovalin::StackPanel>(PagesChild<Tovalin::Grid>(general, 1), 0);
    EXPECT_EQ(startLabel.GetChildAt(1).get(), c.startupMessageText.get());
    EXPECT_EQ(PagesChild<Tovalin::TextBlock>(startLabel, 0).GetText(), "Start when you sign in");
    // The description is filled in by hand, so the Windows label key can be checked on whatever
    // system runs the test.
    Tovalin::SystemDescription windows;
    windows.family = Tovalin::OperatingSystemFamily::Windows;
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(StartWithSystemLabelKey(windows), "scrivlet.settings.startWithSystem");

    // Row 3 is the automatic update check, counting from the language row as 0.
    auto& label = PagesChild<Tovalin::TextBlock>(PagesChild<Tovalin::Grid>(general, 3), 0);
    const Tovalin::ToggleSwitch& automatic = *c.autoCheckUpdatesSwitch;
    // The switch has no caption of its own in this row, so assistive technology takes its name
    // from the label it points to.
    EXPECT_EQ(Tovalin::AutomationProperties::GetLabeledBy(automatic).get(), &label);
    const std::string hint = App().Localize("scrivlet.settings.update.automaticHint");
    EXPECT_EQ(Tovalin::AutomationProperties::GetHelpText(automatic), hint);
    // Label and switch both carry the hint, so pointing at either one explains the setting. The
    // casts give both entries the one type that a braced list needs.
    for (const Tovalin::Control* tipped : { static_cast<const Tovalin::Control*>(&label),
             static_cast<const Tovalin::Control*>(&automatic) }) {
        EXPECT_EQ(Tovalin::ToolTip::GetInitialShowDelay(*tipped), 500);
        // The tip is a text block and not a bare string, which is what gives it a maximum width to
        // check.
        const auto* tip = dynamic_cast<const Tovalin::TextBlock*>(Tovalin::ToolTip::GetTip(*tipped).GetElement().get());
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->GetText(), hint);
        EXPECT_EQ(tip->GetMaxWidth(), 320);
    }
}

TEST_F(SettingsPagesTest, TheAccentButtonShowsItsSwatchAndValueAndOffersTwoRadioItems)
{
    const InkSettingsWindow::Controls& c = Controls();
    const Tovalin::DropDownButton& button = *c.accentButton;
    EXPECT_EQ(button.GetMinWidth(), 180);
    EXPECT_EQ(button.GetHeight(), 32);
    // The content is a panel, for which PagesContentText would return empty text, so its two
    // children are examined one by one.
    const auto* content = dynamic_cast<const Tovalin::StackPanel*>(button.GetContent().GetElement().get());
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->GetChildCount(), 2u);
    const auto& swatch = PagesChild<Tovalin::Border>(*content, 0);
    EXPECT_EQ(swatch.GetWidth(), 16);
    EXPECT_EQ(swatch.GetHeight(), 16);
    EXPECT_EQ(content->GetChildAt(1).get(), c.accentValueText.get());

    const auto* menu = dynamic_cast<const Tovalin::MenuFlyout*>(button.GetFlyout().get());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItems().size(), 2u);
    EXPECT_EQ(menu->GetItems()[0].GetElement().get(), c.followSystemAccentItem.get());
    EXPECT_EQ(menu->GetItems()[1].GetElement().get(), c.customAccentItem.get());
    // The radio type tells the user that the two items exclude each other. The second caption ends
    // in the single ellipsis character, not in three full stops.
    for (const auto& [item, text] : { std::pair { c.followSystemAccentItem.get(), "Follow system" },
             std::pair { c.customAccentItem.get(), "Custom color…" } }) {
        EXPECT_EQ(item->GetToggleType(), Tovalin::MenuItemToggleType::Radio);
        EXPECT_EQ(PagesShownText(item->GetHeader()), text);
    }
    // The label is not in the control table, so it is found as the first child of the row that
    // holds the button.
    const auto& row = PagesParent<Tovalin::Grid>(button);
    EXPECT_EQ(Tovalin::AutomationProperties::GetLabeledBy(button).get(), row.GetChildAt(0).get());
}

TEST_F(SettingsPagesTest, EachToolbarItemRowShowsTheToolbarsIconAndItsLabelBesideItsSwitch)
{
    const InkSettingsWindow::Controls& c = Controls();
    // The names follow the item index that toolItemSwitches and MakeToolbarItemIcon also use, so a
    // reordered item must move here as well. More names than InkToolbarItemCount would not
    // compile.
    const char* labels[InkToolbarItemCount] = { "Select", "Pen", "Highlighter", "Line", "Arrow", "Rectangle",
        "Ellipse", "Text", "Eraser", "Mosaic", "Ink fade", "Board", "Undo", "Redo", "Clear all marks" };
    for (std::size_t i = 0; i < InkToolbarItemCount; ++i) {
        SCOPED_TRACE(labels[i]);
        const auto& row = PagesParent<Tovalin::Grid>(*c.toolItemSwitches[i]);
        const auto& item = PagesChild<Tovalin::StackPanel>(row, 0);
        const auto& icon = PagesChild<Tovalin::PathIcon>(item, 0);
        // A newly made icon for the same index serves as the measure, so the width need not be
        // repeated here as a number.
        EXPECT_EQ(icon.GetWidth(), MakeToolbarItemIcon(i)->GetWidth());
        const auto& label = PagesChild<Tovalin::TextBlock>(item, 1);
        EXPECT_EQ(label.GetText(), labels[i]);
        EXPECT_EQ(Tovalin::AutomationProperties::GetLabeledBy(*c.toolItemSwitches[i]).get(), &label);
    }
    // With fifteen items the count comes to 4 + 15 + 1 = 20.
    const Tovalin::StackPanel& page = PageOf(*c.restoreVisibilityButton);
    // Layout, position, heading, hint, fifteen items, then the reset button.
    EXPECT_EQ(page.GetChildCount(), 4 + InkToolbarItemCount + 1);
    // The cast to a reference throws std::bad_cast if the control is not a Button, which also
    // fails the test.
    EXPECT_EQ(PagesContentText(dynamic_cast<const Tovalin::Button&>(*c.restoreVisibilityButton)),
        "Restore default visibility");
}

TEST_F(SettingsPagesTest, TheShortcutTableHasAHeaderAndOneRowPerCommandWithBothBoxes)
{
    const InkSettingsWindow::Controls& c = Controls();
    const Tovalin::Grid& grid = *c.shortcutGrid;
    // Columns 0, 2 and 4 hold cells; 1 and 3 are only gaps, 16 and 12 wide.
    const auto columns = grid.GetColumnDefinitions();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_TRUE(columns[0].Length.IsAuto());
    EXPECT_EQ(columns[0].GetMaximum(), 200);
    // The first entry only fills the place of the automatic column, which is checked above; the
    // loop starts at 1.
    const double widths[] = { 0, 16, 140, 12, 140 };
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(columns[i].Length.GetValue(), widths[i]) << i;
    // One row more than there are commands, for the header.
    ASSERT_EQ(grid.GetRowDefinitionCount(), InkCommandCount + 1);
    // Three cells a row: the header's labels stand alone, each command's label sits in a 32-high frame.
    ASSERT_EQ(grid.GetChildCount(), 3 * (InkCommandCount + 1));
    EXPECT_NE(dynamic_cast<const Tovalin::TextBlock*>(grid.GetChildAt(0).get()), nullptr);
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        // Children are stored row by row, three to a row, with the header as children 0 to 2.
        // Command 0 therefore starts at child 3 with its boxes at 4 and 5, and command 2 starts at
        // 9 with its boxes at 10 and 11.
        const std::size_t first = 3 * (i + 1);
        const auto* frame = dynamic_cast<const Tovalin::Border*>(grid.GetChildAt(first).get());
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_EQ(frame->GetMinHeight(), 32);
        const auto* label = dynamic_cast<const Tovalin::TextBlock*>(frame->GetChild().get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), App().Localize(HotKeyActions()[i].labelKey));
        // Each box inside its validation cell, the annotation one in column 2, the global one in column 4.
        const std::pair<std::size_t, const Tovalin::KeyGestureBox*> cells[] = {
            { 2, c.annotationHotKeyBoxes[i].get() },
            { 4, c.globalHotKeyBoxes[i].get() },
        };
        // Child order and column number differ because the gap columns hold no child: the child
        // after the label belongs to column 2 and the next one to column 4.
        for (std::size_t cell = 0; cell < 2; ++cell) {
            const auto* presenter = dynamic_cast<const Tovalin::ValidationPresenter*>(grid.GetChildAt(first + 1 + cell).get());
            ASSERT_NE(presenter, nullptr);
            EXPECT_EQ(presenter->GetContent().GetElement().get(), cells[cell].second);
            // The column is stored as an int property on the presenter, the grid's direct child,
            // not on the box inside it.
            EXPECT_EQ(presenter->GetValue<int>(Tovalin::Grid::ColumnProperty()), static_cast<int>(cells[cell].first));
        }
    }
    const Tovalin::StackPanel& page = PageOf(grid);
    ASSERT_EQ(page.GetChildCount(), 4u);
    EXPECT_EQ(page.GetChildAt(2).get(), c.hotKeyReportText.get());
    EXPECT_EQ(PagesContentText(PagesChild<Tovalin::HyperlinkButton>(page, 3)), "Keyboard shortcuts in the manual");
}

// Fixes the order of the About page by comparing children with the control table. Child 5, the
// panel of legal links, is covered by the test that clicks them.
TEST_F(SettingsPagesTest, TheAboutPagePutsTheUpdateSectionBetweenTheProductRowAndTheDescription)
{
    const InkSettingsWindow::Controls& c = Controls();
    const Tovalin::StackPanel& about = PageOf(*c.legalMessageText);
    ASSERT_EQ(about.GetChildCount(), 7u);
    const auto& product = PagesChild<Tovalin::Grid>(about, 0);
    EXPECT_EQ(product.GetChildAt(1).get(), c.updateActionButton.get());
    const auto& identity = PagesChild<Tovalin::WrapPanel>(product, 0);
    EXPECT_EQ(PagesChild<Tovalin::TextBlock>(identity, 0).GetText(), "Scrivlet");
    EXPECT_EQ(PagesChild<Tovalin::TextBlock>(identity, 1).GetText(), "Version 1.2.3");
    EXPECT_EQ(about.GetChildAt(1).get(), c.updateStatusText.get());
    EXPECT_EQ(about.GetChildAt(2).get(), c.updateChoicePanel.get());
    EXPECT_EQ(about.GetChildAt(3).get(), c.cancelDownloadButton.get());
    EXPECT_EQ(PagesChild<Tovalin::TextBlock>(about, 4).GetText(), App().Localize("scrivlet.settings.aboutBody"));
    EXPECT_EQ(about.GetChildAt(6).get(), c.legalMessageText.get());
    ASSERT_EQ(c.updateChoicePanel->GetChildCount(), 2u);
    EXPECT_EQ(PagesContentText(PagesChild<Tovalin::Button>(*c.updateChoicePanel, 0)), "Later");
    EXPECT_EQ(c.updateChoicePanel->GetChildAt(1).get(), c.skipVersionButton.get());
    EXPECT_EQ(PagesContentText(*c.skipVersionButton), "Skip this version");
    EXPECT_EQ(PagesContentText(*c.cancelDownloadButton), "Cancel download");
    EXPECT_EQ(Tovalin::AutomationProperties::GetLiveSetting(*c.updateStatusText), Tovalin::AutomationLiveSetting::Polite);

    // The notice stands apart from the page and lets the pointer through.
    const Tovalin::Overlay& notice = *c.upToDateNotice;
    // Without a visual parent the notice takes no room in the page's layout, and the page's count
    // of seven children does not include it.
    EXPECT_EQ(notice.GetVisualParent(), nullptr);
    EXPECT_FALSE(notice.GetIsHitTestVisible());
    EXPECT_FALSE(notice.GetVisualOption());
    const auto* frame = dynamic_cast<const Tovalin::Border*>(notice.GetContent().GetElement().get());
    ASSERT_NE(frame, nullptr);
    const auto* text = dynamic_cast<const Tovalin::TextBlock*>(frame->GetChild().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "This is the latest version.");
    EXPECT_EQ(Tovalin::AutomationProperties::GetLiveSetting(*text), Tovalin::AutomationLiveSetting::Polite);
}

// Lets the mail link fail and the manual link succeed after it, so the message is seen to appear
// and then to go away.
TEST_F(SettingsPagesTest, TheHelpLinksOpenTheManualAndTheMailAndTheTableListsEveryCommand)
{
    const InkSettingsWindow::Controls& c = Controls();
    const Tovalin::StackPanel& help = PageOf(*c.helpMessageText);
    // Links, message, nine texts, the table.
    ASSERT_EQ(help.GetChildCount(), 12u);
    EXPECT_EQ(Tovalin::AutomationProperties::GetLiveSetting(*c.helpMessageText), Tovalin::AutomationLiveSetting::Polite);
    const auto& links = PagesChild<Tovalin::WrapPanel>(help, 0);
    auto& manual = PagesChild<Tovalin::HyperlinkButton>(links, 0);
    auto& mail = PagesChild<Tovalin::HyperlinkButton>(links, 1);
    EXPECT_EQ(PagesContentText(manual), "Online manual");
    EXPECT_EQ(PagesContentText(mail), std::string(SupportEmailAddress));
    // Without a browser the message still gives the manual's address.
    EXPECT_NE(c.helpMessageText->GetText().find(DocumentationUrl(false)), std::string::npos)
        << c.helpMessageText->GetText();

    // If no mail program can be started, the message has to name the address so that the user can
    // still write to it.
    shell.launcher->status = 7;
    mail.PerformClick();
    // A fatal check on the count protects the indexing below, and shows that the click made
    // exactly one request.
    ASSERT_EQ(shell.launcher->openedUris.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the rest.
    EXPECT_EQ(shell.launcher->openedUris[0].rfind("mailto:", 0), 0u);
    EXPECT_TRUE(c.helpMessageText->GetIsVisible());
    EXPECT_NE(c.helpMessageText->GetText().find(std::string(SupportEmailAddress)), std::string::npos);
    shell.launcher->status = 0;
    manual.PerformClick();
    ASSERT_EQ(shell.launcher->openedUris.size(), 2u);
    EXPECT_EQ(shell.launcher->openedUris[1].rfind("https://", 0), 0u);
    // Success of one link hides the message that the failure of the other had left.
    EXPECT_FALSE(c.helpMessageText->GetIsVisible());

    // The last of the twelve children. Unlike the table on the shortcuts page it has no gap
    // columns, and its labels stand in the cells without a frame.
    const Tovalin::Grid& table = PagesChild<Tovalin::Grid>(help, 11);
    EXPECT_EQ(table.GetRowDefinitionCount(), InkCommandCount + 1);
    EXPECT_EQ(table.GetColumnDefinitions().size(), 3u);
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        // The same numbering as in the shortcut table: three cells a row with the header first, so
        // command 1 has its label at child 6 and its two key texts at 7 and 8.
        const auto& label = PagesChild<Tovalin::TextBlock>(table, 3 * (i + 1));
        EXPECT_EQ(label.GetText(), App().Localize(HotKeyActions()[i].labelKey)) << i;
        EXPECT_EQ(table.GetChildAt(3 * (i + 1) + 1).get(), c.shortcutReferenceAnnotation[i].get());
        EXPECT_EQ(table.GetChildAt(3 * (i + 1) + 2).get(), c.shortcutReferenceGlobal[i].get());
    }
}

} // namespace
} // namespace Scrivlet

namespace Scrivlet {
namespace {

// Every tab of the window as it opens with the default settings, drawn on the CPU in the Fluent theme the
// platform's colours ask for, in the pictures' font.
TEST(SettingsWindowPictures, EveryTabInBothVariants)
{
    const Tovalin::Testing::ReferenceVariant variants[] = {
        { Tovalin::Testing::ReferenceTheme::Light, 1.0 },
        { Tovalin::Testing::ReferenceTheme::Dark, 1.0 },
    };
    const std::pair<InkSettingsWindow::Tab, const char*> tabs[] = {
        { InkSettingsWindow::Tab::General, "general" },
        { InkSettingsWindow::Tab::Appearance, "appearance" },
        { InkSettingsWindow::Tab::Toolbar, "toolbar" },
        { InkSettingsWindow::Tab::Shortcuts, "shortcuts" },
        { InkSettingsWindow::Tab::About, "about" },
        { InkSettingsWindow::Tab::Help, "help" },
    };
    for (const Tovalin::Testing::ReferenceVariant& variant : variants) {
        // Each variant gets a new application and window, so nothing from the light pictures can
        // carry over into the dark ones.
        ShellServicesFixture shell;
        InkApplication& application = *shell.application;
        shell.LoadCatalogs();
        // Colours and theme are set before the window opens, so it is styled with them from the
        // start.
        application.ApplyPlatformColors(variant.PlatformColors());
        application.SetTheme(
            std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(Tovalin::Themes::Fluent::FluentThemeOptions {}));
        application.OpenSettingsWindow();
        InkSettingsWindow& window = *application.SettingsWindow();
        // A fixed font family keeps the pictures from depending on the default font of the
        // machine.
        window.SetFontFamily(Tovalin::FontFamily { Tovalin::Testing::ReferenceFontFamily });
        Tovalin::Testing::WindowCpuFrames frames(window);
        auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
        for (const auto& [tab, state] : tabs) {
            const std::string name = Tovalin::Testing::ReferenceImageName("settingswindow", state, variant.Name());
            SCOPED_TRACE(name);
            window.SelectTab(tab);
            // The picture is taken after the second pass, so work that the first drawing put in
            // the queue, and a client size that changed with the new tab, are taken into account
            // before the comparison.
            for (int pass = 0; pass < 2; ++pass) {
                application.Dispatcher().ProcessQueue();
                window.GetPresentationServices()->ApplyPendingStyles();
                // Rounds up to whole pixels, so a client width of 600.25 becomes 601 and its
                // partly covered last column is kept.
                backend.clientPixelSize = { static_cast<std::int32_t>(std::ceil(backend.clientSize.width)),
                    static_cast<std::int32_t>(std::ceil(backend.clientSize.height)) };
                frames.Render();
            }
            // Not fatal, so one differing tab does not keep the remaining tabs from being
            // compared.
            EXPECT_TRUE(
                Tovalin::Testing::MatchesReferenceImage(Tovalin::Testing::ImageOfCpuFrame(frames.surface), name));
        }
    }
}

} // namespace
} // namespace Scrivlet

namespace Scrivlet {
namespace {

// Laid out in a language with long labels: the action column wraps at 200 while both shortcut columns keep
// 140, and every command row is at least as high as its boxes while the header row is not held to that.
TEST_F(SettingsPagesTest, LongLabelsWrapInTheActionColumnAndTheShortcutColumnsKeepTheirWidth)
{
    UseLocale("pt-BR");
    // Fetched after the locale change, so the test measures the grid that the window holds from
    // then on.
    Tovalin::Grid& grid = *Controls().shortcutGrid;
    const double unbounded = std::numeric_limits<double>::infinity();
    // Without an outer limit the grid asks for its natural size, so the action column's own
    // maximum of 200 is what forces a label to wrap. Arranging at exactly that size leaves no
    // spare room to spread over the columns.
    grid.Measure({ unbounded, unbounded });
    const Tovalin::Size desired = grid.GetDesiredSize();
    grid.Arrange({ 0, 0, desired.width, desired.height });
    // Read after Arrange, because the actual sizes are a result of the layout.
    const auto columns = grid.GetColumnDefinitions();
    EXPECT_LE(columns[0].GetActualSize(), 200);
    EXPECT_EQ(columns[2].GetActualSize(), 140);
    EXPECT_EQ(columns[4].GetActualSize(), 140);
    EXPECT_LT(grid.GetRowDefinition(0).GetActualSize(), 32);
    bool someLabelWraps = false;
    for (std::size_t row = 1; row <= InkCommandCount; ++row) {
        EXPECT_GE(grid.GetRowDefinition(row).GetActualSize(), 32) << row;
        // A row higher than 32 has outgrown its minimum, which is taken as the sign of a label on
        // more than one line.
        someLabelWraps = someLabelWraps || grid.GetRowDefinition(row).GetActualSize() > 32;
    }
    // Nothing is cut off: every label fits the column it sits in.
    for (std::size_t i = 0; i < grid.GetChildCount(); i += 3)
        EXPECT_LE(grid.GetChildAt(i)->GetDesiredSize().width, columns[0].GetActualSize()) << i / 3;
    // Guards the test itself: if all labels were short, the limits above would hold without any
    // wrapping having taken place.
    EXPECT_TRUE(someLabelWraps) << "no label is long enough to show the wrapping";
}

} // namespace
} // namespace Scrivlet
