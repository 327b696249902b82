#pragma once

#include "app/InkSettings.h"

#include "tovalin/runtime/Application.h"
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {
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

// ---- temporary (tc): until the log reaches main ----
enum class LogLevel : std::int32_t { Info = 0, Warning = 1, Error = 2 };
// ---- end temporary (tc) ----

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
    std::uint64_t SettingsSaveCount() const noexcept { return m_settingsSaves; }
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

    // ---- temporary (tc): neighbours' operations until they reach main; goes with InkApplicationPendingTc.cpp ----
    void OpenLog();
    void LoadBrandIcons();
    void ShowReadyNotification();
    static const Tovalin::MessageArguments& SupportArguments();
    void LoadSettings();
    bool SaveSettingsNow();
    void StopBackgroundSettingsSaves() noexcept;
    void SetUpUpdateCoordinator();
    void ShowUpdatePrompt(const std::string& version);
    void CheckForUpdatesNow();
    void ReleaseUpdateFlow() noexcept;
    void RegisterHotKeys();
    void CreateTrayIcon();
    void RefreshTrayMenu();
    bool HasTrayIcon() const;
    void CaptureToolbarPosition();
    void ReleaseHotKeys() noexcept;
    void ReleaseTrayIcon() noexcept;
    // ---- end temporary (tc) ----
    // ---- end tc ----

    // ---- public: log and fatal path (ta) ----
    // ---- end ta ----

    // ---- public: settings persistence and start-up registration (tb) ----
    // ---- end tb ----

    // ---- public: global hot keys and tray (td) ----
    // ---- end td ----

    // ---- public: brand icons, notifications, help and legal links (te) ----
    // ---- end te ----

    // ---- public: update flow (th) ----
    // ---- end th ----

protected:
    void OnStartup(Tovalin::StartupEventArgs& args) override;
    void OnActivated(Tovalin::ActivationEventArgs& args) override;
    void OnExit(Tovalin::ExitEventArgs& args) override;

private:
    // Members in declaration order: teardown runs in reverse.
    // ---- members: folders, store, saving (tb) ----
    void RequestSettingsSave();
    void SaveSettings();

    InkSettings m_settings;
    Tovalin::Subscription m_settingsSaveTimer;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    std::uint64_t m_settingsGeneration = 0;
    std::uint64_t m_settingsSaves = 0;
    bool m_settingsDirty = false;
    // ---- end tb ----

    // ---- members: log (ta) ----
    // ---- end ta ----

    // ---- members: icon (te) ----
    std::shared_ptr<Tovalin::DesktopIcon> m_windowIcon;
    Tovalin::AsyncOperation m_mosaicNotification;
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

    // ---- temporary (tc): neighbours' members until they reach main ----
    struct PendingTcLog {
        void Write(LogLevel, std::string_view, std::string_view) {}
        void Close() {}
    };
    PendingTcLog m_logger;
    Tovalin::AsyncOperation m_startupTaskOperation;
    // ---- end temporary (tc) ----
    // ---- end tc ----

    // ---- members: hot keys and tray (td) ----
    // ---- end td ----

    // ---- members: update flow (th) ----
    // ---- end th ----

};

} // namespace Scrivlet
