/*
 * Exercises the settings window end to end on a fake platform: its frame and tabs, its width,
 * reading direction, the way controls and the settings record follow each other, and its behaviour
 * by keyboard and on closing. The tests run their bodies inside the shell's RunThen, usually
 * through WithSettingsWindow, which opens the window and passes it on. Input goes in through the
 * window's fake backend, and answers from the startup task manager or a deferred close take effect
 * only when the test drains the dispatcher queue. Table-driven tests build a fresh shell for each
 * row, so no settings carry over.
 */
#include "app/shell/InkApplication.h"
#include "app/windows/InkSettingsWindow.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/support/FakeAssetProvider.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FakeStartupTaskManager.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/presentation/WindowKind.h"
#include "tovalin/presentation/WindowCloseReason.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::InkApplicationOnFakePlatform;

// Runs the application, opens the settings window and hands it to the test.
void WithSettingsWindow(InkApplicationOnFakePlatform& shell, const std::function<void(InkSettingsWindow&)>& test)
{
    // The body runs as a callback of the shell. If the window did not open, the ASSERT leaves only
    // this callback, so the test body is skipped and the failure recorded, while the caller
    // carries on after WithSettingsWindow.
    shell.RunThen([&] {
        shell.application->OpenSettingsWindow();
        InkSettingsWindow* window = shell.application->SettingsWindow();
        ASSERT_NE(window, nullptr);
        test(*window);
    });
}

void WithSettingsWindow(const std::function<void(InkSettingsWindow&)>& test)
{
    // This shell ends with the call, so a test that has to prepare the platform or reach the
    // application passes its own shell to the other overload.
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, test);
}

// Gives an empty string when the header is no text block, so a wrong header shows up as a failed
// comparison instead of a null dereference.
std::string TabHeaderText(const Tovalin::TabItem& tab)
{
    auto* header = dynamic_cast<Tovalin::TextBlock*>(tab.GetHeader().GetElement().get());
    return header == nullptr ? std::string() : header->GetText();
}

template <typename T>
T FrameTestResource(Tovalin::StyledObject& element, std::string_view name)
{
    // EXPECT is used because a fatal googletest assertion can only stand in a function returning
    // void, and this one returns the value. The resource name is added to the message, since
    // several lookups share this line.
    Tovalin::ValueBox value;
    EXPECT_EQ(element.TryFindResource(Tovalin::ResourceKey<>(name), &typeid(T), value),
        Tovalin::ResourceLookupStatus::Found)
        << name;
    return value.Unbox<T>();
}


TEST(SettingsWindowFrame, IsAFixedDialogWithItsOwnTitleBarAndSixTabs)
{
    WithSettingsWindow([](InkSettingsWindow& window) {
        EXPECT_EQ(window.GetKind(), Tovalin::WindowKind::Dialog);
        EXPECT_EQ(window.GetModality(), Tovalin::WindowModality::Modeless);
        EXPECT_FALSE(window.GetCanResize());
        EXPECT_FALSE(window.GetCanMinimize());
        EXPECT_FALSE(window.GetCanMaximize());
        EXPECT_TRUE(window.GetShowInTaskbar());
        EXPECT_TRUE(window.GetContentProvidesTitleBar());
        EXPECT_EQ(window.GetMinSize(), (Tovalin::Size { 320, 352 }));
        EXPECT_EQ(window.GetMaxSize(), (Tovalin::Size { 800, 752 }));
        EXPECT_EQ(window.GetTitle(), "Scrivlet Settings");
        ASSERT_NE(window.GetTitleBar(), nullptr);
        EXPECT_FALSE(window.GetTitleBar()->GetIcon().IsEmpty());

        const InkSettingsWindow::Controls& controls = window.GetControls();
        const Tovalin::TabControl& tabs = *controls.tabControl;
        const std::vector<std::string> headers = { "General", "Appearance", "Toolbar", "Shortcuts", "About", "Help" };
        // Has to hold before the loop, which takes one tab for each expected header by index.
        ASSERT_EQ(tabs.GetItemCount(), headers.size());
        for (std::size_t i = 0; i < headers.size(); ++i) {
            auto* tab = dynamic_cast<Tovalin::TabItem*>(tabs.GetItemAt(i).GetElement().get());
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(TabHeaderText(*tab), headers[i]);
            auto* viewer = dynamic_cast<Tovalin::ScrollViewer*>(tab->GetContentElement().get());
            ASSERT_NE(viewer, nullptr);
            // Only the long shortcut table always shows its scroll bar.
            EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(),
                i == 3 ? Tovalin::ScrollBarVisibility::Visible : Tovalin::ScrollBarVisibility::Auto);
        }
        // Ties the named fields to their positions: other tests reach the Help page through
        // helpTab and expect the tab order to agree with it.
        EXPECT_EQ(tabs.GetItemAt(4).GetElement(), controls.aboutTab);
        EXPECT_EQ(tabs.GetItemAt(5).GetElement(), controls.helpTab);
        // It opens on its first page, whose content the tab control shows.
        EXPECT_EQ(tabs.GetSelectedIndex(), 0);
        auto* general = dynamic_cast<Tovalin::TabItem*>(tabs.GetItemAt(0).GetElement().get());
        ASSERT_NE(general, nullptr);
        // Compares the element itself, not its text: the tab control must show the very content
        // object that the first tab holds.
        EXPECT_EQ(tabs.GetSelectedContent().GetElement(), general->GetContentElement());
        EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::General);
    });
}

