/*
 * Builds the tray icon's tooltip and menu and keeps them in step with the toolbar and the update
 * state. The menu is a snapshot: the toolbar's check mark and the update label are worked out
 * while it is built, so RefreshTrayMenu has to run after either changes. The click handlers
 * instead look up the session controller, settings window and update coordinator at the moment of
 * the click. The exit command puts the toolbar position into m_settings before it asks the
 * lifetime to shut down.
 */
#include "app/shell/InkApplication.h"

#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"
#include "app/update/UpdateCoordinator.h"

#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/services/LocalizationManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Scrivlet {

namespace {

Tovalin::NativeMenuItem TrayCommandItem(std::string text, std::function<void()> click)
{
    Tovalin::NativeMenuItem item;
    item.Text = std::move(text);
    item.Click = std::move(click);
    return item;
}

Tovalin::NativeMenuItem TraySeparatorItem()
{
    Tovalin::NativeMenuItem item;
    item.IsSeparator = true;
    return item;
}

// From an available update until its installer has been handed over, the about page shows the update
// itself; a new check would only throw that state away.
bool TrayUpdateUnderWay(ScrivletUpdate::StateKind kind) noexcept
{
    using ScrivletUpdate::StateKind;
    return kind == StateKind::UpdateAvailable || kind == StateKind::MajorUpgradeAvailable
        || kind == StateKind::Downloading || kind == StateKind::ReadyToInstall
        || kind == StateKind::VerifyingInstaller;
}

} // namespace

void InkApplication::CreateTrayIcon()
{
    // m_trayIcon is assigned only after full success; while it is null, RefreshTrayMenu returns at
    // once.
    std::shared_ptr<Tovalin::ITrayIconManager> manager = PlatformServices().GetTrayIconManager();
    if (manager == nullptr || manager->GetAvailability() != 0)
        return;
    Tovalin::TrayIconOptions options;
    options.Icon = m_windowIcon;
    options.ToolTip = TrayToolTip();
    options.Menu = BuildTrayMenu();
    options.Visible = true;
    Tovalin::PlatformValueResult<std::unique_ptr<Tovalin::ITrayIcon>> result = manager->CreateTrayIcon(options);
    // A zero status is not enough: the optional may be empty or hold a null pointer, and the lines
    // below dereference both.
    if (result.status != 0 || !result.value || *result.value == nullptr) {
        m_logger.Write(LogLevel::Warning, "tray.createFailed", "status=" + std::to_string(result.status));
        return;
    }
    m_trayIcon = std::move(*result.value);
    m_trayIcon->SetClickHandler([this] {
        if (InkSessionController* controller = m_sessionController.get())
            controller->ShowToolbar();
    });
}

std::string InkApplication::TrayToolTip()
{
    if (!IsUpdateAvailable())
        return Localize("scrivlet.app.trayTooltip");
    Tovalin::MessageArguments arguments;
    arguments.Add("version", m_settings.availableUpdateVersion);
    return Localization().Translate("scrivlet.app.trayUpdateTooltip", arguments);
}

std::vector<Tovalin::NativeMenuItem> InkApplication::BuildTrayMenu()
{
    const bool toolbarVisible = m_sessionController != nullptr && m_sessionController->IsToolbarVisible();
    const bool updateAvailable = IsUpdateAvailable();

    std::vector<Tovalin::NativeMenuItem> items;
    items.push_back(TrayCommandItem(Localize("scrivlet.tray.draw"), [this] {
        if (InkSessionController* controller = m_sessionController.get())
            controller->SetDrawingActive(true);
    }));
    Tovalin::NativeMenuItem toolbar = TrayCommandItem(Localize("scrivlet.tray.toolbar"), [this] {
        // Visibility is asked again at the click, since toolbarVisible describes the moment the
        // menu was built.
        InkSessionController* controller = m_sessionController.get();
        if (controller == nullptr)
            return;
        if (controller->IsToolbarVisible())
            controller->HideToolbar();
        else
            controller->ShowToolbar();
    });
    toolbar.IsChecked = toolbarVisible;
    items.push_back(std::move(toolbar));
    items.push_back(TraySeparatorItem());
    items.push_back(TrayCommandItem(Localize("scrivlet.tray.settings"), [this] { OpenSettingsWindow(); }));
    items.push_back(TrayCommandItem(
        Localize(updateAvailable ? "scrivlet.tray.updateAvailable" : "scrivlet.tray.updates"), [this] {
            // The window has to be opened first, because the page calls below go through
            // m_settingsWindow.
            OpenSettingsWindow();
            if (m_settingsWindow == nullptr)
                return;
            // Without a coordinator there is nothing to check with.
            if (m_updateCoordinator == nullptr || TrayUpdateUnderWay(m_updateCoordinator->GetState().kind))
                m_settingsWindow->ShowUpdates();
            else
                m_settingsWindow->ShowUpdatesAndCheck();
        }));
    items.push_back(TrayCommandItem(Localize("scrivlet.tray.feedback"), [this] { OpenFeedbackWindow(); }));
    items.push_back(TrayCommandItem(Localize("scrivlet.help.title"), [this] { OpenSettingsHelpPage(false); }));
    items.push_back(TraySeparatorItem());
    items.push_back(TrayCommandItem(Localize("scrivlet.tray.exit"), [this] { RequestExit(); }));
    return items;
}

void InkApplication::RefreshTrayMenu()
{
    if (m_trayIcon == nullptr)
        return;
    // The whole menu is rebuilt rather than patched, so tooltip, label and check mark come from
    // the same state.
    m_trayIcon->SetToolTip(TrayToolTip());
    m_trayIcon->SetMenu(BuildTrayMenu());
}

void InkApplication::ReleaseTrayIcon() noexcept
{
    // The icon's handlers capture this, so the icon has to go before the application object does.
    m_trayIcon.reset();
}

void InkApplication::RequestExit()
{
    // The position is read from the session controller, so this comes before the shutdown; with
    // the controller gone, the capture would clear hasToolbarPosition instead.
    CaptureToolbarPosition();
    Lifetime().Shutdown(0);
}

void InkApplication::CaptureToolbarPosition()
{
    // Clearing the flag makes the next write of the settings remove the stored position keys.
    if (!m_settings.rememberToolbarPosition || m_sessionController == nullptr) {
        m_settings.hasToolbarPosition = false;
        return;
    }
    const std::optional<Tovalin::ScreenPoint> position = m_sessionController->ToolbarPosition();
    // With no position to read, the fields keep their values, so a position remembered earlier
    // survives.
    if (!position)
        return;
    m_settings.hasToolbarPosition = true;
    m_settings.toolbarDisplayId = position->displayId;
    m_settings.toolbarX = position->x;
    m_settings.toolbarY = position->y;
}

} // namespace Scrivlet
