/*
 * Checks the application shell from start-up to destruction: log order, exit codes, toolbar, theme
 * and culture, tool windows, hot keys and notifications. Most tests build a fixture, prepare
 * settings or fakes, and act inside RunThen's callback while the event loop runs. What belongs to
 * the running session is copied out in the callback, because the session controller is gone after
 * the run. Log entries and exit codes are checked once RunThen has returned. Table tests that need
 * a clean start-up build a new fixture for each row, so no log or settings file carries over.
 */
#include "tests/app/shell/InkApplicationOnFakePlatform.h"

#include "app/windows/InkFeedbackWindow.h"
#include "app/session/HotKeyActions.h"
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tests/support/FakeGlobalHotKeyManager.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/runtime/ThemeVariant.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::InkApplicationOnFakePlatform;

// A theme that tells when the application dropped it for another.
class StartupRecordingTheme final : public Tovalin::ThemeBuilder {
public:
    // The flag is shared because the test reads it after the theme may have been destroyed.
    explicit StartupRecordingTheme(std::shared_ptr<bool> replaced)
        : m_replaced(std::move(replaced))
    {
    }
    // Destruction is the only signal, and it also comes when the application itself goes away. The
    // flag therefore means "replaced" only while the application is running.
    ~StartupRecordingTheme() override { *m_replaced = true; }
    void Build(const std::optional<Tovalin::PlatformColorValues>&, Tovalin::ThemePackage&) override {}

private:
    std::shared_ptr<bool> m_replaced;
};

// Returns one entry per occurrence, in log order. Comparing the result with a one-element list
// therefore checks both the fields and that the event was logged once.
std::vector<std::string> StartupFieldsOf(const std::vector<Testing::LoggedEvent>& events, const std::string& key)
{
    std::vector<std::string> fields;
    for (const Testing::LoggedEvent& event : events) {
        if (event.event == key)
            fields.push_back(event.fields);
    }
    return fields;
}

// A missing session controller counts as not visible, so the check can also be made before the
// session exists or after it has ended.
bool StartupToolbarVisible(const InkApplication& application)
{
    return application.SessionController() != nullptr && application.SessionController()->IsToolbarVisible();
}

TEST(InkApplicationStartup, LogsFromProcessStartToReadyInOrderAndBuildsTheSession)
{
    InkApplicationOnFakePlatform shell;
    // Set after the ASSERT in the callback. It stays false if the callback never ran or stopped
    // there, so the test can't pass without having seen a session.
    bool sawSession = false;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        ASSERT_NE(application.SessionController(), nullptr);
        sawSession = true;
        // The toolbar is the main window; the framework's theme and run stay.
        const Tovalin::Window* toolbar = application.SessionController()->Toolbar();
        EXPECT_EQ(application.Lifetime().MainWindow(), toolbar);
        EXPECT_EQ(application.Lifetime().ShutdownMode(), 2);
    });
    EXPECT_TRUE(sawSession);

    const std::vector<std::string> keys = shell.LogEventKeys();
    // Guards the two indexed reads below; with fewer entries the test stops here and prints the
    // keys it found.
    ASSERT_GE(keys.size(), 4u) << ::testing::PrintToString(keys);
    EXPECT_EQ(keys[0], "process.start");
    EXPECT_EQ(keys[1], "application.startup");
    const auto ready = std::find(keys.begin(), keys.end(), "application.ready");
    ASSERT_NE(ready, keys.end());
    const auto exit = std::find(keys.begin(), keys.end(), "application.exit");
    ASSERT_NE(exit, keys.end());
    // Both iterators point into the same vector, so comparing them compares positions in the log.
    EXPECT_LT(ready, exit);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "application.ready"), 1);
}

TEST(InkApplicationStartup, ExitWritesTheCodeWithItsSignAndReleasesEverything)
{
    // The negative code shows that the sign survives both ways out: as the return value of the run
    // and as the text `code=-3` in the log.
    const std::int32_t codes[] = { 0, 7, -3 };
    for (std::int32_t code : codes) {
        SCOPED_TRACE(code);
        InkApplicationOnFakePlatform shell;
        // The empty callable is skipped by RunThen, so the run starts up and goes straight to its
        // shutdown.
        EXPECT_EQ(shell.RunThen({}, code), code);
        EXPECT_EQ(StartupFieldsOf(shell.LogEvents(), "application.exit"),
            std::vector<std::string> { "code=" + std::to_string(code) });
        // The application object outlives its run, which is why its state can still be asked here:
        // it reports that it is exiting and has already let go of the session.
        EXPECT_TRUE(shell.application->IsExiting());
        EXPECT_EQ(shell.application->SessionController(), nullptr);
    }
}

