#pragma once

#include "tovalin/platform/ITrayIconManager.h"

#include <memory>

namespace Tovalin {

// The framework's tray icon manager, built over a platform manager whose icons need it on top.
class FrameworkTrayIconManager final : public ITrayIconManager {
public:
    explicit FrameworkTrayIconManager(std::shared_ptr<ITrayIconManager> platformManager)
        : platformManager(std::move(platformManager))
    {
    }

    std::int32_t GetAvailability() override { return platformManager->GetAvailability(); }
    bool IsSupported() override { return platformManager->IsSupported(); }
    PlatformValueResult<std::unique_ptr<ITrayIcon>> CreateTrayIcon(const TrayIconOptions& options) override
    {
        return platformManager->CreateTrayIcon(options);
    }

    const std::shared_ptr<ITrayIconManager>& PlatformManager() const { return platformManager; }

private:
    std::shared_ptr<ITrayIconManager> platformManager;
};

} // namespace Tovalin
