#pragma once

#include "app/shell/ApplicationLog.h"
#include "app/session/InkSettings.h"
#include "app/update/UpdateCoordinator.h"
#include "app/update/UpdateTrustAnchor.h"

#include "tovalin/platform/IGlobalHotKeyManager.h"
#include "tovalin/input/ITrayIconManager.h"

#include "tovalin/platform/IStartupTaskManager.h"
#include "tovalin/composition/Application.h"
#include "tovalin/runtime/ApplicationPaths.h"
#include "tovalin/runtime/ApplicationSettings.h"
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/WorkQueue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {
class Asset;
class DesktopIcon;
class KeyboardEventArgs;
class MessageArguments;
class Window;
} // namespace Tovalin

namespace Scrivlet {

class InkFeedbackWindow;
class InkSessionController;
class InkSettingsWindow;

// The application's identity: id, company, product and display name.
Tovalin::ApplicationIdentity BuildApplicationIdentity();

// Whether any argument is exactly "--shutdown-for-update".
bool HasShutdownForUpdateFlag(const std::vector<std::string>& arguments);

// The one application object of the process: a single instance of
// "com.dovrendal.scrivlet" whose start-up builds the annotation session (the
// toolbar is the main window), the tray icon and the global hot keys. A second
// launch is forwarded to the running instance, which shows the toolbar.
class InkApplication final : public Tovalin::Application {
public:
    // The argument strings must outlive the object.
    InkApplication(int& argc, char** argv);
    // Over another platform, render device and theme (tests); no single-instance contract.
    explicit InkApplication(Tovalin::ApplicationOptions&& options);
    ~InkApplication() override;

    // The text of a message key in the current culture; an unknown key comes back as itself.
    std::string Localize(std::string_view key);
    InkSettings& Settings() noexcept { return m_settings; }
    // Every window of the application takes it; may be empty.
    std::shared_ptr<Tovalin::DesktopIcon> WindowIcon() const { return m_windowIcon; }
    // Reason 2: the capture was refused; anything else: it failed.
    void ShowMosaicFailureNotification(std::int32_t reason);
    // A paste into a note was longer than a note holds and was cut.
    void ShowNotePasteTruncatedNotification();
    // A key-down that a canvas or the toolbar did not consume.
    void HandleAnnotationShortcut(Tovalin::KeyboardEventArgs& args);
    // Takes changed tool styles into the settings and saves them 250 ms later;
    // a further change within that time moves the save.
    void SetToolStyles(const InkToolStyles& styles);
    // One re-registration of the global hot keys, however often asked before it runs.
    void ScheduleHotKeyRefresh();
    // The toolbar was shown or hidden.
    void OnToolbarShown();