TEST(InkApplicationStartup, ForwardedLaunchShowsTheToolbarOrShutsDownForAnUpdate)
{
    // The run is given 5 as its fallback code. A result of 5 means the application was still
    // running when the fixture ended it; 0 means the forwarded launch had already begun the
    // shutdown.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* event;
        int exitCode;
        bool running;
    };
    const Case cases[] = {
        { "plain", {}, "application.launchRedirected", 5, true },
        { "other arguments", { "--verbose" }, "application.launchRedirected", 5, true },
        { "update", { "--shutdown-for-update" }, "application.updateShutdownRequested", 0, false },
        { "update among others", { "--x", "--shutdown-for-update" }, "application.updateShutdownRequested", 0, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkApplicationOnFakePlatform shell;
        bool handled = false;
        bool visibleAfter = false;
        bool stillRunning = false;
        const int exitCode = shell.RunThen(
            [&] {
                InkApplication& application = *shell.application;
                // Hidden first, so that a visible toolbar afterwards can only come from the
                // forwarded launch.
                application.SessionController()->HideToolbar();
                // Calls the handler the application registered with the platform, as a second
                // launch would. The state is read directly afterwards, so the handler has to do
                // its work before it returns.
                handled = shell.platform->sessionRequest->activate({ 0, row.arguments });
                visibleAfter = StartupToolbarVisible(application);
                stillRunning = !application.IsShuttingDown();
            },
            5);
        EXPECT_TRUE(handled);
        EXPECT_EQ(exitCode, row.exitCode);
        EXPECT_EQ(stillRunning, row.running);
        // Visibility is checked only where the application runs on; for an update the rows make no
        // claim about the toolbar.
        if (row.running) {
            EXPECT_TRUE(visibleAfter);
        }
        const std::vector<std::string> keys = shell.LogEventKeys();
        EXPECT_EQ(std::count(keys.begin(), keys.end(), row.event), 1) << ::testing::PrintToString(keys);
    }
}

TEST(InkApplicationStartup, ToolbarHidesAtStartOnlyWhenATrayIconCanBringItBack)
{
    // The setting alone doesn't decide. With a tray and the setting off the toolbar starts hidden;
    // without a tray the same setting still gives a visible toolbar, since nothing could bring it
    // back.
    struct Case {
        bool withTray;
        bool showToolbarOnStart;
        bool visible;
    };
    const Case cases[] = {
        { true, true, true },
        { true, false, false },
        { false, false, true },
        { false, true, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "tray " << row.withTray << ", showToolbarOnStart "
                                          << row.showToolbarOnStart);
        InkApplicationOnFakePlatform shell({ row.withTray, nullptr, "en-US" });
        shell.WriteSettingsFile({ { "showToolbarOnStart", row.showToolbarOnStart ? "true" : "false" } });
        // The application is already built when the file is written. Setting the value in both
        // places gives the run the same answer whether it uses the object or reads the file.
        shell.application->Settings().showToolbarOnStart = row.showToolbarOnStart;
        // Both results start as the opposite of what the row expects, so a callback that never ran
        // fails the test.
        bool visible = !row.visible;
        bool hasTray = !row.withTray;
        shell.RunThen([&] {
            visible = StartupToolbarVisible(*shell.application);
            hasTray = shell.application->HasTrayIcon();
        });
        EXPECT_EQ(hasTray, row.withTray);
        EXPECT_EQ(visible, row.visible);
    }
}

