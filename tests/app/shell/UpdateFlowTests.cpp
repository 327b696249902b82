/*
 * Drives the update feature from schedule to installer through the application's own methods,
 * against a local signed site and a manual clock. A check fetches the feed and its signature, its
 * outcome goes into the settings, and the settings decide when the next check is armed and whether
 * a notification is due. Start builds the application and can be called again to act as a restart
 * on the same folders. AdvanceSeconds makes due checks start, and Settle pumps the dispatcher
 * until the work has ended, so tests call them in that order.
 */
#include "app/shell/InkApplication.h"

#include "tests/app/shell/SettingsSaveWaiting.h"
#include "tests/app/update/UpdateTestSite.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/FakeNotificationManager.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace Scrivlet {
namespace {

using ScrivletUpdate::StateKind;
using ScrivletUpdate::Testing::FeedPath;
using ScrivletUpdate::Testing::InstallerPath;
using ScrivletUpdate::Testing::RawHttpResponse;
using ScrivletUpdate::Testing::SignaturePath;

constexpr std::int64_t Hour = 3600;
constexpr std::int64_t Day = 86400;

// The delay is the longest of three values: 30 seconds, what is left of an hour since the last
// attempt, and what is left of a day since the last check. With an attempt 10 minutes ago and a
// check 23 hours ago, 50 minutes and one hour remain, so the answer is one hour. A time later than
// now is ignored, so a clock set back cannot postpone checks for long.
TEST(UpdateSchedule, WaitsAnHourAfterAnAttemptAndADayAfterACheck)
{
    struct Case {
        const char* name;
        std::int64_t attemptAgo; // seconds before now; INT64_MIN: never
        std::int64_t checkAgo;
        std::int64_t expected;
    };
    constexpr std::int64_t Never = INT64_MIN;
    const Case cases[] = {
        {"never checked", Never, Never, 30},
        {"checked an hour ago", Never, Hour, 23 * Hour},
        {"attempt 10 min ago, check 2 days ago", 10 * 60, 2 * Day, 50 * 60},
        {"attempt this very second", 0, Never, Hour},
        {"attempt 59 min 59 s ago", Hour - 1, Never, 30},
        {"attempt exactly an hour ago", Hour, Never, 30},
        {"check 23 h 59 min 45 s ago", Never, Day - 15, 30},
        {"check 23 h ago beats attempt 10 min ago", 10 * 60, 23 * Hour, Hour},
        {"clock set back before both", -5 * Day, -Hour, 30},
        {"clock set back before the check only", 10 * 60, -Hour, 50 * 60},
    };
    const std::int64_t now = 1'900'000'000;
    for (const Case& c : cases) {
        // A stored 0 stands for never, as in settings that hold no earlier check.
        const std::int64_t attempt = c.attemptAgo == Never ? 0 : now - c.attemptAgo;
        const std::int64_t check = c.checkAgo == Never ? 0 : now - c.checkAgo;
        EXPECT_EQ(InkApplication::UpdateCheckDelaySeconds(attempt, check, now), c.expected) << c.name;
    }
}

// Subtracting INT64_MIN from now would overflow a signed 64-bit value, so extreme stored times
// have to be ruled out before the arithmetic. Here negative and future times count as unknown and
// give the minimum of 30 seconds.
TEST(UpdateSchedule, StoredTimesFarFromNowNeverOverflow)
{
    const std::int64_t now = 1'900'000'000;
    for (const std::int64_t stored : {INT64_MIN, std::int64_t {-1}, INT64_MAX, now + 1})
        EXPECT_EQ(InkApplication::UpdateCheckDelaySeconds(stored, stored, now), 30) << stored;
    // The opposite end: an enormous but valid age leaves no waiting time, so the minimum applies.
    EXPECT_EQ(InkApplication::UpdateCheckDelaySeconds(1, 1, INT64_MAX), 30);
}

// The application over the fake platform, its folders in a private temporary
// folder, its update source a local signed site and its schedule on a manual
// clock that starts at `startSeconds`.
class UpdateFlowTest : public testing::Test {
protected:
    ~UpdateFlowTest() override
    {
        // The application is destroyed before the compatibility state is reset and before the
        // members it uses go away.
        application.reset();
        Win32Compat::Testing::ResetState();
    }