TEST(SettingsWindowFrame, ItsWidthFitsTheShortcutTableAndFollowsTheLanguage)
{
    InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        // The window is constructed directly and not through OpenSettingsWindow. Its requested
        // size can be read without opening it, and it still follows later settings changes.
        auto window = std::make_shared<InkSettingsWindow>(application);
        const InkSettingsWindow::Controls& controls = window->GetControls();
        // Works out the width on its own from the table and the theme, so the window's figure is
        // checked against a second calculation. Measuring without a limit gives the grid its
        // natural width, and the fixed 4, the side paddings, the margins and the scroll bar are
        // added. The sum is rounded up to a whole number: 612.3 becomes 613.
        auto expectedWidth = [&] {
            const double infinite = std::numeric_limits<double>::infinity();
            controls.shortcutGrid->Measure({ infinite, infinite });
            const auto padding = FrameTestResource<Tovalin::Thickness>(*controls.tabControl, "TabControlPadding");
            const auto margin = FrameTestResource<Tovalin::Thickness>(*controls.tabControl, "TabControlContentMargin");
            const auto bar = FrameTestResource<double>(*controls.tabControl, "ScrollBarExpandedSize");
            return std::ceil(controls.shortcutGrid->GetDesiredSize().width + 4 + padding.left + padding.right
                + margin.left + margin.right + bar);
        };
        const double english = expectedWidth();
        EXPECT_GT(english, 300);
        EXPECT_EQ(window->GetRequestedClientSize().width, english);
        // The two shortcut columns are never squeezed by a long label.
        EXPECT_EQ(controls.shortcutGrid->GetColumnDefinitions()[2].GetActualSize(), 140);
        EXPECT_EQ(controls.shortcutGrid->GetColumnDefinitions()[4].GetActualSize(), 140);
        // The first column may take what its labels need, but only up to 200, while the two
        // columns above stay at exactly 140.
        EXPECT_LE(controls.shortcutGrid->GetColumnDefinitions()[0].GetActualSize(), 200);

        // German labels are longer; the width follows them.
        InkSettings edited = application.Settings();
        // The change is made on a copy and handed to ApplySettings, which must bring the window
        // along: its title and its requested width are expected to be new as soon as the call
        // returns.
        edited.locale = "de";
        application.ApplySettings(edited);
        EXPECT_EQ(window->GetTitle(), "Scrivlet-Einstellungen");
        // The grid is measured again because its labels have changed. The final inequality keeps
        // the test meaningful, since two equal widths would also match a window that never
        // followed the language.
        const double german = expectedWidth();
        EXPECT_EQ(window->GetRequestedClientSize().width, german);
        EXPECT_NE(german, english);
    });
}

// The program ships no right-to-left catalog; a test one makes the culture selectable.
struct RightToLeftCatalog {
    explicit RightToLeftCatalog(InkApplication& application, const std::string& culture)
        : assets(false)
    {
        // For "ar" this yields {"locale":"ar","messages":{"scrivlet.app.name":"S"}}, served as
        // i18n/ar.json. A single message is enough, because the test looks at the culture and the
        // reading direction, not at the texts.
        const std::string catalog = "{\"locale\":\"" + culture + "\",\"messages\":{\"scrivlet.app.name\":\"S\"}}";
        // The provider has to be mounted before LoadCatalogs, which looks under the same package
        // name in this asset manager.
        mount = assets.Mount(std::make_shared<Tovalin::Testing::FakeAssetProvider>(
            "com.example.rtl", std::map<std::string, std::string> { { "i18n/" + culture + ".json", catalog } }));
        application.Localization().LoadCatalogs(assets, Tovalin::AssetUri::Parse("asset://com.example.rtl/i18n/"));
    }

    // Members are destroyed in reverse order, so the mount handle goes before the manager that
    // issued it. Keep the two in this order.
    Tovalin::AssetManager assets;
    Tovalin::AssetMountHandle mount;
};

// A theme without any resources: the tab control's sizes cannot be found.
class FrameTestBareTheme final : public Tovalin::ThemeBuilder {
public:
    void Build(const std::optional<Tovalin::PlatformColorValues>&, Tovalin::ThemePackage&) override {}
};

TEST(SettingsWindowFrame, AThemeWithoutTheTabSizesLeavesTheWindowUnbuilt)
{
    InkApplicationOnFakePlatform shell({ true, std::make_unique<FrameTestBareTheme>(), "en-US" });
    shell.RunThen([&] {
        // The exception has to come out of the constructor itself. If construction succeeds, the
        // next line records a failure; an exception of another type is not caught here and is not
        // accepted as the expected result.
        try {
            InkSettingsWindow window(*shell.application);
            ADD_FAILURE() << "built without the theme's sizes";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Resource was not found in the active styling scope.");
        }
        EXPECT_EQ(shell.application->SettingsWindow(), nullptr);
    });
}