    // What tests observe of the least forms above.
    bool IsSettingsDirty() const noexcept { return m_settingsDirty; }
    std::uint64_t SettingsGeneration() const noexcept { return m_settingsGeneration; }
    bool IsHotKeyRefreshPending() const noexcept { return m_hotKeyRefreshPosted; }
    // Delayed work (the settings save) goes through this instead of the dispatcher.
    void SetDelayedCallbackSchedulerForTesting(Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
    {
        m_scheduler = std::move(scheduler);
    }

    // ---- public: start-up, exit, identity, tool windows (tc) ----
    // "asset://", the application id, "/" and the path inside the application's package.
    static std::string MakeApplicationAssetUri(std::string_view path);

    // The settings' locale when it names a culture, else the system's.
    void ApplyCulture();
    // A Fluent theme of the settings' variant and accent.
    void ApplyTheme();
    // Once: the canvases and the toolbar, then the hot keys.
    void CreateSessionController();
    InkSessionController* SessionController() const noexcept { return m_sessionController.get(); }

    // Open the tool window, or show and activate the open one.
    void OpenSettingsWindow();
    void OpenSettingsAboutPage();
    // The settings window on its help page, with or without the note that the browser failed.
    void OpenSettingsHelpPage(bool showOpenFailedNote);
    // Whether the hot-key refresh was posted, else whether the window was activated.
    bool OpenFeedbackWindow();
    InkSettingsWindow* SettingsWindow() const noexcept { return m_settingsWindow.get(); }
    InkFeedbackWindow* FeedbackWindow() const noexcept { return m_feedbackWindow.get(); }
    // The feedback or settings window is open and visible.
    bool IsToolWindowVisible() const;

    // The settings window records a hot key; the global ones step aside meanwhile.
    void SetHotKeyCaptureActive(bool active);
    bool IsHotKeyCaptureActive() const noexcept { return m_hotKeyCaptureActive; }
    // A click on one of the application's notifications.
    void OnNotificationActivated(const std::string& tag);

    // OnExit or the destructor has begun.
    bool IsExiting() const noexcept { return m_exiting; }
    // Start-up ended at once for an update.
    bool IsShutdownForUpdate() const noexcept { return m_shutdownForUpdate; }

    // ---- end tc ----

    // ---- public: log and fatal path (ta) ----
    // Opens the log in the local data folder's "Logs" unless it is open; a
    // failure leaves it closed, and later lines go nowhere.
    void OpenLog();
    // One "application.fatal" line, opening the log first when needed.
    void LogFatal(std::string_view message);
    // ---- end ta ----

    // ---- public: settings persistence and start-up registration (tb) ----
    const Tovalin::ApplicationPaths& Paths() const noexcept { return m_paths; }
    const Tovalin::ApplicationSettings& SettingsStore() const noexcept { return m_settingsStore; }
    // Reads the settings file into the record and asks the platform whether the
    // application starts with the system. Once, during start-up.
    void LoadSettings();
    // Writes the record on the save worker now; while a save runs, the next
    // one starts when it completes.
    void SaveSettings();
    // Saves 250 ms from now; a further request moves the save.
    void RequestSettingsSave();
    // Writes the record on the calling thread, replacing every pending
    // background save; for the exit.
    void SaveSettingsNow();
    // Normalises and takes the pointer effects, saves them later and hands
    // them to the session.
    void SetPointerHighlight(const PointerHighlightSettings& value);
    // Takes a whole record edited by the settings window and applies what changed.
    void ApplySettings(const InkSettings& edited);
    // Makes the system's start-up registration follow startWithSystem.
    void ApplyStartupRegistration();
    Tovalin::StartupTaskRequest BuildStartupTaskRequest();
    // While a toolbar flyout is open, style and pointer changes are not saved;
    // closing it saves what changed meanwhile.
    void SetToolbarFlyoutOpen(bool open);
    bool IsToolbarFlyoutOpen() const noexcept { return m_toolbarFlyoutOpen; }
    // The last start-up registration query or change failed.
    bool StartupTaskError() const noexcept { return m_startupTaskError; }
    bool IsStartupTaskPending() const noexcept { return m_startupTaskPending; }
    // A background save is running or waits for its completion on the UI thread.
    bool IsSettingsSavePending() const noexcept { return !m_pendingSettingsSave.IsEmpty(); }
    // ---- end tb ----

    // ---- public: global hot keys and tray (td) ----
    // Brings the global hot keys in line with the current state. Only rows whose wanted gesture changed
    // are unregistered or registered, so an unchanged hot key is never given up on the way.
    void RegisterHotKeys();
    // One line per row the last pass refused or failed to register; empty after a clean pass.
    const std::string& HotKeyFailureText() const noexcept { return m_hotKeyFailureText; }
    // Runs one action of HotKeyActions() by id; ids past the table do nothing.
    void ExecuteHotKeyCommand(std::uint32_t id);
    // Made once at start-up; without a tray the application runs without one.
    void CreateTrayIcon();
    // The tray menu as of now; its callbacks look at the state when they run.
    std::vector<Tovalin::NativeMenuItem> BuildTrayMenu();
    // Sets the tray icon's tooltip and menu anew.
    void RefreshTrayMenu();
    bool HasTrayIcon() const noexcept { return m_trayIcon != nullptr; }
    using Tovalin::Application::RequestExit;
    // The exit the tray, the toolbar and the exit path share: keeps the toolbar position, then ends the run with 0.
    void RequestExit();
    // Keeps the toolbar's position in the settings when they ask for it, else forgets the kept one.
    void CaptureToolbarPosition();
    // ---- end td ----

    // ---- public: brand icons, notifications, help and legal links (te) ----
    // Decodes the brand images of the application's package into `WindowIcon`;
    // images that cannot be opened or decoded are logged and left out.
    void LoadBrandIcons();
    void DescribeProgramToDesktop(const Tovalin::Asset& icon);
    // The "ready" notification; only with a session controller and notifyOnLaunch on.
    void ShowReadyNotification();
    // Offers a version found by an automatic check: the toolbar prompt, and one
    // notification per version unless the user skipped it.
    void ShowUpdateNotification(const std::string& version);
    // The named arguments every message is translated with ("supportEmail").
    static Tovalin::MessageArguments BuildSupportArguments();
    // Built once, on first use, from any thread.
    static const Tovalin::MessageArguments& SupportArguments();
    // 0 handed to the mail program, 1 no launcher, else the launcher's status.
    std::int32_t OpenFeedbackMail();
    // The online manual (its shortcut section when asked); on failure the
    // settings window's help page with its offline reference.
    void OpenHelp(bool shortcuts);
    // ---- end te ----

    // ---- public: update flow (th) ----
    // Makes the update coordinator (a new one replaces any earlier) and arms the automatic check.
    void SetUpUpdateCoordinator();
    // Throws std::logic_error before set-up.
    ScrivletUpdate::UpdateCoordinator& GetUpdateCoordinator();
    bool HasUpdateCoordinator() const noexcept { return m_updateCoordinator != nullptr; }
    // The last check was started by the schedule, not by the user; its failure is not shown in the settings.
    bool IsAutomaticUpdateCheck() const noexcept { return m_automaticCheck; }
    // Arms the one automatic check, when checks are on and the coordinator can start one.
    void ScheduleNextUpdateCheck();
    // The user's command: checks at once; the next automatic check waits an hour from now.
    void CheckForUpdatesNow();
    // Turning automatic checks off withdraws one the schedule started; then re-plans.
    void FollowAutomaticUpdateChecks();
    // A newer version is known and not skipped, or an installer is ready.
    bool IsUpdateAvailable();
    // The toolbar's prompt, once per version.
    void ShowUpdatePrompt(const std::string& version);
    // The settings window, opened or brought forward, on the page with the update section.
    void ShowUpdateSettings();
    void SkipAvailableUpdate();
    // Completion of the update notification shown for `version`.
    void OnUpdateNotificationResult(std::int32_t status, const std::string& version);
    // Seconds until the next automatic check: an hour after an attempt, a day
    // after a completed check, never less than 30 s.
    static std::int64_t UpdateCheckDelaySeconds(std::int64_t lastUpdateAttempt, std::int64_t lastUpdateCheck,
        std::int64_t now);
    // Tests, before start-up: a local feed and the key of a pair made by the test.
    void SetUpdateSourceForTesting(std::string feedUrl, std::string publicKey);
    // Tests: the schedule's clock (seconds since 1970) and its delayed calls.
    void SetUpdateSchedulingForTesting(std::function<std::int64_t()> nowSeconds,
        Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler);
    bool IsUpdateCheckArmed() const noexcept { return !m_updateTimer.IsEmpty(); }
    // ---- end th ----

protected:
    void OnStartup(Tovalin::StartupEventArgs& args) override;
    void OnActivated(Tovalin::ActivationEventArgs& args) override;
    void OnExit(Tovalin::ExitEventArgs& args) override;

private:
    // Members in declaration order: teardown runs in reverse.
    // ---- members: folders, store, saving (tb) ----
    // Cancels the delayed and the running background save and joins the save
    // worker; for the exit and the destructor. Never throws.
    void StopBackgroundSettingsSaves() noexcept;
    void OnSettingsSaved(std::uint64_t generation, const Tovalin::BackgroundWorkResult<bool>& result);
    void OnStartupTaskQueried(const Tovalin::PlatformValueResult<bool>& result);
    void OnStartupTaskChanged(const Tovalin::PlatformValueResult<bool>& result);
    void RefreshSettingsWindowStartupState();

    // The base is whole here, so the identity it resolved names the folders.
    Tovalin::ApplicationPaths m_paths = Tovalin::ApplicationPaths::Create(Identity());
    Tovalin::ApplicationSettings m_settingsStore { m_paths, "settings.ini" };
    std::unique_ptr<Tovalin::WorkQueue> m_settingsSaveQueue;
    Tovalin::AsyncOperation m_pendingSettingsSave;
    Tovalin::Subscription m_settingsSaveTimer;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    // Number of settings changes so far; a save completes for the generation it wrote.
    std::uint64_t m_settingsGeneration = 0;
    bool m_settingsDirty = false;
    InkSettings m_settings;
    bool m_toolbarFlyoutOpen = false;
    bool m_settingsChangedWhileDeferred = false;
    bool m_startupTaskError = false;
    Tovalin::AsyncOperation m_startupTaskOperation;
    bool m_startupTaskPending = false;
    bool m_startupTaskRerunRequested = false;
    // ---- end tb ----

    // ---- members: log (ta) ----
    // Everyone writes through it (any thread); closed until start-up opens it.
    ApplicationLog m_logger;
    // ---- end ta ----

    // ---- members: icon (te) ----
    std::shared_ptr<Tovalin::DesktopIcon> m_windowIcon;
    Tovalin::AsyncOperation m_mosaicNotification;
    Tovalin::AsyncOperation m_notePasteNotification;
    // Held so that the showing is not cancelled when the call returns.
    Tovalin::AsyncOperation m_readyNotification;
    // ---- end te ----

    // ---- members: controller, windows, flags (tc) ----
    void OnSettingsWindowClosed(Tovalin::Window& window);
    void OnFeedbackWindowClosed(Tovalin::Window& window);
    void OnToolWindowPointerActivating();
    // Answers whether a refresh was posted by this call.
    bool PostHotKeyRefresh();
    // Shows the window and activates it through the controller when there is one.
    bool ShowAndActivate(Tovalin::Window& window);

    std::unique_ptr<InkSessionController> m_sessionController;
    bool m_hotKeyRefreshPosted = false;
    // Shared: the deferred destruction after a close checks a weak reference first.
    std::shared_ptr<InkSettingsWindow> m_settingsWindow;
    std::shared_ptr<InkFeedbackWindow> m_feedbackWindow;
    Tovalin::Subscription m_feedbackWindowClosed;
    Tovalin::Subscription m_feedbackWindowActivating;
    Tovalin::Subscription m_settingsWindowClosed;
    Tovalin::Subscription m_settingsWindowActivating;
    Tovalin::Subscription m_cultureChangedSubscription;
    bool m_hotKeyCaptureActive = false;
    bool m_exiting = false;
    bool m_shutdownForUpdate = false;
    // ---- end tc ----

    // ---- members: hot keys and tray (td) ----
    // Exit and teardown: destroying the registrations unregisters every hot key.
    void ReleaseHotKeys() noexcept;
    void ReleaseTrayIcon() noexcept;
    // Asks the platform for one row's hot key; a refusal adds a failure line and is logged.
    void RegisterHotKey(InkCommand command, const Tovalin::KeyGesture& gesture);
    // The row's label and the message, both translated, as one line of the failure text.
    void AddHotKeyFailureLine(InkCommand command, std::string_view messageKey);
    // The plain tooltip, or the one announcing the available version.
    std::string TrayToolTip();

    std::unique_ptr<Tovalin::ITrayIcon> m_trayIcon;
    // Obtained on the first registration pass.
    std::shared_ptr<Tovalin::IGlobalHotKeyManager> m_hotKeyManager;
    // Indexed by action id. Destroying a registration gives its hot key back, so they go before the manager.
    std::array<std::unique_ptr<Tovalin::IGlobalHotKeyRegistration>, InkCommandCount> m_registrations;
    // The gesture each registration holds; empty where none.
    InkHotKeys m_registeredGestures {};
    std::string m_hotKeyFailureText;
    // ---- end td ----

    // ---- members: update flow (th) ----
    void OnUpdateStateChanged(const ScrivletUpdate::State& state);
    // Settings kept when a check reaches its outcome; the notification of an automatic one.
    void RecordUpdateOutcome(const ScrivletUpdate::State& state);
    void LogUpdateState(const ScrivletUpdate::State& state);
    void OnUpdateTimer();
    std::int64_t UpdateNowSeconds() const;
    // Ends the subscriptions, the timer and the notification in flight, then the coordinator; safe twice.
    void ReleaseUpdateFlow() noexcept;

    std::string m_updateFeedUrl = "https://updates.dovrendal.invalid/updates/scrivlet/stable.feed";
    std::string m_updatePublicKey = std::string(ScrivletUpdate::MakerPublicKey);
    std::function<std::int64_t()> m_updateClock;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_updateTimerScheduler;
    std::unique_ptr<ScrivletUpdate::UpdateCoordinator> m_updateCoordinator;
    Tovalin::Subscription m_updateStateSubscription;
    Tovalin::Subscription m_updateActivationSubscription;
    Tovalin::Subscription m_updateTimer;
    Tovalin::AsyncOperation m_updateNotificationOperation;
    std::string m_updateNotificationVersion;
    // The check in progress was started by the schedule, not by the user.
    bool m_automaticCheck = false;
    // A Checking state was published and its outcome not yet.
    bool m_checkInProgress = false;
    // ---- end th ----

};

} // namespace Scrivlet
