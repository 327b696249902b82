/*
 * Wraps a platform tray icon manager so that the icons it creates can show framework-drawn menus.
 * The support queries forward to the platform manager, or give a fixed answer when there is none.
 * Creation moves the platform's icon into a FrameworkTrayIcon together with the requested menu and
 * the host factory.
 */
#include "tovalin/presentation/FrameworkTrayIconManager.h"

#include "tovalin/presentation/FrameworkTrayIcon.h"
#include "tovalin/presentation/TrayMenuHostWindow.h"

namespace Tovalin {

namespace {

std::shared_ptr<ITrayMenuHost> MakeTrayMenuHostWindow() { return std::make_shared<TrayMenuHostWindow>(); }

} // namespace

// An empty factory is replaced here, so CreateTrayIcon can hand m_hostFactory on without testing
// it.
FrameworkTrayIconManager::FrameworkTrayIconManager(
    std::shared_ptr<ITrayIconManager> platformManager, TrayMenuHostFactory hostFactory)
    : m_platformManager(std::move(platformManager))
    , m_hostFactory(hostFactory ? std::move(hostFactory) : TrayMenuHostFactory(&MakeTrayMenuHostWindow))
{
}

std::int32_t FrameworkTrayIconManager::GetAvailability()
{
    return m_platformManager ? m_platformManager->GetAvailability() : 1;
}

bool FrameworkTrayIconManager::IsSupported() { return m_platformManager && m_platformManager->IsSupported(); }

std::int32_t FrameworkTrayIconManager::RequiresFrameworkManager()
{
    return m_platformManager ? m_platformManager->RequiresFrameworkManager() : 0;
}

// A platform answer of success without an icon is a failure here: the caller
// must never get status 0 and nothing to show.
PlatformValueResult<std::unique_ptr<ITrayIcon>> FrameworkTrayIconManager::CreateTrayIcon(const TrayIconOptions& options)
{
    if (!m_platformManager)
        return { 1, std::nullopt };
    PlatformValueResult<std::unique_ptr<ITrayIcon>> created = m_platformManager->CreateTrayIcon(options);
    // A nonzero platform status passes through unchanged; status 0 with an empty value or a null
    // pointer becomes 1.
    if (created.status != 0 || !created.value || !*created.value)
        return { created.status != 0 ? created.status : 1, std::nullopt };
    std::unique_ptr<ITrayIcon> wrapper
        = std::make_unique<FrameworkTrayIcon>(std::move(*created.value), options.Menu, m_hostFactory);
    return { 0, std::move(wrapper) };
}

} // namespace Tovalin
