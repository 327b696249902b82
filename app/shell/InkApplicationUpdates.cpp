/*
 * Runs update checks on a timer or on request and turns the coordinator's states into stored
 * settings, log entries, a toolbar badge, prompts and the tray menu. A check starts in
 * OnUpdateTimer or CheckForUpdatesNow; its progress comes back through OnUpdateStateChanged, which
 * records the outcome, refreshes what the user sees and arms the next timer. The timing rests on
 * two stored times, the last attempt and the last check that gave an answer.
 * SetUpUpdateCoordinator has to run before a check can start, and ReleaseUpdateFlow undoes it.
 */
#include "app/shell/InkApplication.h"

#include "app/windows/ApplicationVersion.h"
#include "app/session/InkSessionController.h"
#include "app/update/UpdateTrustAnchor.h"

#include "tovalin/platform/INotificationManager.h"
#include "tovalin/runtime/ApplicationPaths.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace Scrivlet {
namespace {

using ScrivletUpdate::StateKind;

constexpr std::int64_t UpdateAttemptSpacingSeconds = 3600;
constexpr std::int64_t UpdateCheckSpacingSeconds = 86400;
// The floor for each computed delay, so that even an overdue check does not start the moment it is
// scheduled.
constexpr std::int64_t ShortestUpdateWaitSeconds = 30;

// How long until `last` + `spacing`, when `last` is a real time not in the
// future and less than `spacing` ago; otherwise no wait. A clock set back
// before a stored time therefore never postpones a check.
std::int64_t UpdateWaitAfter(std::int64_t last, std::int64_t spacing, std::int64_t now)
{
    // With last 1000, spacing 3600 and now 2000 the wait is 2600 seconds; at now 4600 the
    // difference is 3600, above 3599, and the wait is 0. A stored 0 means no known time and gives
    // no wait.
    if (last < 1 || last > now || now - last > spacing - 1)
        return 0;
    return last + spacing - now;
}

bool IsCheckOutcome(StateKind kind)
{
    return kind == StateKind::UpToDate || kind == StateKind::UpdateAvailable
        || kind == StateKind::MajorUpgradeAvailable;
}

} // namespace

// The longest of the three waits wins. After a successful check 600 seconds ago that is 85800,
// from the daily spacing. After a failed attempt just now, with the last good check over a day
// old, it is 3600, so failures are retried hourly.
std::int64_t InkApplication::UpdateCheckDelaySeconds(std::int64_t lastUpdateAttempt, std::int64_t lastUpdateCheck, std::int64_t now)
{
    const std::int64_t attemptWait = UpdateWaitAfter(lastUpdateAttempt, UpdateAttemptSpacingSeconds, now);
    const std::int64_t checkWait = UpdateWaitAfter(lastUpdateCheck, UpdateCheckSpacingSeconds, now);
    return std::max({attemptWait, checkWait, ShortestUpdateWaitSeconds});
}

void InkApplication::SetUpUpdateCoordinator()
{
    ScrivletUpdate::UpdateConfiguration configuration;
    configuration.feedUrl = m_updateFeedUrl;
    configuration.publicKey = m_updatePublicKey;
    configuration.packageId = Identity().id;
    configuration.channel = "stable";
    configuration.platform = "windows-x64";
    configuration.currentVersion = std::string(ApplicationVersion);
    configuration.highestVersionSeen = m_settings.highestUpdateVersionSeen;
    configuration.downloadFolder = (Tovalin::EnsureApplicationDataFolder(m_paths) / "Updates").u16string();

    // Timer, subscriptions and coordinator of an earlier setup go first, so calling this again
    // does not leave two flows running.
    ReleaseUpdateFlow();
    m_updateCoordinator = std::make_unique<ScrivletUpdate::UpdateCoordinator>(
        Dispatcher().GetHandle(), std::move(configuration));
    m_updateStateSubscription = m_updateCoordinator->SubscribeState(
        [this](const ScrivletUpdate::State& state) { OnUpdateStateChanged(state); });

    if (std::shared_ptr<Tovalin::INotificationManager> notifications = PlatformServices().GetNotificationManager()) {
        m_updateActivationSubscription = notifications->SubscribeActivated(
            [this](const Tovalin::NotificationActivation& activation) {
                OnNotificationActivated(activation.NotificationId);
            });
    }
    // Comes last because it reads the state of the coordinator created above.
    ScheduleNextUpdateCheck();
}