TEST(SettingsWindowFrame, TextsReadRightToLeftUnderARightToLeftLanguageAndBack)
{
    // The list mixes bare languages with a regional form, "ar-EG", and with "az-Arab", where the
    // script subtag and not the language calls for right to left. A check against a fixed list of
    // whole culture names would miss the last two.
    for (const char* culture : { "ar", "he", "fa", "ur", "yi", "ps", "ar-EG", "az-Arab" }) {
        SCOPED_TRACE(culture);
        // A new shell for each culture keeps the catalog loaded for one from being available to
        // the next.
        InkApplicationOnFakePlatform shell;
        WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
            // Reads the directions afresh at each call, in the order of the window's list, so a
            // single element left behind makes the whole comparison fail.
            auto directions = [&] {
                std::vector<Tovalin::FlowDirection> seen;
                for (const auto& element : window.FlowDirectionElements())
                    seen.push_back(element->GetFlowDirection());
                return seen;
            };
            // Without a lower bound an empty list would pass: the seen and the expected vectors
            // would both be empty and equal at every step.
            ASSERT_GT(window.FlowDirectionElements().size(), 64u);
            const std::vector<Tovalin::FlowDirection> leftToRight(
                window.FlowDirectionElements().size(), Tovalin::FlowDirection::LeftToRight);
            const std::vector<Tovalin::FlowDirection> rightToLeft(
                window.FlowDirectionElements().size(), Tovalin::FlowDirection::RightToLeft);
            EXPECT_EQ(directions(), leftToRight);

            // The catalog must be loaded before the culture is applied, or the culture would not
            // be there to choose. It stays alive to the end of this callback, past the switch back
            // to English.
            RightToLeftCatalog catalog(*shell.application, culture);
            shell.application->Settings().locale = culture;
            shell.application->ApplyCulture();
            // Stops here if another culture was picked instead, since the direction check that
            // follows would then say nothing about this one.
            ASSERT_EQ(shell.application->Localization().CurrentCulture(), culture);
            EXPECT_EQ(directions(), rightToLeft);

            shell.application->Settings().locale = "en";
            shell.application->ApplyCulture();
            EXPECT_EQ(directions(), leftToRight);
        });
    }
}

TEST(SettingsWindowFrame, ShowingTheSettingsNeverWritesThemBack)
{
    InkApplicationOnFakePlatform shell;
    // The file must be written before WithSettingsWindow runs the application, so that the window
    // is filled from these values and not from the defaults.
    shell.WriteSettingsFile({ { "locale", "it" }, { "theme", "dark" }, { "toolbarOrientation", "vertical" },
        { "notifyOnLaunch", "false" }, { "confirmClear", "true" } });
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        InkApplication& application = *shell.application;
        // Taken after the window has opened. Writing to Settings() directly leaves this number
        // alone, so finding it unchanged at the end shows that RefreshPage moved the controls
        // without applying anything.
        const std::uint64_t generation = application.SettingsGeneration();
        const InkSettingsWindow::Controls& controls = window.GetControls();
        // "it" is not offered: the box shows the system default, the record keeps "it".
        EXPECT_EQ(controls.languageBox->GetSelectedIndex(), 0);
        EXPECT_EQ(controls.themeBox->GetSelectedIndex(), 2);
        EXPECT_EQ(controls.toolbarOrientationBox->GetSelectedIndex(), 1);
        EXPECT_FALSE(controls.notifyOnLaunchSwitch->GetIsChecked());
        EXPECT_TRUE(controls.confirmClearSwitch->GetIsChecked());

        // Changes made elsewhere show at the next refresh, again without an echo.
        application.Settings().hiddenToolbarItems[3] = true;
        application.Settings().locale = "ja";
        application.Settings().confirmClear = false;
        window.RefreshPage();
        // The switches show the opposite of the hidden flags: flag 3 set to true leaves switch 3
        // off. Its neighbour still being on shows that the refresh keeps the indexes aligned.
        EXPECT_FALSE(controls.toolItemSwitches[3]->GetIsChecked());
        EXPECT_TRUE(controls.toolItemSwitches[4]->GetIsChecked());
        EXPECT_EQ(controls.languageBox->GetSelectedIndex(), 5);
        EXPECT_FALSE(controls.confirmClearSwitch->GetIsChecked());
        EXPECT_FALSE(window.IsRefreshing());
        EXPECT_EQ(application.SettingsGeneration(), generation);
        EXPECT_EQ(application.Settings().locale, "ja");
    });
}