TEST(InkApplicationStartup, ClosingTheToolbarHidesItWithATrayAndEndsTheRunWithout)
{
    // With a tray the close request only hides the toolbar, the run goes on and returns the
    // fallback 5. Without one the window really closes and the application ends the run itself
    // with 0.
    struct Case {
        bool withTray;
        int exitCode;
        bool open;
    };
    const Case cases[] = {
        { true, 5, true },
        { false, 0, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.withTray ? "tray" : "no tray");
        InkApplicationOnFakePlatform shell({ row.withTray, nullptr, "en-US" });
        bool visible = true;
        // Starts as true so that the tray row, which expects an open window, fails if the callback
        // doesn't run.
        bool closed = true;
        const int exitCode = shell.RunThen(
            [&] {
                InkApplication& application = *shell.application;
                InkToolbarWindow* toolbar = application.SessionController()->Toolbar();
                toolbar->RequestClose(Tovalin::WindowCloseReason::CloseRequested);
                // The exit without a tray runs from the dispatcher.
                application.Dispatcher().ProcessQueue();
                visible = StartupToolbarVisible(application);
                closed = toolbar->IsClosed();
            },
            5);
        EXPECT_EQ(exitCode, row.exitCode);
        // Holds for both rows: the toolbar is out of sight whether it was hidden or closed.
        EXPECT_FALSE(visible);
        EXPECT_EQ(!closed, row.open);
    }
}

TEST(InkApplicationStartup, ThemeIsReplacedOnlyForAVariantOrAnAccent)
{
    // `file` and the `theme` and `accent` fields state the same settings twice, once as text and
    // once as values. `FF2060C0` reads as alpha FF, red 20, green 60 and blue C0, which is the
    // colour built by FromArgb in that row. A new row must keep the two in step.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> file;
        InkThemeMode theme;
        std::optional<Tovalin::Color> accent;
        bool replaced;
    };
    const Case cases[] = {
        { "system, no accent", {}, InkThemeMode::System, std::nullopt, false },
        { "dark", { { "theme", "dark" } }, InkThemeMode::Dark, std::nullopt, true },
        { "light", { { "theme", "light" } }, InkThemeMode::Light, std::nullopt, true },
        { "system with accent", { { "accentColor", "FF2060C0" } }, InkThemeMode::System,
            Tovalin::Color::FromArgb(255, 0x20, 0x60, 0xC0), true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto replaced = std::make_shared<bool>(false);
        // The recording theme takes the place of the default one, so its destruction shows that
        // start-up chose another.
        InkApplicationOnFakePlatform shell({ true, std::make_unique<StartupRecordingTheme>(replaced), "en-US" });
        shell.WriteSettingsFile(row.file);
        shell.application->Settings().theme = row.theme;
        shell.application->Settings().accentColor = row.accent;
        bool replacedWhileRunning = false;
        // Starts as Light, so the dark row can't pass on the initial value.
        Tovalin::ThemeVariant variant = Tovalin::ThemeVariant::Light();
        shell.RunThen([&] {
            // Has to be read during the run: destroying the application drops the starting theme
            // too and would set the flag in the row that expects no replacement.
            replacedWhileRunning = *replaced;
            variant = shell.application->ActualThemeVariant();
        });
        EXPECT_EQ(replacedWhileRunning, row.replaced);
        if (row.theme == InkThemeMode::Dark) {
            EXPECT_EQ(variant, Tovalin::ThemeVariant::Dark());
        }
    }
}

TEST(InkApplicationStartup, CultureFollowsAUsableLocaleElseTheSystem)
{
    // A usable locale is normalised: `pt_BR.UTF-8` loses its encoding suffix and gets a hyphen,
    // giving `pt-BR`. `1` is no usable locale, so the system's `ja-JP` decides and the culture
    // becomes `ja`.
    struct Case {
        const char* locale;
        const char* systemLocale;
        const char* culture;
    };
    const Case cases[] = {
        { "de", "fr-FR", "de" },
        { "pt_BR.UTF-8", "fr-FR", "pt-BR" },
        { "", "fr-FR", "fr" },
        { "1", "ja-JP", "ja" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.locale);
        // The system locale differs in language from the locale under test, so the result shows
        // which of the two was used.
        InkApplicationOnFakePlatform shell({ true, nullptr, row.systemLocale });
        shell.WriteSettingsFile({ { "locale", row.locale } });
        shell.application->Settings().locale = row.locale;
        std::string culture;
        shell.RunThen([&] { culture = shell.application->Localization().CurrentCulture(); });
        EXPECT_EQ(culture, row.culture);
    }
}

