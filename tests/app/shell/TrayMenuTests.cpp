/*
 * Checks the tray icon and its menu, together with the ways the toolbar and the program are closed
 * or brought back. A fake tray manager captures the options at creation and a record of later
 * calls, so tests can compare what the application sent. Menu items are found by position:
 * BuildTrayMenu makes the list, and the click handlers act on the application's state at the time
 * of the click. Most tests work inside RunThen, where a session controller exists; others build
 * the application without running it to see what happens when there is none.
 */
#include "app/shell/InkApplication.h"

#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "app/update/UpdateCoordinator.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/app/update/UpdateTestSite.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/FakeWindowBackend.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::NativeMenuItem;

// The application over the fake platform, its tray made by a manager that keeps the options it was given
// and the icon it made.
class TrayMenuTest : public ::testing::Test {
protected:
    TrayMenuTest()
    {
        auto manager = std::make_shared<Tovalin::Testing::FakeTrayIconManager>(0);
        // The application receives ownership of the icon; the fixture keeps a plain pointer for
        // clicking it and a copy of the options for comparing them.
        manager->create = [this](const Tovalin::TrayIconOptions& options) {
            created = options;
            auto icon = std::make_unique<Tovalin::Testing::FakeTrayIcon>(record);
            this->icon = icon.get();
            return Tovalin::PlatformValueResult<std::unique_ptr<Tovalin::ITrayIcon>> { 0, std::move(icon) };
        };
        // Installed before the run, because the tray icon is created during start-up.
        fixture.platform->trayIconManager = manager;
    }

    // Also requires that the run ends with exit code 0. A failed assertion in the body returns
    // from the body alone, not from the test.
    void Run(std::function<void()> body) { ASSERT_EQ(fixture.RunThen(std::move(body)), 0); }

    InkApplication& App() { return *fixture.application; }
    InkSessionController& Controller() { return *App().SessionController(); }

    // Separators appear as empty strings, so their places in the list are compared along with the
    // texts.
    static std::vector<std::string> Texts(const std::vector<NativeMenuItem>& items)
    {
        std::vector<std::string> texts;
        for (const NativeMenuItem& item : items)
            texts.push_back(item.Text);
        return texts;
    }

    // Builds a new menu for each click, so the item reflects the current state. Separators have no
    // handler and would stop here with a failure instead of calling an empty function.
    void Click(std::size_t index)
    {
        const std::vector<NativeMenuItem> menu = App().BuildTrayMenu();
        ASSERT_LT(index, menu.size());
        ASSERT_TRUE(menu[index].Click);
        menu[index].Click();
    }

    Testing::InkApplicationOnFakePlatform fixture;
    std::shared_ptr<Tovalin::Testing::FakeTrayIcon::Record> record =
        std::make_shared<Tovalin::Testing::FakeTrayIcon::Record>();
    std::optional<Tovalin::TrayIconOptions> created;
    // Not owned; null until the manager has made an icon, and valid only while the application
    // keeps that icon.
    Tovalin::Testing::FakeTrayIcon* icon = nullptr;
};

TEST_F(TrayMenuTest, TheIconStartsWithTheToolTipAndTheNineItems)
{
    Run([&] {
        ASSERT_TRUE(App().HasTrayIcon());
        ASSERT_TRUE(created.has_value());
        EXPECT_TRUE(created->Visible);
        EXPECT_EQ(created->Icon, App().WindowIcon());
        EXPECT_EQ(created->ToolTip, "Scrivlet — annotate the screen");
        EXPECT_EQ(Texts(created->Menu),
            (std::vector<std::string> { "Draw", "Show toolbar", "", "Settings", "Check for updates…", "Send feedback…",
                "Help", "", "Exit Scrivlet" }));
        // The loop checks the remaining properties by position: separators at 2 and 7 have no
        // handler, and the toolbar item at 1 is the one with a check mark because the toolbar
        // shows at start.
        for (std::size_t index = 0; index < created->Menu.size(); ++index) {
            const NativeMenuItem& item = created->Menu[index];
            SCOPED_TRACE(index);
            const bool separator = index == 2 || index == 7;
            EXPECT_EQ(item.IsSeparator, separator);
            EXPECT_EQ(static_cast<bool>(item.Click), !separator);
            EXPECT_TRUE(item.IsEnabled);
            EXPECT_TRUE(item.IsVisible);
            EXPECT_EQ(item.IsChecked, index == 1);
            EXPECT_TRUE(item.Items.empty());
        }
    });
}