ScrivletUpdate::UpdateCoordinator& InkApplication::GetUpdateCoordinator()
{
    if (m_updateCoordinator == nullptr)
        throw std::logic_error("Scrivlet update coordinator is unavailable.");
    return *m_updateCoordinator;
}

void InkApplication::ReleaseUpdateFlow() noexcept
{
    // The timer and the subscriptions end before the coordinator is destroyed, so their handlers
    // are not called while it goes away.
    m_updateTimer.Reset();
    m_updateActivationSubscription.Reset();
    m_updateStateSubscription.Reset();
    m_updateNotificationOperation = Tovalin::AsyncOperation();
    m_updateNotificationVersion.clear();
    // The coordinator withdraws its own pending work and closes its queue.
    m_updateCoordinator.reset();
    // A flag left set would make the first state of the next coordinator count as the end of a
    // check.
    m_checkInProgress = false;
}

void InkApplication::OnUpdateStateChanged(const ScrivletUpdate::State& state)
{
    // Runs before the rest because the tray menu and the schedule below read the
    // availableUpdateVersion and lastUpdateCheck it stores.
    RecordUpdateOutcome(state);
    LogUpdateState(state);
    if (IsCheckOutcome(state.kind) && !state.version.empty()
        && state.version != m_settings.highestUpdateVersionSeen) {
        m_settings.highestUpdateVersionSeen = state.version;
        SaveSettings();
    }
    if (InkSessionController* controller = SessionController())
        controller->RefreshUpdateBadge();
    // No timed check may start during a download or an installation, so those states stop the
    // timer. Checking needs nothing, as both ways of starting a check here have already reset it.
    // The remaining states go to ScheduleNextUpdateCheck, which decides for itself whether they
    // allow a timer.
    switch (state.kind) {
    case StateKind::Downloading:
    case StateKind::ReadyToInstall:
    case StateKind::VerifyingInstaller:
    case StateKind::InstallerLaunched:
        m_updateTimer.Reset();
        break;
    case StateKind::Checking:
        break;
    default:
        ScheduleNextUpdateCheck();
        break;
    }
    RefreshTrayMenu();
}

void InkApplication::RecordUpdateOutcome(const ScrivletUpdate::State& state)
{
    // Pairs a Checking state with the first different state after it. An UpdateAvailable that
    // arrives without a preceding Checking therefore does not count as a new check and leaves
    // lastUpdateCheck alone.
    if (!m_checkInProgress) {
        m_checkInProgress = state.kind == StateKind::Checking;
        return;
    }
    if (state.kind == StateKind::Checking)
        return;
    m_checkInProgress = false;
    // A failed or cancelled check stores nothing, so the version found earlier stays known and
    // only the attempt time delays the next try.
    if (!IsCheckOutcome(state.kind))
        return;
    // UpToDate empties the version, which makes IsUpdateAvailable false unless an installer is
    // ready.
    m_settings.availableUpdateVersion = state.kind == StateKind::UpToDate ? std::string() : state.version;
    m_settings.lastUpdateCheck = UpdateNowSeconds();
    SaveSettings();
    // Someone who asked for the check gets no notification about its result.
    if (m_automaticCheck && state.kind != StateKind::UpToDate)
        ShowUpdateNotification(state.version);
}