TEST(InkApplicationToolWindows, OpeningTheSettingsWindowTwiceKeepsOneWindow)
{
    InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        application.OpenSettingsWindow();
        InkSettingsWindow* first = application.SettingsWindow();
        ASSERT_NE(first, nullptr);
        // Opening a window only asks for a hot key refresh; the work waits in the dispatcher.
        // Processing the queue by hand here carries it out without leaving the callback.
        EXPECT_TRUE(application.IsHotKeyRefreshPending());
        application.Dispatcher().ProcessQueue();
        EXPECT_FALSE(application.IsHotKeyRefreshPending());

        application.OpenSettingsWindow();
        EXPECT_EQ(application.SettingsWindow(), first);
        // The second opening asks for a refresh again, although it reuses the window.
        EXPECT_TRUE(application.IsHotKeyRefreshPending());
        const auto windows = application.Lifetime().GetWindows();
        // Converted to the base class first, so that std::count compares window pointers of one
        // type.
        const Tovalin::Window* firstWindow = first;
        EXPECT_EQ(std::count(windows.begin(), windows.end(), firstWindow), 1);
        EXPECT_TRUE(application.IsToolWindowVisible());

        // Closing keeps the window until the dispatcher runs; a new opening then makes a new one.
        first->CloseNow(Tovalin::WindowCloseReason::CloseRequested);
        // Between closing and the next dispatcher pass the application still returns the window
        // but no longer counts it as visible. Code that asks SettingsWindow() can therefore
        // receive a window that is already closed.
        EXPECT_EQ(application.SettingsWindow(), first);
        EXPECT_FALSE(application.IsToolWindowVisible());
        application.Dispatcher().ProcessQueue();
        // `first` must not be used from here on; the checks below ask the application for its
        // window again.
        EXPECT_EQ(application.SettingsWindow(), nullptr);
        application.OpenSettingsAboutPage();
        ASSERT_NE(application.SettingsWindow(), nullptr);
        EXPECT_EQ(application.SettingsWindow()->SelectedTab(), InkSettingsWindow::Tab::About);
    });
}

TEST(InkApplicationToolWindows, FeedbackWindowIsReusedUntilClosedAndThenDestroyedLater)
{
    InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        EXPECT_TRUE(application.OpenFeedbackWindow());
        InkFeedbackWindow* first = application.FeedbackWindow();
        ASSERT_NE(first, nullptr);
        application.OpenFeedbackWindow();
        EXPECT_EQ(application.FeedbackWindow(), first);
        // Clears the refresh that opening the window asked for, so that the one seen pending below
        // comes from the close.
        application.Dispatcher().ProcessQueue();

        first->CloseNow(Tovalin::WindowCloseReason::CloseRequested);
        EXPECT_EQ(application.FeedbackWindow(), first);
        EXPECT_TRUE(application.IsHotKeyRefreshPending());
        application.Dispatcher().ProcessQueue();
        EXPECT_EQ(application.FeedbackWindow(), nullptr);
    });
}

TEST(InkApplicationToolWindows, OnlyTheUpdateNotificationOpensTheAboutPage)
{
    // The tag has to match exactly: neither the longer `update.old` nor `Update` with a capital
    // letter opens the page.
    struct Case {
        const char* tag;
        bool opens;
    };
    const Case cases[] = {
        { "com.dovrendal.scrivlet.update", true },
        { "com.dovrendal.scrivlet.mosaic-failed", false },
        { "com.dovrendal.scrivlet.update.old", false },
        { "com.dovrendal.scrivlet.Update", false },
        { "", false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.tag);
        InkApplicationOnFakePlatform shell;
        shell.RunThen([&] {
            // Called directly in place of a click on the desktop. The window is looked up without
            // processing the queue, so it has to exist when the call returns.
            shell.application->OnNotificationActivated(row.tag);
            InkSettingsWindow* window = shell.application->SettingsWindow();
            EXPECT_EQ(window != nullptr, row.opens);
            if (window) {
                EXPECT_EQ(window->SelectedTab(), InkSettingsWindow::Tab::About);
            }
        });
    }
}