TEST_F(TrayMenuTest, ARefreshSetsTheToolTipThenTheMenuAndTheCheckMarkFollowsTheToolbar)
{
    Run([&] {
        Controller().HideToolbar();
        // Drops the calls made at start-up, so the comparison below sees just those of this
        // refresh.
        record->calls.clear();
        App().RefreshTrayMenu();
        EXPECT_EQ(record->calls, (std::vector<std::string> { "SetToolTip Scrivlet — annotate the screen", "SetMenu" }));
        ASSERT_EQ(record->menu.size(), 9u);
        EXPECT_FALSE(record->menu[1].IsChecked);

        // The second half proves that the mark returns, so it cannot simply be stuck at unchecked.
        Controller().ShowToolbar();
        App().RefreshTrayMenu();
        EXPECT_TRUE(record->menu[1].IsChecked);
    });
}

TEST_F(TrayMenuTest, AChangeOfCultureRewritesTheToolTipAndEveryItem)
{
    Run([&] {
        // No refresh is requested here: the change of culture has to rewrite the tray by itself.
        App().SetCultureOverride("de");
        ASSERT_EQ(App().Localization().CurrentCulture(), "de");
        ASSERT_EQ(record->menu.size(), 9u);
        // Comparing with Localize alone would pass if both sides had stayed English.
        EXPECT_NE(record->menu[0].Text, "Draw");
        EXPECT_EQ(record->menu[0].Text, App().Localize("scrivlet.tray.draw"));
        EXPECT_EQ(record->menu[8].Text, App().Localize("scrivlet.tray.exit"));
        // A refresh ends with SetToolTip and then SetMenu, so the tool tip is the call before the
        // last one.
        EXPECT_EQ(record->calls.end()[-2], "SetToolTip " + App().Localize("scrivlet.app.trayTooltip"));
        EXPECT_NE(record->calls.end()[-2], "SetToolTip Scrivlet — annotate the screen");
    });
}

TEST_F(TrayMenuTest, ItemsActOnTheStateWhenClicked)
{
    Run([&] {
        Click(0);
        EXPECT_TRUE(Controller().IsDrawingActive());

        // Built while the toolbar shows, clicked after it went: the click shows it.
        const std::vector<NativeMenuItem> menu = App().BuildTrayMenu();
        Controller().HideToolbar();
        menu[1].Click();
        EXPECT_TRUE(Controller().IsToolbarVisible());
        // This menu is new and the toolbar shows, so the same item now hides it.
        Click(1);
        EXPECT_FALSE(Controller().IsToolbarVisible());

        Click(3);
        ASSERT_NE(App().SettingsWindow(), nullptr);
        Click(5);
        EXPECT_NE(App().FeedbackWindow(), nullptr);
        // The settings window is already open from item 3; help switches its tab.
        Click(6);
        EXPECT_EQ(App().SettingsWindow()->SelectedTab(), InkSettingsWindow::Tab::Help);
        // Help chosen in the tray is not a fallback after a failed link, so the failure message
        // stays hidden.
        EXPECT_FALSE(App().SettingsWindow()->GetControls().helpMessageText->GetIsVisible());
    });
}

TEST_F(TrayMenuTest, AClickOnTheIconShowsTheToolbar)
{
    Run([&] {
        Controller().HideToolbar();
        ASSERT_NE(icon, nullptr);
        // The icon's own click shows the toolbar, separate from the menu item that toggles it.
        icon->Click();
        EXPECT_TRUE(Controller().IsToolbarVisible());
    });
}

// Runs the exit item with the setting on and off. With it on, the settings take the toolbar's
// present position; with it off, the stored position is marked as absent.
TEST(TrayMenu, ExitKeepsTheToolbarPositionOnlyWhenTheSettingsAskForIt)
{
    for (const bool remember : { true, false }) {
        SCOPED_TRACE(remember);
        Testing::InkApplicationOnFakePlatform run;
        run.RunThen([&] {
            InkApplication& app = *run.application;
            app.Settings().rememberToolbarPosition = remember;
            // Old values are planted first, so a pass requires the exit to replace them or clear
            // the flag, not merely leave defaults alone.
            app.Settings().hasToolbarPosition = true;
            app.Settings().toolbarDisplayId = "elsewhere";
            // Only a toolbar the user placed has a position worth keeping.
            app.SessionController()->Toolbar()->RestorePosition({ "A", 40, 50 });
            // Read before the exit and used as the expected value, because the toolbar may report
            // another point than the one restored.
            const std::optional<Tovalin::ScreenPoint> position = app.SessionController()->ToolbarPosition();
            ASSERT_TRUE(position.has_value());
            const std::vector<NativeMenuItem> menu = app.BuildTrayMenu();
            // Exit is the last item; its handler starts the shutdown at once, which the next check
            // relies on.
            menu.back().Click();
            EXPECT_TRUE(app.IsShuttingDown());
            EXPECT_EQ(app.Settings().hasToolbarPosition, remember);
            if (remember) {
                EXPECT_EQ(app.Settings().toolbarDisplayId, position->displayId);
                EXPECT_EQ(app.Settings().toolbarX, position->x);
                EXPECT_EQ(app.Settings().toolbarY, position->y);
            }
        });
    }
}