TEST(SettingsWindowFrame, EachBoxAndSwitchAppliesItsOneField)
{
    struct Case {
        const char* name;
        // Each row pairs a change to the controls with a test on the resulting settings. Both are
        // functions because neither the window nor the application exists yet when the table is
        // built.
        std::function<void(const InkSettingsWindow::Controls&)> change;
        std::function<bool(const InkSettings&)> applied;
    };
    // Takes a pointer to a member of Controls, not a control, since each row gets its own window
    // later. The returned function captures by value because it outlives this call's parameters.
    auto select = [](std::shared_ptr<Tovalin::ComboBox> InkSettingsWindow::Controls::*box, int index) {
        return [box, index](const InkSettingsWindow::Controls& c) { (c.*box)->SetSelectedIndex(index); };
    };
    // Each switch is flipped from what the defaults show; the field must follow.
    auto toggle = [](std::shared_ptr<Tovalin::ToggleSwitch> InkSettingsWindow::Controls::*member) {
        return [member](const InkSettingsWindow::Controls& c) { (c.*member)->SetIsChecked(!(c.*member)->GetIsChecked()); };
    };
    // Compares with a default-constructed record, so the same check serves fields that start true
    // and fields that start false. If the default is true, the switch shows on, toggle turns it
    // off, and false differs from true. This holds only while the shell starts from the defaults.
    auto follows = [](bool InkSettings::*field) {
        return [field](const InkSettings& s) { return s.*field != InkSettings {}.*field; };
    };
    using C = InkSettingsWindow::Controls;
    // Box rows select by index, so they also fix the order of the items: for languages 2 is zh-CN,
    // 4 is pt-BR and 6 is de. The last row checks item 0 as well, to show that hiding item 1
    // touches only its own flag.
    const Case cases[] = {
        { "language de", select(&C::languageBox, 6), [](const InkSettings& s) { return s.locale == "de"; } },
        { "language zh-CN", select(&C::languageBox, 2), [](const InkSettings& s) { return s.locale == "zh-CN"; } },
        { "language pt-BR", select(&C::languageBox, 4), [](const InkSettings& s) { return s.locale == "pt-BR"; } },
        { "theme light", select(&C::themeBox, 1), [](const InkSettings& s) { return s.theme == InkThemeMode::Light; } },
        { "theme dark", select(&C::themeBox, 2), [](const InkSettings& s) { return s.theme == InkThemeMode::Dark; } },
        { "vertical toolbar", select(&C::toolbarOrientationBox, 1),
            [](const InkSettings& s) { return s.toolbarOrientation == InkToolbarOrientation::Vertical; } },
        { "notify", toggle(&C::notifyOnLaunchSwitch), follows(&InkSettings::notifyOnLaunch) },
        { "checks", toggle(&C::autoCheckUpdatesSwitch), follows(&InkSettings::autoCheckUpdates) },
        { "toolbar at start", toggle(&C::showToolbarOnStartSwitch), follows(&InkSettings::showToolbarOnStart) },
        { "confirm clear", toggle(&C::confirmClearSwitch), follows(&InkSettings::confirmClear) },
        { "remember position", toggle(&C::rememberToolbarPositionSwitch), follows(&InkSettings::rememberToolbarPosition) },
        { "pen hidden", [](const C& c) { c.toolItemSwitches[1]->SetIsChecked(false); },
            [](const InkSettings& s) { return s.hiddenToolbarItems[1] && !s.hiddenToolbarItems[0]; } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Built anew for each row: toggle flips whatever the switch shows, and follows compares
        // with the defaults, so a change left over from an earlier row would upset both.
        InkApplicationOnFakePlatform shell;
        WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
            InkApplication& application = *shell.application;
            const std::uint64_t generation = application.SettingsGeneration();
            row.change(window.GetControls());
            EXPECT_TRUE(row.applied(application.Settings()));
            // Only a rise is required, not a step of exactly one. It shows that the change went
            // through the application and did not merely alter the record.
            EXPECT_GT(application.SettingsGeneration(), generation);
        });
    }
}

TEST(SettingsWindowFrame, TheFirstLanguageItemFollowsTheSystemAndRestoreShowsEveryTool)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        InkApplication& application = *shell.application;
        const InkSettingsWindow::Controls& controls = window.GetControls();
        // Choosing a language takes effect at once: the title is already French when the call
        // returns. Item 0 then gives the choice back to the system, which brings the English title
        // here.
        controls.languageBox->SetSelectedIndex(7);
        EXPECT_EQ(application.Settings().locale, "fr");
        EXPECT_EQ(window.GetTitle(), "Paramètres de Scrivlet");
        controls.languageBox->SetSelectedIndex(0);
        EXPECT_EQ(application.Settings().locale, "");
        EXPECT_EQ(window.GetTitle(), "Scrivlet Settings");

        for (const std::size_t item : { 0u, 7u, 14u })
            controls.toolItemSwitches[item]->SetIsChecked(false);
        // Makes sure the switches really hid something. Otherwise the loop below would pass on the
        // defaults even if the restore button did nothing.
        ASSERT_TRUE(application.Settings().hiddenToolbarItems[14]);
        controls.restoreVisibilityButton->PerformClick();
        for (std::size_t item = 0; item < InkToolbarItemCount; ++item) {
            EXPECT_FALSE(application.Settings().hiddenToolbarItems[item]) << item;
            EXPECT_TRUE(controls.toolItemSwitches[item]->GetIsChecked()) << item;
        }
    });
}

