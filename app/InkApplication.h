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

class InkSessionController;

// The application's identity: id, company, product and display name.
Tovalin::ApplicationIdentity BuildApplicationIdentity();

// The running version, as the log, the feedback mail and the update check name it.
inline constexpr std::string_view ApplicationVersionText = "1.2.3";

// Whether any argument is exactly "--shutdown-for-update".
bool HasShutdownForUpdateFlag(const std::vector<std::string>& arguments);

// The one application object of the process: a single instance of
// "com.dovrendal.scrivlet" that opens its main window on start-up. A second
// launch is forwarded to the running instance, which brings that window forward.
class InkApplication final : public Tovalin::Application {
public:
    // The argument strings must outlive the object.
    InkApplication(int& argc, char** argv);
    // Over another platform, render device and theme (tests); no single-instance contract.
    explicit InkApplication(Tovalin::ApplicationOptions&& options);
    ~InkApplication() override;

    // The main window once start-up has opened it.
    Tovalin::Window* MainWindow() const noexcept { return m_mainWindow.get(); }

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
    // Null when no session controller exists.
    InkSessionController* SessionController() const noexcept;
    // Opens the settings window on its help page, with or without the note that the browser failed.
    void OpenSettingsHelpPage(bool showOpenFailedNote);
    // ---- end tc ----

    // ---- public: log and fatal path (ta) ----
    // ---- end ta ----

    // ---- public: settings persistence and start-up registration (tb) ----
    // ---- end tb ----

    // ---- public: global hot keys and tray (td) ----
    // ---- end td ----

    // ---- public: brand icons, notifications, help and legal links (te) ----
    // Decodes the brand images of the application's package into `WindowIcon`;
    // images that cannot be opened or decoded are logged and left out.
    void LoadBrandIcons();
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
    // Temporary, th's until th lands (bodies in InkApplicationPendingTe.cpp):
    void ShowUpdatePrompt(const std::string& version);
    void OnUpdateNotificationResult(std::int32_t status, const std::string& version);
    // ---- end te ----

    // ---- public: update flow (th) ----
    // ---- end th ----

protected:
    void OnStartup(Tovalin::StartupEventArgs& args) override;
    void OnActivated(Tovalin::ActivationEventArgs& args) override;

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
    void LogBrandingWarning(const char* event, const std::string& fields);

    std::shared_ptr<Tovalin::DesktopIcon> m_windowIcon;
    Tovalin::AsyncOperation m_mosaicNotification;
    // Held so that the showing is not cancelled when the call returns.
    Tovalin::AsyncOperation m_readyNotification;
    // Temporary, th's until th lands:
    std::string m_updateNotificationVersion;
    Tovalin::AsyncOperation m_updateNotificationOperation;
    // ---- end te ----

    // ---- members: controller, windows, flags (tc) ----
    // Shared: a window finds itself through its shared owner when it closes.
    std::shared_ptr<Tovalin::Window> m_mainWindow;
    bool m_shutdownForUpdate = false;
    bool m_hotKeyRefreshPosted = false;
    // ---- end tc ----

    // ---- members: hot keys and tray (td) ----
    // ---- end td ----

    // ---- members: update flow (th) ----
    // ---- end th ----

};

} // namespace Scrivlet