// The handlers must tolerate a missing session controller. Draw, the toolbar item and the icon do
// nothing, and none of them creates a session or ends the program.
TEST_F(TrayMenuTest, WithoutASessionTheItemsAndTheIconDoNothing)
{
    // Not run: no session controller exists.
    App().CreateTrayIcon();
    ASSERT_TRUE(App().HasTrayIcon());
    ASSERT_NE(icon, nullptr);
    const std::vector<NativeMenuItem> menu = App().BuildTrayMenu();
    EXPECT_FALSE(menu[1].IsChecked);
    menu[0].Click();
    menu[1].Click();
    icon->Click();
    EXPECT_EQ(App().SessionController(), nullptr);
    EXPECT_FALSE(App().IsShuttingDown());
    // Nor is there an update coordinator: item 5 shows the about page and starts nothing.
    menu[4].Click();
    ASSERT_NE(App().SettingsWindow(), nullptr);
    EXPECT_EQ(App().SettingsWindow()->SelectedTab(), InkSettingsWindow::Tab::About);
    // The page opens, but without a coordinator no check is left pending.
    EXPECT_FALSE(App().SettingsWindow()->IsUserCheckPending());
}

TEST_F(TrayMenuTest, AnAvailableUpdateShowsInTheToolTipAndItemFiveUntilItIsSkipped)
{
    Run([&] {
        // The tray takes the offered version from the settings, so no update site is needed here.
        App().Settings().availableUpdateVersion = "2.0.0";
        App().RefreshTrayMenu();
        EXPECT_EQ(record->calls.end()[-2], "SetToolTip Scrivlet · Version 2.0.0 available");
        EXPECT_EQ(record->menu[4].Text, "Update available…");

        // Skipping the same version hides the offer although availableUpdateVersion still holds
        // it.
        App().Settings().skippedUpdateVersion = "2.0.0";
        App().RefreshTrayMenu();
        EXPECT_EQ(record->calls.end()[-2], "SetToolTip Scrivlet — annotate the screen");
        EXPECT_EQ(record->menu[4].Text, "Check for updates…");
    });
}

// Item 5 shows the about page; it starts a check there only when no update is on its way.
TEST(TrayUpdateItem, AnUpdateOnItsWayIsOnlyShownAndOtherwiseACheckStarts)
{
    using ScrivletUpdate::StateKind;
    // Declared before the site and the application, so the test authority stays trusted until both
    // are gone.
    Tovalin::Testing::TrustTestCertificateAuthority trust;
    ScrivletUpdate::Testing::UpdateTestSite site;
    site.PublishRelease("1.3.0", std::string(70000, 'r'));
    // Holding the installer keeps the download unfinished, which makes Downloading a steady state
    // to test against.
    site.Hold(ScrivletUpdate::Testing::InstallerPath);
    Testing::InkApplicationOnFakePlatform fixture;
    InkApplication& app = *fixture.application;
    // The source and the settings come before the coordinator, whose configuration takes the feed,
    // the key and the highest version seen when it is set up.
    app.SetUpdateSourceForTesting(site.FeedUrl(), site.Signer().PublicKeyHex());
    app.LoadSettings();
    app.SetUpUpdateCoordinator();
    // Clicks the update item and checks that the about page is shown. An assertion that fails here
    // leaves only the lambda.
    auto clickItemFive = [&] {
        const std::vector<NativeMenuItem> menu = app.BuildTrayMenu();
        menu[4].Click();
        ASSERT_NE(app.SettingsWindow(), nullptr);
        EXPECT_EQ(app.SettingsWindow()->SelectedTab(), InkSettingsWindow::Tab::About);
    };

    // No update is known yet, so the first click starts a check, and the site's 1.3.0 then turns
    // up as available.
    clickItemFive();
    EXPECT_TRUE(app.SettingsWindow()->IsUserCheckPending());
    ASSERT_TRUE(Tovalin::Testing::PumpUntil(app.Dispatcher(),
        [&] { return app.GetUpdateCoordinator().GetState().kind == StateKind::UpdateAvailable; }));

    // The first round uses the state the check left behind; the second moves on to Downloading
    // before clicking.
    for (const StateKind expected : { StateKind::UpdateAvailable, StateKind::Downloading }) {
        SCOPED_TRACE(static_cast<int>(expected));
        if (expected == StateKind::Downloading)
            app.GetUpdateCoordinator().StartDownload();
        ASSERT_EQ(app.GetUpdateCoordinator().GetState().kind, expected);
        // Closing the window and draining the queue keeps the pending flag of an earlier window
        // from deciding the result.
        app.SettingsWindow()->Close();
        app.Dispatcher().ProcessQueue();
        clickItemFive();
        EXPECT_FALSE(app.SettingsWindow()->IsUserCheckPending());
    }
    // Ends the hold before the application and the site are destroyed, so no request is left
    // waiting.
    site.Release(ScrivletUpdate::Testing::InstallerPath);
}

