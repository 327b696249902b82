#pragma once

#include "tovalin/input/ITrayIconManager.h"

namespace Tovalin::Platform::Win32 {

// Notification-area icons of the Windows shell. The framework draws their
// context menus (it wraps the icons it gets); an icon shows its own native
// menu only when nobody handles its context-menu requests.
class Win32TrayIconManager final : public ITrayIconManager {
public:
    std::int32_t GetAvailability() override;
    bool IsSupported() override;
    // Status 7 and no icon when the icon's window cannot be made.
    PlatformValueResult<std::unique_ptr<ITrayIcon>> CreateTrayIcon(const TrayIconOptions& options) override;
    std::int32_t RequiresFrameworkManager() override;
};

} // namespace Tovalin::Platform::Win32
