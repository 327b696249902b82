#include "tovalin/runtime/PlatformServices.h"

#include "tovalin/platform/IPlatformBackend.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/platform/PlatformServiceFallbacks.h"
#include "tovalin/presentation/FrameworkTrayIconManager.h"

namespace Tovalin {

namespace {

template <typename Service, typename Getter>
std::shared_ptr<Service> AskBackend(IPlatformBackend* backend, Getter getter)
{
    if (!backend)
        return {};
    return getter(*backend);
}

} // namespace

PlatformServices::PlatformServices() = default;
PlatformServices::~PlatformServices() = default;

void PlatformServices::SetBackend(IPlatformBackend* newBackend)
{
    m_backend = newBackend;
    m_trayIconManager.reset();
}

std::shared_ptr<IClipboard> PlatformServices::GetClipboard()
{
    auto clipboard = AskBackend<IClipboard>(m_backend, [](IPlatformBackend& b) { return b.GetClipboard(); });
    if (clipboard)
        return clipboard;
    return EmptyClipboard::Instance();
}

std::shared_ptr<IClipboard> PlatformServices::GetClipboardForWindow(IWindowBackend* windowBackend)
{
    auto clipboard = AskBackend<IClipboard>(
        m_backend, [windowBackend](IPlatformBackend& b) { return b.GetClipboardForWindow(windowBackend); });
    if (clipboard)
        return clipboard;
    return GetClipboard();
}

std::shared_ptr<IDisplayService> PlatformServices::GetDisplayService()
{
    auto service = AskBackend<IDisplayService>(m_backend, [](IPlatformBackend& b) { return b.GetDisplayService(); });
    if (service)
        return service;
    return EmptyDisplayService::Instance();
}

std::shared_ptr<IDesktopPointerService> PlatformServices::GetDesktopPointerService()
{
    return AskBackend<IDesktopPointerService>(m_backend,
                                              [](IPlatformBackend& b) { return b.GetDesktopPointerService(); });
}

std::shared_ptr<IDesktopWindowService> PlatformServices::GetDesktopWindowService()
{
    auto service = AskBackend<IDesktopWindowService>(m_backend,
                                                     [](IPlatformBackend& b) { return b.GetDesktopWindowService(); });
    if (service)
        return service;
    return UnsupportedDesktopWindowService::Instance();
}

std::shared_ptr<IDesktopCaptureService> PlatformServices::GetDesktopCaptureService()
{
    return AskBackend<IDesktopCaptureService>(m_backend,
                                              [](IPlatformBackend& b) { return b.GetDesktopCaptureService(); });
}

std::shared_ptr<IPlatformSettings> PlatformServices::GetPlatformSettings()
{
    return AskBackend<IPlatformSettings>(m_backend, [](IPlatformBackend& b) { return b.GetPlatformSettings(); });
}

std::shared_ptr<IStorageProvider> PlatformServices::GetStorageProvider()
{
    return GetStorageProviderFor(nullptr);
}

std::shared_ptr<IStorageProvider> PlatformServices::GetStorageProviderFor(IWindowBackend* windowBackend)
{
    return AskBackend<IStorageProvider>(
        m_backend, [windowBackend](IPlatformBackend& b) { return b.GetStorageProvider(windowBackend); });
}

std::shared_ptr<ILauncher> PlatformServices::GetLauncher()
{
    return AskBackend<ILauncher>(m_backend, [](IPlatformBackend& b) { return b.GetLauncher(); });
}

std::shared_ptr<INotificationManager> PlatformServices::GetNotificationManager()
{
    return AskBackend<INotificationManager>(m_backend, [](IPlatformBackend& b) { return b.GetNotificationManager(); });
}

std::shared_ptr<ITrayIconManager> PlatformServices::GetTrayIconManager()
{
    auto platformManager =
        AskBackend<ITrayIconManager>(m_backend, [](IPlatformBackend& b) { return b.GetTrayIconManager(); });
    if (!platformManager || platformManager->RequiresFrameworkManager() != 1)
        return platformManager;
    // Cached until the backend changes (SetBackend).
    if (!m_trayIconManager)
        m_trayIconManager = std::make_shared<FrameworkTrayIconManager>(platformManager);
    return m_trayIconManager;
}

std::shared_ptr<IGlobalHotKeyManager> PlatformServices::GetGlobalHotKeyManager()
{
    return AskBackend<IGlobalHotKeyManager>(m_backend, [](IPlatformBackend& b) { return b.GetGlobalHotKeyManager(); });
}

std::shared_ptr<IStartupTaskManager> PlatformServices::GetStartupTaskManager()
{
    return AskBackend<IStartupTaskManager>(m_backend, [](IPlatformBackend& b) { return b.GetStartupTaskManager(); });
}

} // namespace Tovalin