// With a tray the user can bring the toolbar back, so closing just hides it. Without one nothing
// would be left to reach the program by, so closing ends it.
TEST(ToolbarClose, TheUsersCloseHidesTheToolbarWithATrayAndEndsTheProgramWithout)
{
    for (const bool withTray : { true, false }) {
        SCOPED_TRACE(withTray);
        Testing::InkApplicationOnFakePlatform::Options options;
        options.withTray = withTray;
        Testing::InkApplicationOnFakePlatform run(std::move(options));
        run.RunThen([&] {
            InkApplication& app = *run.application;
            InkToolbarWindow& toolbar = *app.SessionController()->Toolbar();
            toolbar.RequestClose(Tovalin::WindowCloseReason::CloseRequested);
            EXPECT_EQ(app.IsShuttingDown(), !withTray);
            if (withTray) {
                // Hidden but not closed: the same window can be shown again from the tray.
                EXPECT_FALSE(toolbar.IsClosed());
                EXPECT_FALSE(app.SessionController()->IsToolbarVisible());
            }
        });
    }
}

TEST(ToolbarKeys, AKeyDownOnTheToolbarIsAnAnnotationShortcut)
{
    Testing::InkApplicationOnFakePlatform run;
    run.RunThen([&] {
        InkApplication& app = *run.application;
        app.SessionController()->SetDrawingActive(true);
        Tovalin::KeyboardEventArgs args(Tovalin::Key::H, Tovalin::PhysicalKey::KeyH, 0);
        // Raised on the toolbar itself, which has to pass the key on to the session; with drawing
        // active, H selects the highlighter.
        app.SessionController()->Toolbar()->RaiseEvent(Tovalin::Control::KeyDownEvent(), args);
        // Marked as handled, so the key is not processed further as ordinary toolbar input.
        EXPECT_TRUE(args.IsHandled());
        EXPECT_EQ(app.SessionController()->CurrentTool(), InkTool::Highlighter);
    });
}

// Having no tray service is a normal situation and leaves no log entry. A service that returns an
// error, or reports success but hands over no icon, is logged once with its status.
TEST(TrayIconCreation, AFailureIsLoggedOnceAndAMissingTrayIsNot)
{
    struct Case {
        const char* what;
        bool withManager;
        std::int32_t status;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        { "no tray service", false, 0, {} },
        { "refused", true, 7, { "status=7" } },
        { "success without an icon", true, 0, { "status=0" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Testing::InkApplicationOnFakePlatform::Options options;
        // The tray is left out of the fixture, so the manager a row installs below is the one that
        // decides.
        options.withTray = false;
        Testing::InkApplicationOnFakePlatform run(std::move(options));
        if (row.withManager) {
            auto manager = std::make_shared<Tovalin::Testing::FakeTrayIconManager>(0);
            manager->create = [status = row.status](const Tovalin::TrayIconOptions&) {
                return Tovalin::PlatformValueResult<std::unique_ptr<Tovalin::ITrayIcon>> { status, std::nullopt };
            };
            run.platform->trayIconManager = manager;
        }
        run.RunThen([&] {
            EXPECT_FALSE(run.application->HasTrayIcon());
            // Without a tray the toolbar is the way back in.
            EXPECT_TRUE(run.application->SessionController()->IsToolbarVisible());
        });
        // Other events are filtered out; comparing the whole list then proves both the status and
        // that there was just one entry.
        std::vector<std::string> logged;
        for (const Testing::LoggedEvent& event : run.LogEvents()) {
            if (event.event == "tray.createFailed")
                logged.push_back(event.fields);
        }
        EXPECT_EQ(logged, row.logged);
    }
}

} // namespace
} // namespace Scrivlet