TEST(InkApplicationToolWindows, SettingsWindowHelpPageCarriesTheNoteAsAsked)
{
    InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        // The order matters. The window from the first pass stays open, so the second pass shows
        // that a note already on display is taken away again.
        for (bool note : { true, false }) {
            application.OpenSettingsHelpPage(note);
            ASSERT_NE(application.SettingsWindow(), nullptr);
            EXPECT_EQ(application.SettingsWindow()->SelectedTab(), InkSettingsWindow::Tab::Help);
            EXPECT_EQ(application.SettingsWindow()->GetControls().helpMessageText->GetIsVisible(), note);
        }
    });
}

// A user presses a hot key as soon as the toolbar appears: by then it must be registered.
TEST(InkApplicationStartupHotKeys, HotKeysAreLiveBeforeAnyWindowShows)
{
    InkApplicationOnFakePlatform shell;
    auto hotKeys = std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
    // Put in place before the run, because the application registers its hot keys during start-up.
    shell.platform->globalHotKeyManager = hotKeys;
    const std::string toggleDraw = HotKeyRegistrationId("toggleDraw");
    // Holds one sample for each Show call, taken at the moment of the call, so a registration that
    // came later can't hide an early window.
    std::vector<bool> liveAtShow;
    // Installed on each window backend as it is created, so the first Show of a window is caught
    // as well.
    shell.platform->onWindowBackendCreated = [&](Tovalin::Testing::FakeWindowBackend& backend) {
        backend.onCall = [&](const std::string& call) {
            if (call == "Show")
                liveAtShow.push_back(hotKeys->IsLive(toggleDraw));
        };
    };
    shell.RunThen([&] {
        // Without this check the count below would also be zero if no window had been shown at
        // all.
        ASSERT_FALSE(liveAtShow.empty());
        EXPECT_EQ(std::count(liveAtShow.begin(), liveAtShow.end(), false), 0);
        EXPECT_TRUE(hotKeys->IsLive(toggleDraw));
    });
}

TEST(InkApplicationHotKeyCapture, RecordingTakesTheGlobalHotKeysAwayAndARepeatChangesNothing)
{
    InkApplicationOnFakePlatform shell;
    auto hotKeys = std::make_shared<Tovalin::Testing::FakeGlobalHotKeyManager>();
    shell.platform->globalHotKeyManager = hotKeys;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        // Lets outstanding hot key work finish first, so the counts below change only through the
        // capture calls.
        application.Dispatcher().ProcessQueue();
        ASSERT_FALSE(hotKeys->log->live.empty());

        application.SetHotKeyCaptureActive(true);
        EXPECT_TRUE(hotKeys->log->live.empty());
        // `live` holds what is registered now, while `registered` keeps growing with each request.
        // Its size therefore reveals a repeated registration that `live` alone would not show.
        const std::size_t asked = hotKeys->log->registered.size();
        application.SetHotKeyCaptureActive(true);
        EXPECT_EQ(hotKeys->log->registered.size(), asked);

        application.SetHotKeyCaptureActive(false);
        EXPECT_FALSE(hotKeys->log->live.empty());
        // Ending the capture registers the keys anew, so the log must have grown past the size
        // noted during recording.
        EXPECT_GT(hotKeys->log->registered.size(), asked);
    });
}

TEST(InkApplicationMosaicFailure, RefusedCaptureGetsThePermissionTextAnyOtherReasonTheFailureText)
{
    // Only reason 2 selects the permission text. The neighbours 1 and 3, zero and a negative value
    // all fall back to the general failure text.
    struct Case {
        std::int32_t reason;
        const char* key;
    };
    const Case cases[] = {
        { 2, "scrivlet.mosaic.permissionDenied" },
        { 0, "scrivlet.mosaic.captureFailed" },
        { 1, "scrivlet.mosaic.captureFailed" },
        { 3, "scrivlet.mosaic.captureFailed" },
        { -2, "scrivlet.mosaic.captureFailed" },
    };
    InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        for (const Case& row : cases) {
            SCOPED_TRACE(row.reason);
            // One run serves all the rows, so the list is emptied each time; the single entry
            // found below then belongs to this row.
            shell.notifications->shown.clear();
            application.ShowMosaicFailureNotification(row.reason);
            ASSERT_EQ(shell.notifications->shown.size(), 1u);
            const Tovalin::NotificationRequest& request = shell.notifications->shown.front();
            EXPECT_EQ(request.Id, "com.dovrendal.scrivlet.mosaic-failed");
            EXPECT_EQ(request.Title, application.Localize("scrivlet.app.name"));
            EXPECT_EQ(request.Body, application.Localize(row.key));
            EXPECT_EQ(request.Kind, 1);
            EXPECT_TRUE(request.Actions.empty());
        }
        // The English texts differ, so the two reasons are told apart.
        EXPECT_NE(application.Localize("scrivlet.mosaic.permissionDenied"),
            application.Localize("scrivlet.mosaic.captureFailed"));
    });
}