void InkApplication::LogUpdateState(const ScrivletUpdate::State& state)
{
    const std::string version = "version=" + state.version;
    switch (state.kind) {
    case StateKind::Checking:
        m_logger.Write(LogLevel::Info, "update.check.started", {});
        return;
    case StateKind::UpToDate:
        m_logger.Write(LogLevel::Info, "update.check.current", {});
        return;
    case StateKind::UpdateAvailable:
        m_logger.Write(LogLevel::Info, "update.available", version);
        return;
    case StateKind::MajorUpgradeAvailable:
        m_logger.Write(LogLevel::Info, "update.majorUpgrade.available", version);
        return;
    case StateKind::Downloading:
        m_logger.Write(LogLevel::Info, "update.download.started", version);
        return;
    case StateKind::InstallerLaunched:
        m_logger.Write(LogLevel::Info, "update.installer.launched", version);
        return;
    case StateKind::Failed:
        m_logger.Write(LogLevel::Error, "update.failed", state.message);
        return;
    // The other states are left out of the log on purpose of this switch; they still reach the
    // rest of OnUpdateStateChanged.
    default:
        return;
    }
}

void InkApplication::ScheduleNextUpdateCheck()
{
    // Dropping the old timer first keeps at most one pending, however often this is called, and
    // also stops it when the conditions below no longer hold.
    m_updateTimer.Reset();
    if (m_updateCoordinator == nullptr || !m_settings.autoCheckUpdates || m_exiting)
        return;
    // Only states in which the coordinator is at rest get a timer; when a busy one ends,
    // OnUpdateStateChanged calls here again.
    switch (m_updateCoordinator->GetState().kind) {
    case StateKind::Idle:
    case StateKind::UpToDate:
    case StateKind::UpdateAvailable:
    case StateKind::MajorUpgradeAvailable:
    case StateKind::Failed:
        break;
    default:
        return;
    }
    const std::int64_t delaySeconds
        = UpdateCheckDelaySeconds(m_settings.lastUpdateAttempt, m_settings.lastUpdateCheck, UpdateNowSeconds());
    // Both schedulers take milliseconds: the shortest wait of 30 seconds is passed as 30000.
    auto fire = [this] { OnUpdateTimer(); };
    if (m_updateTimerScheduler)
        m_updateTimer = m_updateTimerScheduler(Dispatcher().GetHandle(), delaySeconds * 1000, std::move(fire));
    else
        m_updateTimer = Dispatcher().GetHandle().PostDelayed(delaySeconds * 1000, std::move(fire));
}

void InkApplication::OnUpdateTimer()
{
    m_updateTimer.Reset();
    // Set before StartCheck, because RecordUpdateOutcome reads it when the result arrives.
    m_automaticCheck = true;
    // The attempt is saved before the check begins, so one that fails or is cut off by an exit
    // still holds back the next for an hour.
    m_settings.lastUpdateAttempt = UpdateNowSeconds();
    SaveSettings();
    if (m_updateCoordinator != nullptr)
        m_updateCoordinator->StartCheck();
}

void InkApplication::CheckForUpdatesNow()
{
    // Also turns a scheduled check that is still running into a requested one: its result raises
    // no notification, and switching automatic checks off does not cancel it.
    m_automaticCheck = false;
    m_updateTimer.Reset();
    m_settings.lastUpdateAttempt = UpdateNowSeconds();
    SaveSettings();
    if (m_updateCoordinator != nullptr)
        m_updateCoordinator->StartCheck();
}

void InkApplication::FollowAutomaticUpdateChecks()
{
    // Only a check the schedule started is withdrawn; one the user asked for runs on.
    if (!m_settings.autoCheckUpdates && m_automaticCheck && m_updateCoordinator != nullptr
        && m_updateCoordinator->GetState().kind == StateKind::Checking)
        m_updateCoordinator->Cancel();
    ScheduleNextUpdateCheck();
}

