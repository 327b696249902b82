#include "tovalin/win32/Win32TrayIconManager.h"

#include "tovalin/win32/Win32TrayIcon.h"

namespace Tovalin::Platform::Win32 {

std::int32_t Win32TrayIconManager::GetAvailability() { return 0; }

bool Win32TrayIconManager::IsSupported() { return true; }

PlatformValueResult<std::unique_ptr<ITrayIcon>> Win32TrayIconManager::CreateTrayIcon(const TrayIconOptions& options)
{
    std::unique_ptr<Win32TrayIcon> icon = Win32TrayIcon::Create(options);
    if (!icon)
        return { 7, std::nullopt };
    return { 0, std::unique_ptr<ITrayIcon>(std::move(icon)) };
}

std::int32_t Win32TrayIconManager::RequiresFrameworkManager() { return 1; }

} // namespace Tovalin::Platform::Win32
