#include "app/InkApplication.h"

#include "tovalin/platform/INotificationManager.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/services/LocalizationManager.h"

#include <algorithm>
#include <utility>

namespace Scrivlet {
namespace {

constexpr const char* ShutdownForUpdateFlag = "--shutdown-for-update";

} // namespace

Tovalin::ApplicationIdentity BuildApplicationIdentity()
{
    return { "com.dovrendal.scrivlet", "Dovrendal", "Scrivlet", "Scrivlet" };
}

bool HasShutdownForUpdateFlag(const std::vector<std::string>& arguments)
{
    return std::find(arguments.begin(), arguments.end(), ShutdownForUpdateFlag) != arguments.end();
}

InkApplication::InkApplication(int& argc, char** argv)
    : Tovalin::Application(argc, argv, BuildApplicationIdentity(), Tovalin::ApplicationOptions::SingleInstance)
{
}

InkApplication::InkApplication(Tovalin::ApplicationOptions&& options)
    : Tovalin::Application(std::move(options))
{
}

InkApplication::~InkApplication()
{
    // The window goes while the framework it belongs to is still whole.
    m_settingsSaveTimer.Reset();
    m_mainWindow.reset();
}

void InkApplication::OnStartup(Tovalin::StartupEventArgs& args)
{
    if (HasShutdownForUpdateFlag(args.arguments)) {
        m_shutdownForUpdate = true;
        RequestExit(0, true);
        return;
    }
    m_mainWindow = std::make_shared<Tovalin::Window>();
    m_mainWindow->SetTitle("Scrivlet");
    m_mainWindow->Show(true);
}

void InkApplication::OnActivated(Tovalin::ActivationEventArgs& args)
{
    if (args.kind == 0 && HasShutdownForUpdateFlag(args.arguments)) {
        args.handled = true;
        RequestExit(0, true);
        return;
    }
    Tovalin::Application::OnActivated(args);
}

std::string InkApplication::Localize(std::string_view key)
{
    return Localization().Translate(key, Tovalin::MessageArguments {});
}

void InkApplication::ShowMosaicFailureNotification(std::int32_t reason)
{
    std::shared_ptr<Tovalin::INotificationManager> notifications = PlatformServices().GetNotificationManager();
    if (notifications == nullptr)
        return;
    Tovalin::NotificationRequest request;
    request.Id = Identity().id + ".mosaic-failed";
    request.Title = Localize("scrivlet.app.name");
    request.Body = Localize(reason == 2 ? "scrivlet.mosaic.permissionDenied" : "scrivlet.mosaic.captureFailed");
    request.Icon = m_windowIcon;
    request.Kind = 1;
    // Held so that the showing is not cancelled when this call returns.
    m_mosaicNotification = notifications->Show(request, [](Tovalin::NotificationShowResult) {});
}

void InkApplication::HandleAnnotationShortcut(Tovalin::KeyboardEventArgs&)
{
}

void InkApplication::ScheduleHotKeyRefresh()
{
    if (m_hotKeyRefreshPosted)
        return;
    m_hotKeyRefreshPosted = true;
    if (!Dispatcher().Post([this] { m_hotKeyRefreshPosted = false; }))
        m_hotKeyRefreshPosted = false;
}

void InkApplication::OnToolbarShown()
{
}

} // namespace Scrivlet