TEST(SettingsWindowFrame, TheStartupSwitchFollowsTheStartupTask)
{
    struct Case {
        const char* name;
        bool withManager;
        std::int32_t availability;
        const char* message;
    };
    // Having no manager and having one that reports itself unavailable must look the same to the
    // user. The message column also drives the other expectations: an empty one means a hidden
    // message and an enabled switch.
    const Case cases[] = {
        { "no manager", false, 0, "Startup tasks are unavailable on this desktop." },
        { "unavailable", true, 1, "Startup tasks are unavailable on this desktop." },
        { "available", true, 0, "" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkApplicationOnFakePlatform shell;
        // The fake is created for every row, because the callback below calls Answer on it in any
        // case. Only rows with a manager hand it to the platform, and they do so before the
        // application runs.
        auto manager = std::make_shared<Tovalin::Testing::FakeStartupTaskManager>();
        manager->availability = row.availability;
        manager->dispatcher = shell.application->Dispatcher().GetHandle();
        if (row.withManager)
            shell.platform->startupTaskManager = manager;
        WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
            InkApplication& application = *shell.application;
            // Start-up asked the manager once; let that answer come in.
            manager->Answer({ 0, false });
            // The answer arrives through the dispatcher, so the queue has to be drained before the
            // page is refreshed and read.
            application.Dispatcher().ProcessQueue();
            window.RefreshPage();
            const InkSettingsWindow::Controls& controls = window.GetControls();
            EXPECT_EQ(controls.startupMessageText->GetText(), row.message);
            EXPECT_EQ(controls.startupMessageText->GetIsVisible(), row.message[0] != '\0');
            EXPECT_EQ(controls.startWithSystemSwitch->GetIsEnabled(), row.message[0] == '\0');
            // Leaves only this row's callback; the loop goes on. The remaining steps need a switch
            // that can be worked.
            if (row.message[0] != '\0')
                return;

            // While the change runs the switch waits; a failed change shows its message.
            controls.startWithSystemSwitch->SetIsChecked(true);
            // The setting is recorded at once, before the manager has answered. The request is
            // still open at this point, which is why the switch is disabled just below.
            EXPECT_TRUE(application.Settings().startWithSystem);
            ASSERT_EQ(manager->changes.size(), 1u);
            EXPECT_FALSE(controls.startWithSystemSwitch->GetIsEnabled());
            // An answer whose first value is not 0 counts as a failure here. The switch must come
            // back enabled together with the message, so the user can try again.
            manager->Answer({ 7, false });
            application.Dispatcher().ProcessQueue();
            EXPECT_TRUE(controls.startWithSystemSwitch->GetIsEnabled());
            EXPECT_EQ(controls.startupMessageText->GetText(),
                "The startup setting could not be applied. Check the system setting and try again.");
            EXPECT_TRUE(controls.startupMessageText->GetIsVisible());
        });
    }
}

// The switch is disabled while its change runs; the user working it keeps
// the keyboard through that change, unless they moved on meanwhile.
TEST(SettingsWindowFrame, TheStartupSwitchKeepsTheFocusThroughItsChange)
{
    struct Case {
        const char* name;
        bool byKeyboard;
        bool focusElsewhereMeanwhile;
        bool keepsFocus;
    };
    const Case cases[] = {
        { "keyboard", true, false, true },
        { "pointer", false, false, true },
        { "moved on", true, true, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkApplicationOnFakePlatform shell;
        auto manager = std::make_shared<Tovalin::Testing::FakeStartupTaskManager>();
        manager->dispatcher = shell.application->Dispatcher().GetHandle();
        shell.platform->startupTaskManager = manager;
        WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
            InkApplication& application = *shell.application;
            // Settles the question asked at start-up, so that the next answer belongs to the
            // change made by this test.
            manager->Answer({ 0, false });
            application.Dispatcher().ProcessQueue();
            const InkSettingsWindow::Controls& controls = window.GetControls();
            Tovalin::ToggleSwitch& toggle = *controls.startWithSystemSwitch;
            Tovalin::FocusManager& focus = *window.GetFocusManager();
            auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
            // Tells the window that it has the input focus, before any key is sent to it.
            backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
            const auto press = [&backend](Tovalin::Key key) {
                // Each key goes in as two events, kind 0 and then kind 1.
                for (const std::int32_t kind : { 0, 1 }) {
                    Tovalin::KeyboardInputEvent input;
                    input.kind = kind;
                    input.key = key;
                    backend.SendKey(input);
                }
            };
            if (row.byKeyboard) {
                // The limit of 20 keeps the test from hanging when Tab never reaches the switch;
                // the ASSERT after the loop then reports it.
                for (int tabs = 0; tabs < 20 && focus.GetFocusedElement() != &toggle; ++tabs)
                    press(Tovalin::Key::Tab);
                ASSERT_EQ(focus.GetFocusedElement(), &toggle);
                press(Tovalin::Key::Space);
                ASSERT_TRUE(toggle.GetIsChecked());
            } else {
                // Setting the value from code does not focus the switch, so the focus is placed
                // first. Naming the pointer as the method matters: the focus ring expected at the
                // end depends on how the focus arrived.
                ASSERT_TRUE(focus.Focus(&toggle, Tovalin::NavigationMethod::Pointer, Tovalin::KeyModifier::None));
                toggle.SetIsChecked(true);
            }
            EXPECT_FALSE(toggle.GetIsEnabled());
            if (row.focusElsewhereMeanwhile)
                press(Tovalin::Key::Tab);
            // Read after the possible Tab and before the answer. In the "moved on" row this is
            // where the user went, and the finished change must not pull the focus away from it.
            Tovalin::Control* elsewhere = focus.GetFocusedElement();
            manager->Answer({ 0, true });
            application.Dispatcher().ProcessQueue();

            EXPECT_TRUE(toggle.GetIsEnabled());
            EXPECT_EQ(toggle.GetIsFocused(), row.keepsFocus);
            // The ring shows as it did: after the keyboard, not after the pointer.
            EXPECT_EQ(toggle.GetIsFocusVisible(), row.keepsFocus && row.byKeyboard);
            if (!row.keepsFocus) {
                EXPECT_EQ(focus.GetFocusedElement(), elsewhere);
                return;
            }
            if (row.byKeyboard) {
                // A second Space reaches the switch and changes it back.
                press(Tovalin::Key::Space);
                EXPECT_FALSE(toggle.GetIsChecked());
                // One change came from switching on and one from switching off again, so the
                // second Space was not lost on a switch that only looked focused.
                EXPECT_EQ(manager->changes.size(), 2u);
            }
        });
    }
}