bool InkApplication::IsUpdateAvailable()
{
    if (m_updateCoordinator == nullptr)
        return false;
    const StateKind kind = m_updateCoordinator->GetState().kind;
    if (kind == StateKind::Unavailable)
        return false;
    // An installer that is ready counts even when its version was skipped, so this test stands
    // before the comparison with skippedUpdateVersion.
    if (kind == StateKind::ReadyToInstall)
        return true;
    if (m_settings.availableUpdateVersion == m_settings.skippedUpdateVersion)
        return false;
    const std::optional<ScrivletUpdate::Version> available
        = ScrivletUpdate::ParseVersion(m_settings.availableUpdateVersion);
    // The stored version can outlive the update it names. With 2.1.0 stored, running 2.0.3 gives
    // true, while running 2.1.0 gives false. Text that does not parse on either side gives false
    // too.
    const std::optional<ScrivletUpdate::Version> running = ScrivletUpdate::ParseVersion(ApplicationVersion);
    return available.has_value() && running.has_value() && ScrivletUpdate::CompareVersions(*available, *running) > 0;
}

void InkApplication::ShowUpdatePrompt(const std::string& version)
{
    InkSessionController* controller = SessionController();
    if (controller == nullptr || version.empty() || version == m_settings.skippedUpdateVersion)
        return;
    controller->RefreshUpdateBadge();
    // Each version is prompted for once; the badge above is refreshed regardless.
    if (version == m_settings.announcedUpdateVersion)
        return;
    // A prompt that could not be shown is not recorded, so the next showing of the toolbar tries
    // again.
    if (!controller->ShowToolbarPrompt(version))
        return;
    m_settings.announcedUpdateVersion = version;
    SaveSettings();
    m_logger.Write(LogLevel::Info, "update.prompt.shown", "version=" + version);
}

void InkApplication::ShowUpdateSettings()
{
    // The update section lives on the about page, which refreshes it as it is shown.
    OpenSettingsAboutPage();
}

void InkApplication::SkipAvailableUpdate()
{
    if (m_updateCoordinator == nullptr)
        return;
    const ScrivletUpdate::State& state = m_updateCoordinator->GetState();
    // Only an offered version can be skipped; once its download has begun, the call does nothing.
    if (state.kind != StateKind::UpdateAvailable && state.kind != StateKind::MajorUpgradeAvailable)
        return;
    m_settings.skippedUpdateVersion = state.version;
    SaveSettings();
    if (InkSessionController* controller = SessionController())
        controller->RefreshUpdateBadge();
    RefreshTrayMenu();
}

void InkApplication::OnToolbarShown()
{
    RefreshTrayMenu();
    InkSessionController* controller = SessionController();
    // The version may be empty here; ShowUpdatePrompt returns early for that.
    if (controller != nullptr && controller->IsToolbarVisible())
        ShowUpdatePrompt(m_settings.availableUpdateVersion);
}

void InkApplication::OnUpdateNotificationResult(std::int32_t status, const std::string& version)
{
    // A late result for an older version must not clear the mark of a newer notification still
    // under way.
    if (m_updateNotificationVersion == version)
        m_updateNotificationVersion.clear();
    if (status != 0) {
        m_logger.Write(LogLevel::Warning, "update.notification.failed",
            "version=" + version + " status=" + std::to_string(status));
        return;
    }
    // Stored only after a zero status, so a notification that failed does not count as given.
    m_settings.notifiedUpdateVersion = version;
    SaveSettings();
    m_logger.Write(LogLevel::Info, "update.notification.accepted", "version=" + version);
}

std::int64_t InkApplication::UpdateNowSeconds() const
{
    if (m_updateClock)
        return m_updateClock();
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
}

// SetUpUpdateCoordinator copies both values into its configuration, so a change takes effect only
// at the next setup.
void InkApplication::SetUpdateSourceForTesting(std::string feedUrl, std::string publicKey)
{
    m_updateFeedUrl = std::move(feedUrl);
    m_updatePublicKey = std::move(publicKey);
}

// An empty function brings back the system clock or the dispatcher's own timer. A timer already
// pending is not rescheduled.
void InkApplication::SetUpdateSchedulingForTesting(std::function<std::int64_t()> nowSeconds,
    Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
{
    m_updateClock = std::move(nowSeconds);
    m_updateTimerScheduler = std::move(scheduler);
}

} // namespace Scrivlet