    // Builds and sets up a new application on the same folders and clock, so a second call acts as
    // a restart that reads the earlier settings file. The callback runs after LoadSettings, so its
    // values win over the file, and before the coordinator is set up, so they count for the first
    // schedule.
    InkApplication& Start(const std::function<void(InkApplication&)>& beforeSetUp = {})
    {
        // The earlier application must be gone before a new one uses the same folders.
        application.reset();
        auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
        backend->notificationManager = notifications;
        Tovalin::ApplicationOptions options;
        options.identity = BuildApplicationIdentity();
        options.platformBackend = std::move(backend);
        options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
        // The program's own theme, which the settings window's layout reads.
        options.theme = std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(Tovalin::Themes::Fluent::FluentThemeOptions {});
        options.platformColorsWaitMs = 0;
        application = std::make_unique<InkApplication>(std::move(options));
        // The test source and clock are set before the coordinator exists, as that step fixes the
        // feed and arms the first check.
        application->SetUpdateSourceForTesting(site.FeedUrl(), site.Signer().PublicKeyHex());
        application->SetUpdateSchedulingForTesting([this] { return Now(); }, delayed.Scheduler());
        application->LoadSettings();
        if (beforeSetUp)
            beforeSetUp(*application);
        application->SetUpUpdateCoordinator();
        return *application;
    }