TEST(SettingsWindowFrame, HelpShowsTheOfflineReferenceAndItsLinksReport)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        const InkSettingsWindow::Controls& controls = window.GetControls();
        // Each round starts from another tab, so ShowHelp has to select the Help page itself. The
        // order true, false, true shows the message appearing, being cleared and coming back.
        for (const bool failed : { true, false, true }) {
            window.SelectTab(InkSettingsWindow::Tab::General);
            window.ShowHelp(failed);
            EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::Help);
            EXPECT_EQ(controls.helpMessageText->GetIsVisible(), failed);
        }
        EXPECT_EQ(controls.helpMessageText->GetText(), shell.application->Localize("scrivlet.help.openFailed"));

        // No launcher: the manual cannot open, so the window shows its note again.
        window.OpenManual();
        EXPECT_TRUE(controls.helpMessageText->GetIsVisible());
        // The one message element serves both links. The mail failure must replace the manual's
        // text, which is why the wording is checked next and not only the visibility.
        window.SendSupportMail();
        EXPECT_TRUE(controls.helpMessageText->GetIsVisible());
        EXPECT_NE(controls.helpMessageText->GetText().find("Could not open your email app."), std::string::npos);

        // The launcher is added while the window is already open, so the window has to ask the
        // platform for it at each use. One remembered from its construction would still be missing
        // here.
        auto launcher = std::make_shared<Tovalin::Testing::FakeLauncher>();
        shell.platform->launcher = launcher;
        window.SendSupportMail();
        EXPECT_FALSE(controls.helpMessageText->GetIsVisible());
        // Brings the message back first, so that its disappearing can be put down to OpenManual.
        window.ShowHelp(true);
        window.OpenManual();
        EXPECT_FALSE(controls.helpMessageText->GetIsVisible());
    });
}

// By keyboard alone the Help page reads to its end: the keys that scroll a
// page move its content, and none of them sends the focus up to the tabs.
TEST(SettingsWindowFrame, TheHelpPageScrollsByKeyboard)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
        backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
        const auto press = [&backend](Tovalin::Key key, Tovalin::KeyModifiers modifiers) {
            for (const std::int32_t kind : { 0, 1 }) {
                Tovalin::KeyboardInputEvent input;
                input.kind = kind;
                input.key = key;
                input.modifiers = modifiers;
                backend.SendKey(input);
            }
        };
        // Five turns lead from the first tab to Help. The limit of six ends the loop if Ctrl+Tab
        // does nothing, and the ASSERT then fails.
        for (int turns = 0; turns < 6 && window.SelectedTab() != InkSettingsWindow::Tab::Help; ++turns)
            press(Tovalin::Key::Tab, Tovalin::KeyModifier::Control);
        ASSERT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::Help);
        // A frame has to be rendered before the viewer is asked for its sizes, since the page just
        // turned to needs its layout first.
        Tovalin::Testing::WindowCpuFrames frames(window);
        frames.Render();
        auto* viewer = dynamic_cast<Tovalin::ScrollViewer*>(window.GetControls().helpTab->GetContentElement().get());
        ASSERT_NE(viewer, nullptr);
        // This is the largest offset the page can reach, and so the place where the End key must
        // land; the viewport height is the step of Page Up and Page Down.
        const double end = viewer->GetScrollableSize().height;
        const double page = viewer->GetViewport().height;
        ASSERT_GT(end, page) << "the page fits the window: nothing to scroll";

        Tovalin::FocusManager& focus = *window.GetFocusManager();
        // True when the focus is on the viewer itself or on anything below it, so the test does
        // not depend on which element of the page takes the keyboard.
        const auto inPage = [&] {
            return Tovalin::Visual::IsVisualAncestorOrSelf(viewer, focus.GetFocusedElement());
        };
        for (int tabs = 0; tabs < 20 && !inPage(); ++tabs)
            press(Tovalin::Key::Tab, Tovalin::KeyModifier::None);
        ASSERT_TRUE(inPage());
        Tovalin::Control* reader = focus.GetFocusedElement();

        struct Step {
            const char* name;
            Tovalin::Key key;
            double offset;
        };
        // The offsets build on each other, because every key starts where the one before it
        // stopped. With a page of 400 and an end of 1000 they are 400, 416, 400, 1000, 600 and 0.
        // Inserting or moving a step changes the ones after it.
        const Step steps[] = {
            { "Page Down", Tovalin::Key::PageDown, page },
            { "Down", Tovalin::Key::Down, page + 16 },
            { "Up", Tovalin::Key::Up, page },
            { "End", Tovalin::Key::End, end },
            { "Page Up", Tovalin::Key::PageUp, end - page },
            { "Home", Tovalin::Key::Home, 0 },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            press(step.key, Tovalin::KeyModifier::None);
            frames.Render();
            EXPECT_DOUBLE_EQ(viewer->GetOffset().y, step.offset);
            // A key the page does not handle could move the focus up to the tabs and turn the
            // page, so the focus and the tab are checked after every step.
            EXPECT_EQ(focus.GetFocusedElement(), reader);
            EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::Help);
        }
    });
}