TEST(InkApplicationNotePaste, ACutPasteIsToldInAWarningThatNamesTheLimit)
{
    InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        // Drops whatever start-up may have shown, so the count below covers only the two calls.
        shell.notifications->shown.clear();
        application.ShowNotePasteTruncatedNotification();
        application.ShowNotePasteTruncatedNotification();
        // The fake keeps both requests although they share an id, which lets the test look at each
        // of them.
        ASSERT_EQ(shell.notifications->shown.size(), 2u);
        for (const Tovalin::NotificationRequest& request : shell.notifications->shown) {
            // One id: the second replaces the first on the desktop.
            EXPECT_EQ(request.Id, "com.dovrendal.scrivlet.note-paste-truncated");
            EXPECT_EQ(request.Title, application.Localize("scrivlet.app.name"));
            EXPECT_EQ(request.Body, application.Localize("scrivlet.note.pasteTruncated"));
            // The limit is 1024 times 1024, written with English separators; the fixture's default
            // system locale is `en-US`.
            EXPECT_NE(request.Body.find("1,048,576"), std::string::npos) << request.Body;
            EXPECT_EQ(request.Kind, 2);
        }
    });
}

TEST(InkApplicationMosaicFailure, WithoutANotificationManagerNothingHappens)
{
    InkApplicationOnFakePlatform shell;
    // Only the backend loses its manager. The fixture still holds the fake, so the test can
    // confirm afterwards that nothing reached it.
    shell.platform->notificationManager = nullptr;
    shell.RunThen([&] { shell.application->ShowMosaicFailureNotification(2); });
    EXPECT_TRUE(shell.notifications->shown.empty());
}

TEST(InkApplicationExit, DestructorAfterExitNeitherSavesNorLogsAgain)
{
    InkApplicationOnFakePlatform shell;
    // Both tool windows are left open, so the exit itself has to close and release them.
    shell.RunThen([&] {
        shell.application->OpenSettingsWindow();
        shell.application->OpenFeedbackWindow();
    });
    EXPECT_EQ(shell.application->SettingsWindow(), nullptr);
    EXPECT_EQ(shell.application->FeedbackWindow(), nullptr);

    // Nothing reaches the file or the log from here on.
    std::error_code error;
    // The overload with an error code reports a missing file instead of throwing, so the ASSERT
    // below can explain the failure.
    const auto savedAt = std::filesystem::last_write_time(shell.SettingsPath(), error);
    ASSERT_FALSE(error) << "the exit saved no settings file";
    const std::size_t linesAtExit = shell.LogEvents().size();
    // Changes a setting after the exit, so the destructor would have something new to write if it
    // saved again.
    shell.application->Settings().confirmClear = !shell.application->Settings().confirmClear;
    // Destroyed here, while the fixture's folder still exists, so the file and the log can be
    // examined. The fixture's own reset then finds an empty pointer and does nothing.
    shell.application.reset();

    EXPECT_EQ(std::filesystem::last_write_time(shell.SettingsPath()), savedAt);
    EXPECT_EQ(shell.LogEvents().size(), linesAtExit);
}

// Run is never called, so the destructor has to release open windows and an active hot key capture
// without the exit sequence having done so first.
TEST(InkApplicationExit, DestroyedWithOpenToolWindowsWithoutARun)
{
    InkApplicationOnFakePlatform shell;
    shell.application->OpenSettingsWindow();
    shell.application->SetHotKeyCaptureActive(true);
    shell.application->OpenFeedbackWindow();
    EXPECT_TRUE(shell.application->IsHotKeyCaptureActive());
    shell.application.reset();
    // The settings file is written when a run exits; an application that never ran must not leave
    // one behind.
    EXPECT_FALSE(std::filesystem::exists(shell.SettingsPath()));
}

} // namespace
} // namespace Scrivlet
