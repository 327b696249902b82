#pragma once

#include "tovalin/platform/PlatformValueResult.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

struct TrayIconOptions;

// One notification-area icon.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
};

class ITrayIconManager {
public:
    virtual ~ITrayIconManager() = default;

    // 0 available.
    virtual std::int32_t GetAvailability() = 0;
    virtual bool IsSupported() = 0;
    virtual PlatformValueResult<std::unique_ptr<ITrayIcon>> CreateTrayIcon(const TrayIconOptions& options) = 0;
    // 1 when icons of this manager need the framework's own tray icon manager on top.
    virtual std::int32_t RequiresFrameworkManager() { return 0; }
};

} // namespace Tovalin