TEST(SettingsWindowFrame, LeavingTheAboutTabOrClosingEndsAPendingCheck)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        // Nothing in this test answers the check, so it stays pending until something ends it.
        window.ShowUpdatesAndCheck();
        EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::About);
        EXPECT_TRUE(window.IsUserCheckPending());
        window.SelectTab(InkSettingsWindow::Tab::Help);
        EXPECT_FALSE(window.IsUserCheckPending());

        // The check is started again because leaving the tab has already ended the first one;
        // closing needs one of its own to end.
        window.ShowUpdatesAndCheck();
        EXPECT_TRUE(window.IsUserCheckPending());
        window.CloseNow(Tovalin::WindowCloseReason::CloseRequested);
        EXPECT_FALSE(window.IsUserCheckPending());
    });
}

TEST(SettingsWindowFrame, EscapeClosesTheWindowAndKeepsWhatWasApplied)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        // The switch applies its value immediately. Escape therefore has nothing to save or undo,
        // and the setting must still be off once the window has closed.
        window.GetControls().confirmClearSwitch->SetIsChecked(false);
        auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
        backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
        Tovalin::KeyboardInputEvent input;
        input.key = Tovalin::Key::Escape;
        backend.SendKey(input);
        // The close, then the deferred destruction.
        shell.application->Dispatcher().ProcessQueue();
        shell.application->Dispatcher().ProcessQueue();
        // The window may be destroyed by now, so the reference must not be used any more; the
        // checks go through the shell.
        EXPECT_EQ(shell.application->SettingsWindow(), nullptr);
        EXPECT_FALSE(shell.application->Settings().confirmClear);
    });
}

// Nothing has the keyboard in a window just opened: Ctrl+Tab turns the page
// at once, as it does from within the tabs, and leaves the focus where it was.
TEST(SettingsWindowFrame, CtrlTabTurnsThePageOfAWindowJustOpened)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
        backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
        // Fixes the starting point: with an element already focused, the test would not show that
        // the window itself handles Ctrl+Tab.
        ASSERT_EQ(window.GetFocusManager()->GetFocusedElement(), nullptr);
        const auto press = [&backend](Tovalin::KeyModifiers modifiers) {
            Tovalin::KeyboardInputEvent input;
            input.key = Tovalin::Key::Tab;
            input.modifiers = modifiers;
            backend.SendKey(input);
        };
        press(Tovalin::KeyModifier::Control);
        EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::Appearance);
        EXPECT_EQ(window.GetFocusManager()->GetFocusedElement(), nullptr);
        // The first press goes from Appearance back to General, the second wraps round from the
        // first tab to the last, which is Help.
        press(Tovalin::KeyModifier::Control | Tovalin::KeyModifier::Shift);
        press(Tovalin::KeyModifier::Control | Tovalin::KeyModifier::Shift);
        EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::Help);
        // Plain Tab still moves the focus into the window.
        press(Tovalin::KeyModifier::None);
        EXPECT_NE(window.GetFocusManager()->GetFocusedElement(), nullptr);
        EXPECT_EQ(window.SelectedTab(), InkSettingsWindow::Tab::Help);
    });
}

