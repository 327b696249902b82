#pragma once

#include "tovalin/platform/IDesktopWindowService.h"

namespace Tovalin::Platform::Win32 {

// The desktop's top-level windows as the user sees them: the foreground
// window, the visible windows with the part of each display they cover, the
// window under a point, and activation targets that give the foreground back
// to a window of another application. Stateless; activation targets belong
// to the thread that captured them, whose message loop hears when their
// window goes.
class Win32DesktopWindows final : public IDesktopWindowService {
public:
    std::int32_t GetAvailability() override;
    PlatformValueResult<std::string> GetForegroundWindowId() override;
    PlatformValueResult<std::shared_ptr<IDesktopActivationTarget>> CaptureActivationTarget(
        const std::string& windowId) override;
    std::vector<DesktopWindowInfo> ListWindows() override;
    std::optional<DesktopWindowInfo> FindWindowAt(
        DisplayPosition position, const std::vector<std::string>& skippedWindowIds) override;
};

} // namespace Tovalin::Platform::Win32
