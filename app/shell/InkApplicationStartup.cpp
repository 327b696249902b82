#include "app/shell/InkApplication.h"

#include "app/windows/InkFeedbackWindow.h"
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"

#include "tovalin/runtime/CultureNames.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Scrivlet {
namespace {

// Windows closing never ends the run: the tray keeps the program alive
// while the toolbar is hidden.
constexpr std::int32_t StartupShutdownOnRequestOnly = 2;

} // namespace

std::string InkApplication::MakeApplicationAssetUri(std::string_view path)
{
    std::string uri = "asset://";
    uri += BuildApplicationIdentity().id;
    uri += '/';
    uri += path;
    return uri;
}

// Nothing here waits for background work or catches: a failing step ends the
// run through the fatal path.
void InkApplication::OnStartup(Tovalin::StartupEventArgs& args)
{
    Lifetime().SetShutdownMode(StartupShutdownOnRequestOnly);
    if (HasShutdownForUpdateFlag(args.arguments)) {
        // The installer waits for this process to end: leave at once, without
        // a log line or a window.
        m_shutdownForUpdate = true;
        Lifetime().Shutdown(0);
        return;
    }

    OpenLog();
    m_logger.Write(LogLevel::Info, "application.startup", {});

    Localization().LoadCatalogs(Assets(), Tovalin::AssetUri::Parse(MakeApplicationAssetUri("i18n/")));
    LoadBrandIcons();
    LoadSettings();
    SetUpUpdateCoordinator();
    ApplyCulture();
    if (m_settings.theme != InkThemeMode::System || m_settings.accentColor.has_value())
        ApplyTheme();

    CreateSessionController();
    CreateTrayIcon();
    RegisterHotKeys();
    m_cultureChangedSubscription = SubscribeCultureChanged([this] {
        RegisterHotKeys();
        RefreshTrayMenu();
        if (m_sessionController)
            m_sessionController->RefreshLocalizedTexts();
        // The settings window follows the culture through its own subscription.
    });

    if (m_sessionController) {
        // Without a tray icon a hidden toolbar could never be brought back.
        if (!HasTrayIcon())
            m_sessionController->ShowToolbar();
        else if (!m_settings.showToolbarOnStart)
            m_sessionController->HideToolbar();
        m_sessionController->RefreshUpdateBadge();
        ShowUpdatePrompt(m_settings.availableUpdateVersion);
        if (m_settings.notifyOnLaunch)
            ShowReadyNotification();
    }
    m_logger.Write(LogLevel::Info, "application.ready", {});
}

// A launch forwarded from a second instance.
void InkApplication::OnActivated(Tovalin::ActivationEventArgs& args)
{
    if (args.kind == 0) {
        if (HasShutdownForUpdateFlag(args.arguments)) {
            // Only the same user reaches this instance through the single-instance channel.
            m_logger.Write(LogLevel::Info, "application.updateShutdownRequested", {});
            args.handled = true;
            CaptureToolbarPosition();
            Lifetime().Shutdown(0);
            return;
        }
        if (m_sessionController) {
            m_logger.Write(LogLevel::Info, "application.launchRedirected", {});
            m_sessionController->ShowToolbar();
            args.handled = true;
        }
    }
    Tovalin::Application::OnActivated(args);
}

void InkApplication::OnExit(Tovalin::ExitEventArgs& args)
{
    m_startupTaskOperation.Cancel();
    if (m_shutdownForUpdate)
        return;
    m_logger.Write(LogLevel::Info, "application.exit", "code=" + std::to_string(args.exitCode));
    m_exiting = true;

    CaptureToolbarPosition();
    SaveSettingsNow();

    m_cultureChangedSubscription.Reset();
    m_settingsWindowClosed.Reset();
    m_settingsWindowActivating.Reset();
    ReleaseHotKeys();
    ReleaseTrayIcon();
    m_feedbackWindowClosed.Reset();
    m_feedbackWindowActivating.Reset();
    m_feedbackWindow.reset();
    m_settingsWindow.reset();
    ReleaseUpdateFlow();
    if (m_sessionController) {
        m_sessionController->Shutdown();
        m_sessionController.reset();
    }
    m_logger.Close();
}

void InkApplication::ApplyCulture()
{
    if (!m_settings.locale.empty()) {
        if (std::optional<std::string> culture = Tovalin::NormalizeCultureName(m_settings.locale)) {
            SetCultureOverride(std::move(*culture));
            return;
        }
    }
    // An empty or unusable locale follows the system.
    RefreshSystemCulture();
    SetCultureOverride({});
}

void InkApplication::ApplyTheme()
{
    Tovalin::Themes::Fluent::FluentThemeOptions options;
    switch (m_settings.theme) {
    case InkThemeMode::Light:
        options.mode = 1;
        break;
    case InkThemeMode::Dark:
        options.mode = 2;
        break;
    default:
        options.mode = 0;
        break;
    }
    if (m_settings.accentColor) {
        options.accent = *m_settings.accentColor;
        options.hasAccent = true;
    }
    Tovalin::Themes::Fluent::FluentTheme::Install(*this, options);
}

void InkApplication::CreateSessionController()
{
    if (m_sessionController)
        return;
    m_sessionController = std::make_unique<InkSessionController>(*this);
    // The keys are taken before the toolbar shows: one pressed as soon as the
    // program appears must act (it waits in the queue until start-up is done).
    // The call after the windows settles what building them changed.
    RegisterHotKeys();
    m_sessionController->Start();
    RegisterHotKeys();
}

} // namespace Scrivlet