// The drop-downs by keyboard alone: Tab reaches the box, a key opens its list
// under it, the arrows move the choice inside the open list and Enter closes it,
// with the box keeping the focus and its page staying.
TEST(SettingsWindowFrame, TheDropDownsChooseByKeyboardAlone)
{
    using Tovalin::Key;
    namespace KeyModifier = Tovalin::KeyModifier;
    // The modifiers default to none, so most rows can write a key as { Key::Down }.
    struct Press {
        Key key;
        Tovalin::KeyModifiers modifiers = KeyModifier::None;
    };
    struct Case {
        const char* name;
        bool appearance;
        std::vector<Press> keys;
        std::function<bool(const InkSettings&)> applied;
    };
    // The first key only opens the list and leaves the choice where it is. In "language by Down"
    // the box starts at item 0, the second and third Down move it to 1 and 2, which is zh-CN, and
    // Enter closes. In "language back up" the choice goes 1, 2, 1 and ends on en. The last key of
    // each row must be the one that closes the list, because the loop below relies on it.
    const Case cases[] = {
        { "language by Down", false, { { Key::Down }, { Key::Down }, { Key::Down }, { Key::Enter } },
            [](const InkSettings& s) { return s.locale == "zh-CN"; } },
        { "language by Alt+Down", false, { { Key::Down, KeyModifier::Alt }, { Key::Down }, { Key::Enter } },
            [](const InkSettings& s) { return s.locale == "en"; } },
        { "language back up", false, { { Key::Enter }, { Key::Down }, { Key::Down }, { Key::Up }, { Key::Enter } },
            [](const InkSettings& s) { return s.locale == "en"; } },
        { "theme by Space", true, { { Key::Space }, { Key::Down }, { Key::Down }, { Key::Enter } },
            [](const InkSettings& s) { return s.theme == InkThemeMode::Dark; } },
        { "theme by F4", true, { { Key::F4 }, { Key::Down }, { Key::F4 } },
            [](const InkSettings& s) { return s.theme == InkThemeMode::Light; } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkApplicationOnFakePlatform shell;
        WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
            const InkSettingsWindow::Controls& controls = window.GetControls();
            Tovalin::ComboBox& box = row.appearance ? *controls.themeBox : *controls.languageBox;
            Tovalin::FocusManager& focus = *window.GetFocusManager();
            auto& backend = Tovalin::Testing::WindowTestApplication::BackendOf(window);
            backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
            const auto press = [&backend](Press key) {
                for (const std::int32_t kind : { 0, 1 }) {
                    Tovalin::KeyboardInputEvent input;
                    input.kind = kind;
                    input.key = key.key;
                    input.modifiers = key.modifiers;
                    backend.SendKey(input);
                }
            };
            if (row.appearance) {
                // One turn from General leads to Appearance, where the theme box is. The language
                // box is on the page already showing.
                press({ Key::Tab, KeyModifier::Control });
                // The page's content joins the tree with the next frame's layout.
                backend.SendPrepare({});
            }
            // Read after the possible page turn, so that the later checks compare with the page
            // the box is on.
            const InkSettingsWindow::Tab page = window.SelectedTab();
            for (int tabs = 0; tabs < 20 && focus.GetFocusedElement() != &box; ++tabs)
                press({ Key::Tab });
            ASSERT_EQ(focus.GetFocusedElement(), &box);

            for (std::size_t index = 0; index < row.keys.size(); ++index) {
                press(row.keys[index]);
                // The list must be open after every key but the last: with three keys it is open
                // after keys 0 and 1 and closed after key 2.
                const bool last = index + 1 == row.keys.size();
                EXPECT_EQ(box.GetIsDropDownOpen(), !last) << "after key " << index;
                EXPECT_EQ(focus.GetFocusedElement(), &box) << "after key " << index;
                EXPECT_EQ(window.SelectedTab(), page) << "after key " << index;
                // The list shows under the box, as wide as the box.
                if (const std::shared_ptr<Tovalin::Popup> list = box.GetPopupPart(); !last && list != nullptr) {
                    // The box's bounds are brought into root coordinates so that they can be
                    // compared with the list's. Left edge and width must match exactly, while the
                    // top may lie at or below the bottom edge of the box, which allows for a gap.
                    const Tovalin::Rect shown = list->GetPlacementRect();
                    const Tovalin::Rect boxBounds = box.TransformRectToRoot(box.GetLocalBounds());
                    EXPECT_EQ(shown.x, boxBounds.x) << "after key " << index;
                    EXPECT_GE(shown.y, boxBounds.y + boxBounds.height) << "after key " << index;
                    EXPECT_EQ(shown.width, boxBounds.width) << "after key " << index;
                }
            }
            EXPECT_TRUE(row.applied(shell.application->Settings()));
            EXPECT_TRUE(box.GetIsFocusVisible());
        });
    }
}

TEST(SettingsWindowFrame, ClosingWhileABoxRecordsGivesTheGlobalHotKeysBack)
{
    InkApplicationOnFakePlatform shell;
    WithSettingsWindow(shell, [&](InkSettingsWindow& window) {
        InkApplication& application = *shell.application;
        // Sets the state directly on the application, as if a shortcut box were recording, without
        // working one by keyboard.
        application.SetHotKeyCaptureActive(true);
        window.CloseNow(Tovalin::WindowCloseReason::CloseRequested);
        // CloseNow alone does not end the capture. That comes with the work it leaves in the
        // dispatcher's queue, so this check pins down the order. One pass is enough here, while
        // the Escape test needs two because its close is queued as well.
        EXPECT_TRUE(application.IsHotKeyCaptureActive());
        application.Dispatcher().ProcessQueue();
        EXPECT_EQ(application.SettingsWindow(), nullptr);
        EXPECT_FALSE(application.IsHotKeyCaptureActive());
    });
}

} // namespace
} // namespace Scrivlet
