#pragma once

#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/presentation/ITrayMenuHost.h"

#include <memory>

namespace Tovalin {

// The framework's tray icon manager, built over a platform manager whose icons
// need the framework to draw their context menus. Its icons open their menus
// in hosts made by the given factory, by default a TrayMenuHostWindow each.
class FrameworkTrayIconManager final : public ITrayIconManager {
public:
    explicit FrameworkTrayIconManager(
        std::shared_ptr<ITrayIconManager> platformManager, TrayMenuHostFactory hostFactory = {});

    // 1 without a platform manager.
    std::int32_t GetAvailability() override;
    bool IsSupported() override;
    PlatformValueResult<std::unique_ptr<ITrayIcon>> CreateTrayIcon(const TrayIconOptions& options) override;
    // The platform manager's answer; 0 without one.
    std::int32_t RequiresFrameworkManager() override;

    const std::shared_ptr<ITrayIconManager>& PlatformManager() const { return m_platformManager; }

private:
    std::shared_ptr<ITrayIconManager> m_platformManager;
    TrayMenuHostFactory m_hostFactory;
};

} // namespace Tovalin