    std::string ReadLog() const
    {
        std::ifstream in(folders.Path() / "data" / "Dovrendal" / "Scrivlet" / "Logs" / "Scrivlet.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Whole seconds on the manual clock; the division drops a part of a second.
    std::int64_t Now() const { return startSeconds + delayed.NowMilliseconds() / 1000; }
    // Callbacks that fall due run during the call, so an automatic check has already begun when it
    // returns.
    void AdvanceSeconds(std::int64_t seconds) { delayed.AdvanceMilliseconds(seconds * 1000); }
    StateKind Kind() { return application->GetUpdateCoordinator().GetState().kind; }

    // Waits while a check, a download or an installer verification is under way. Idle also
    // satisfies the condition, so the work must be started first. A failure here ends Settle but
    // not the calling test.
    void Settle()
    {
        const bool settled = Tovalin::Testing::PumpUntil(application->Dispatcher(), [this] {
            const StateKind kind = Kind();
            return kind != StateKind::Checking && kind != StateKind::Downloading
                && kind != StateKind::VerifyingInstaller;
        });
        ASSERT_TRUE(settled);
    }

    // Declared first because the two variables below build their paths from it, and destroyed
    // last, after the application has let go of its files.
    Tovalin::Testing::TemporaryDirectory folders;
    Tovalin::Testing::ScopedEnvironmentVariable dataHome {"XDG_DATA_HOME", (folders.Path() / "data").string()};
    Tovalin::Testing::ScopedEnvironmentVariable configHome {"XDG_CONFIG_HOME", (folders.Path() / "config").string()};
    Tovalin::Testing::TrustTestCertificateAuthority trust;
    ScrivletUpdate::Testing::UpdateTestSite site;
    // Outlives the application, which holds a scheduler obtained from it.
    Tovalin::Testing::ManualDelayedCallbacks delayed;
    const std::int64_t startSeconds = 1'900'000'000;
    std::shared_ptr<Tovalin::Testing::FakeNotificationManager> notifications
        = std::make_shared<Tovalin::Testing::FakeNotificationManager>();
    std::unique_ptr<InkApplication> application;
};

// Builds its own application and leaves out the set-up step. Asking for the coordinator throws,
// while IsUpdateAvailable answers false, so callers can use it at an early stage.
TEST_F(UpdateFlowTest, TheCoordinatorIsUnavailableBeforeSetUp)
{
    auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
    Tovalin::ApplicationOptions options;
    options.identity = BuildApplicationIdentity();
    options.platformBackend = std::move(backend);
    options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
    options.platformColorsWaitMs = 0;
    InkApplication early(std::move(options));
    try {
        early.GetUpdateCoordinator();
        FAIL() << "no throw";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Scrivlet update coordinator is unavailable.");
    }
    EXPECT_FALSE(early.IsUpdateAvailable());
}

// Sets no test source, so the configuration seen here is the built-in one. Its current version,
// 1.2.3, is the one the releases in the other tests are measured against.
TEST_F(UpdateFlowTest, TheShippedConfigurationNamesTheMakersFeedAndKey)
{
    auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
    Tovalin::ApplicationOptions options;
    options.identity = BuildApplicationIdentity();
    options.platformBackend = std::move(backend);
    options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
    options.platformColorsWaitMs = 0;
    InkApplication shipped(std::move(options));
    shipped.Settings().highestUpdateVersionSeen = "1.2.9";
    // Set before the coordinator is made, so that no automatic check towards the real feed is
    // armed.
    shipped.Settings().autoCheckUpdates = false;
    shipped.SetUpUpdateCoordinator();

    const ScrivletUpdate::UpdateConfiguration& configuration = shipped.GetUpdateCoordinator().Configuration();
    EXPECT_EQ(configuration.feedUrl, "https://updates.dovrendal.invalid/updates/scrivlet/stable.feed");
    EXPECT_EQ(configuration.publicKey, ScrivletUpdate::MakerPublicKey);
    EXPECT_EQ(configuration.packageId, "com.dovrendal.scrivlet");
    EXPECT_EQ(configuration.channel, "stable");
    EXPECT_EQ(configuration.platform, "windows-x64");
    EXPECT_EQ(configuration.currentVersion, "1.2.3");
    // Comes from the settings value above, which is how protection against older feeds survives a
    // restart.
    EXPECT_EQ(configuration.highestVersionSeen, "1.2.9");
    const std::filesystem::path updates = folders.Path() / "data" / "Dovrendal" / "Scrivlet" / "Updates";
    EXPECT_EQ(configuration.downloadFolder, updates.u16string());
    EXPECT_EQ(shipped.GetUpdateCoordinator().GetState().kind, StateKind::Idle);
}

TEST_F(UpdateFlowTest, ClickingTheUpdateNotificationOpensTheSettings)
{
    InkApplication& app = Start();
    // The handler goes by the notification's id: the one for start-up opens nothing.
    notifications->Activate("com.dovrendal.scrivlet.ready");
    EXPECT_EQ(app.SettingsWindow(), nullptr);
    notifications->Activate("com.dovrendal.scrivlet.update");
    EXPECT_NE(app.SettingsWindow(), nullptr);
}

TEST_F(UpdateFlowTest, TheFirstAutomaticCheckRunsAtTheArmedTime)
{
    // The same version as the running program, so the check ends as up to date.
    site.PublishRelease("1.2.3", "installer");
    InkApplication& app = Start([this](InkApplication& a) {
        // Both times lie an hour back. The attempt no longer holds anything up, and the check
        // leaves 23 hours to wait.
        a.Settings().lastUpdateCheck = startSeconds - Hour;
        a.Settings().lastUpdateAttempt = startSeconds - Hour;
    });
    EXPECT_EQ(Kind(), StateKind::Idle);
    ASSERT_TRUE(app.IsUpdateCheckArmed());
    // One second short of the due time, with no request sent yet.
    AdvanceSeconds(23 * Hour - 1);
    EXPECT_EQ(Kind(), StateKind::Idle);
    EXPECT_EQ(site.TotalRequests(), 0u);
    AdvanceSeconds(1);
    EXPECT_EQ(Kind(), StateKind::Checking);
    // The attempt is stored when the check begins, so a check that fails or is cut short still
    // delays the next one.
    EXPECT_EQ(app.Settings().lastUpdateAttempt, startSeconds + 23 * Hour);
    // No further check is armed while one is running; the outcome arms the next.
    EXPECT_FALSE(app.IsUpdateCheckArmed());
    Settle();
    EXPECT_EQ(Kind(), StateKind::UpToDate);
    EXPECT_EQ(app.Settings().lastUpdateCheck, startSeconds + 23 * Hour);
    EXPECT_TRUE(app.IsUpdateCheckArmed());
}

TEST_F(UpdateFlowTest, AutomaticChecksOffArmNothing)
{
    site.PublishRelease("1.3.0", "installer");
    InkApplication& app = Start([](InkApplication& a) { a.Settings().autoCheckUpdates = false; });
    EXPECT_FALSE(app.IsUpdateCheckArmed());
    // Longer than either waiting time, so an armed check would have shown up as a request.
    AdvanceSeconds(3 * Day);
    EXPECT_EQ(site.TotalRequests(), 0u);

    // The user can still check, and the outcome arms nothing either.
    app.CheckForUpdatesNow();
    Settle();
    EXPECT_EQ(Kind(), StateKind::UpdateAvailable);
    EXPECT_FALSE(app.IsUpdateCheckArmed());
}

TEST_F(UpdateFlowTest, TurningChecksOffWithdrawsOnlyAnAutomaticCheck)
{
    site.PublishRelease("1.3.0", "installer");
    // The feed is held back so that the check stays in progress while the setting changes.
    site.Hold(FeedPath);
    InkApplication& app = Start();
    AdvanceSeconds(30);
    ASSERT_EQ(Kind(), StateKind::Checking);
    // Waits until the request has reached the site, so the check is withdrawn in the middle of its
    // work and not before it began.
    ASSERT_TRUE(Tovalin::Testing::PumpUntil(app.Dispatcher(), [this] { return site.RequestCount(FeedPath) == 1; }));
    app.Settings().autoCheckUpdates = false;
    // The check was started by the schedule, so switching the schedule off takes it back to Idle.
    app.FollowAutomaticUpdateChecks();
    EXPECT_EQ(Kind(), StateKind::Idle);
    EXPECT_FALSE(app.IsUpdateCheckArmed());

    app.Settings().autoCheckUpdates = true;
    app.CheckForUpdatesNow();
    ASSERT_EQ(Kind(), StateKind::Checking);
    app.Settings().autoCheckUpdates = false;
    app.FollowAutomaticUpdateChecks();
    // The same switch leaves a check alone when the user asked for it.
    EXPECT_EQ(Kind(), StateKind::Checking);
    site.Release(FeedPath);
    Settle();
    EXPECT_EQ(Kind(), StateKind::UpdateAvailable) << app.GetUpdateCoordinator().GetState().message;
}

TEST_F(UpdateFlowTest, AManualCheckPutsTheNextAutomaticOneAnHourAway)
{
    site.PublishRelease("1.3.0", "installer");
    // The release is published but its signature is missing, which makes the check fail after the
    // feed was found.
    site.Serve(SignaturePath, RawHttpResponse(404, ""));
    InkApplication& app = Start();
    // Before the 30 seconds of the first automatic check have passed, so the manual check has to
    // displace that one.
    AdvanceSeconds(10);
    app.CheckForUpdatesNow();
    EXPECT_EQ(app.Settings().lastUpdateAttempt, startSeconds + 10);
    Settle();
    ASSERT_EQ(Kind(), StateKind::Failed);
    // A failure records no check and no version.
    EXPECT_EQ(app.Settings().lastUpdateCheck, 0);
    EXPECT_EQ(app.Settings().availableUpdateVersion, "");
    const std::size_t requests = site.TotalRequests();
    // The attempt at second 10 moves the next check to second 3610. This stops one second before
    // it, and the unchanged request count shows that the 30-second timer is gone.
    AdvanceSeconds(Hour - 1);
    EXPECT_EQ(site.TotalRequests(), requests);
    EXPECT_EQ(Kind(), StateKind::Failed);
    AdvanceSeconds(1);
    EXPECT_EQ(Kind(), StateKind::Checking);
}

TEST_F(UpdateFlowTest, OutcomesAreKeptInTheSettings)
{
    site.PublishRelease("1.3.0", "installer");
    InkApplication& app = Start();
    app.CheckForUpdatesNow();
    Settle();
    EXPECT_EQ(app.Settings().availableUpdateVersion, "1.3.0");
    EXPECT_EQ(app.Settings().highestUpdateVersionSeen, "1.3.0");
    // The clock has not moved since Start, so the time of the check equals the starting time.
    EXPECT_EQ(app.Settings().lastUpdateCheck, startSeconds);
    EXPECT_TRUE(app.IsUpdateAvailable());
    // A check the user started raises no notification.
    EXPECT_TRUE(notifications->shown.empty());

    AdvanceSeconds(Day);
    site.PublishRelease("1.3.0", "installer");
    // Replaces the feed with one that names 1.3.0 but has no build for this platform. That counts
    // as up to date and clears the version offered earlier.
    site.PublishFeed("format=1\nproduct=com.dovrendal.scrivlet\nchannel=stable\nversion=1.3.0\n"
                     "windows-x64.available=false\n");
    app.CheckForUpdatesNow();
    Settle();
    EXPECT_EQ(Kind(), StateKind::UpToDate);
    EXPECT_EQ(app.Settings().availableUpdateVersion, "");
    EXPECT_EQ(app.Settings().lastUpdateCheck, startSeconds + Day);
    EXPECT_FALSE(app.IsUpdateAvailable());
}

// The notified and the skipped version each suppress the notification, but neither keeps the check
// from finding the update.
TEST_F(UpdateFlowTest, AnAutomaticCheckNotifiesOncePerVersion)
{
    struct Case {
        const char* name;
        std::string notified;
        std::string skipped;
        std::size_t shown;
    };
    const Case cases[] = {
        {"new version", "", "", 1},
        {"already notified", "1.3.0", "", 0},
        {"skipped", "", "1.3.0", 0},
    };
    site.PublishRelease("1.3.0", "installer");
    for (const Case& c : cases) {
        // The notification manager is shared by the rounds, so its list is emptied before each
        // restart.
        notifications->shown.clear();
        Start([&c](InkApplication& a) {
            // The earlier round's outcome is in the settings file; only the versions matter here.
            a.Settings().lastUpdateCheck = 0;
            a.Settings().lastUpdateAttempt = 0;
            a.Settings().notifiedUpdateVersion = c.notified;
            a.Settings().skippedUpdateVersion = c.skipped;
        });
        // With both stored times at 0 the check is due after the minimum of 30 seconds, wherever
        // the clock stands after earlier rounds.
        AdvanceSeconds(30);
        Settle();
        ASSERT_EQ(Kind(), StateKind::UpdateAvailable) << c.name;
        EXPECT_EQ(notifications->shown.size(), c.shown) << c.name;
        if (c.shown == 1) {
            EXPECT_EQ(notifications->shown[0].Id, "com.dovrendal.scrivlet.update") << c.name;
        }
    }
}

// A skipped version is no longer offered, yet it can still be downloaded. Once the installer is
// ready, the update counts as available again in spite of the skip.
TEST_F(UpdateFlowTest, SkippingHidesTheVersionButNotAReadyInstaller)
{
    site.PublishRelease("1.3.0", std::string(70000, 'r'));
    InkApplication& app = Start();
    app.OpenLog();
    app.CheckForUpdatesNow();
    Settle();
    ASSERT_TRUE(app.IsUpdateAvailable());
    app.SkipAvailableUpdate();
    EXPECT_EQ(app.Settings().skippedUpdateVersion, "1.3.0");
    EXPECT_FALSE(app.IsUpdateAvailable());

    app.GetUpdateCoordinator().StartDownload();
    // A running download holds back the schedule, so a check cannot replace its state.
    EXPECT_FALSE(app.IsUpdateCheckArmed());
    Settle();
    ASSERT_EQ(Kind(), StateKind::ReadyToInstall);
    // ReadyToInstall outweighs the skipped version, which is still in the settings.
    EXPECT_TRUE(app.IsUpdateAvailable());
    EXPECT_FALSE(app.IsUpdateCheckArmed());

    // Once the installer was started nothing more is checked in this run.
    app.GetUpdateCoordinator().InstallUpdate();
    Settle();
    ASSERT_EQ(Kind(), StateKind::InstallerLaunched);
    EXPECT_FALSE(app.IsUpdateCheckArmed());
    EXPECT_NE(ReadLog().find("] [INFO] [update.installer.launched] version=1.3.0\n"), std::string::npos);
    const std::size_t requests = site.TotalRequests();
    AdvanceSeconds(3 * Day);
    // Three days bring no request, so the launch has ended automatic checks for this run.
    EXPECT_EQ(site.TotalRequests(), requests);
}

// The older feeds carry genuine signatures from the site's key, so the signature cannot be what
// fails. The refusal rests on the highest version seen, which has to survive in the settings file.
TEST_F(UpdateFlowTest, AReplayedOlderFeedIsRefusedAlsoAfterARestart)
{
    const std::string installer = "installer";
    std::vector<std::pair<std::string, std::string>> recorded;
    // 1.2.4 is newer than the running 1.2.3 but older than the accepted 1.2.5; 1.2.3 equals the
    // running version and must be refused as well.
    for (const char* version : {"1.2.4", "1.2.3"}) {
        const std::string feed = ScrivletUpdate::Testing::FeedText(
            version, site.InstallerUrl(), installer.size(), ScrivletUpdate::Testing::Sha256Hex(installer));
        recorded.emplace_back(feed, site.Signer().SignHex(feed));
    }
    site.PublishRelease("1.2.5", installer);
    {
        InkApplication& app = Start();
        app.CheckForUpdatesNow();
        Settle();
        ASSERT_EQ(Kind(), StateKind::UpdateAvailable);
        EXPECT_EQ(app.Settings().highestUpdateVersionSeen, "1.2.5");
        // The save runs in the background, and the next application reads the file, so the restart
        // has to wait for it.
        ASSERT_TRUE(Testing::WaitForSettingsSave(app));
    }
    // Each replay meets a freshly started application that knows 1.2.5 only from its settings file.
    for (const auto& [feed, signature] : recorded) {
        InkApplication& app = Start();
        // Checked before the replay, to show that the value was loaded from the file.
        EXPECT_EQ(app.Settings().highestUpdateVersionSeen, "1.2.5");
        // The feed and its matching signature are exchanged together, as recorded.
        site.Serve(FeedPath, RawHttpResponse(200, feed));
        site.Serve(SignaturePath, RawHttpResponse(200, signature));
        app.CheckForUpdatesNow();
        Settle();
        EXPECT_EQ(app.GetUpdateCoordinator().GetState(),
            (ScrivletUpdate::State {StateKind::Failed, ScrivletUpdate::FailureKind::Replay, "", false,
                "the signed feed is older than a previously accepted version"}))
            << feed;
        // The refused feed must not lower the stored version, or the next older one would get
        // through.
        EXPECT_EQ(app.Settings().highestUpdateVersionSeen, "1.2.5");
        ASSERT_TRUE(Testing::WaitForSettingsSave(app));
    }
    EXPECT_EQ(site.RequestCount(InstallerPath), 0u);
}

TEST_F(UpdateFlowTest, TheNotificationsOutcomeIsKeptOrLogged)
{
    // Handles keep each showing open until the test answers it, which is what the in-flight steps
    // need.
    notifications->issueHandles = true;
    site.PublishRelease("1.3.0", "installer");
    InkApplication& app = Start();
    app.OpenLog();
    AdvanceSeconds(30);
    Settle();
    ASSERT_EQ(notifications->shown.size(), 1u);

    // While the first showing is in flight the next automatic check shows nothing new.
    AdvanceSeconds(Day);
    Settle();
    EXPECT_EQ(notifications->shown.size(), 1u);

    // Status 6 is a failure: the version is not recorded as notified, so the check a day later
    // shows it a second time.
    ASSERT_TRUE(notifications->Answer(0, 6));
    EXPECT_EQ(app.Settings().notifiedUpdateVersion, "");
    AdvanceSeconds(Day);
    Settle();
    ASSERT_EQ(notifications->shown.size(), 2u);
    // Index 1 is that second showing. Its acceptance is stored, and the check on the following day
    // adds no third.
    ASSERT_TRUE(notifications->Answer(1, 0));
    EXPECT_EQ(app.Settings().notifiedUpdateVersion, "1.3.0");
    AdvanceSeconds(Day);
    Settle();
    EXPECT_EQ(notifications->shown.size(), 2u);

    const std::string log = ReadLog();
    EXPECT_NE(log.find("] [WARN] [update.notification.failed] version=1.3.0 status=6\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] [INFO] [update.notification.accepted] version=1.3.0\n"), std::string::npos) << log;
}

// Walks through success, a failed download, a failed check, a major upgrade and no update in one
// run, then compares the log with the expected lines in order.
TEST_F(UpdateFlowTest, EachStateOfACheckAndDownloadIsLoggedOnce)
{
    site.PublishRelease("1.3.0", "installer");
    // The feed stays valid and only the installer is missing, so the failure falls in the
    // download.
    site.Serve(InstallerPath, RawHttpResponse(404, ""));
    InkApplication& app = Start();
    app.OpenLog();
    app.CheckForUpdatesNow();
    Settle();
    app.GetUpdateCoordinator().StartDownload();
    Settle();
    site.Serve(FeedPath, RawHttpResponse(503, ""));
    app.CheckForUpdatesNow();
    Settle();
    // 2.0.0 raises the first number and is logged as a major upgrade; 1.2.3 is the running version
    // and is logged as current.
    for (const char* version : {"2.0.0", "1.2.3"}) {
        site.PublishRelease(version, "installer");
        app.CheckForUpdatesNow();
        Settle();
    }

    const std::string log = ReadLog();
    const char* expected[] = {
        "] [INFO] [update.check.started]\n",
        "] [INFO] [update.available] version=1.3.0\n",
        "] [INFO] [update.download.started] version=1.3.0\n",
        "] [ERROR] [update.failed] update server returned HTTP 404\n",
        "] [INFO] [update.check.started]\n",
        "] [ERROR] [update.failed] update server returned HTTP 503\n",
        "] [INFO] [update.check.started]\n",
        "] [INFO] [update.majorUpgrade.available] version=2.0.0\n",
        "] [INFO] [update.check.started]\n",
        "] [INFO] [update.check.current]\n",
    };
    // Each search begins just after the previous match, so the order is checked and the four equal
    // lines for a started check need four separate entries.
    std::size_t at = 0;
    std::size_t lines = 0;
    for (const char* line : expected) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << log;
        at = found + 1;
    }
    // Counts the update entries in the whole log. The search above would pass over extra or
    // repeated ones, so the total has to equal the ten expected lines.
    for (std::size_t found = log.find("[update."); found != std::string::npos; found = log.find("[update.", found + 1))
        ++lines;
    EXPECT_EQ(lines, std::size(expected)) << log;
}

} // namespace
} // namespace Scrivlet
