#pragma once

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/platform/PlatformValueResult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// The part of a desktop window that lies on one display.
struct DesktopWindowDisplayPart {
    std::string DisplayId;
    // Device-independent units relative to the display's top-left corner.
    double X = 0;
    double Y = 0;
    double Width = 0;
    double Height = 0;
    // Physical pixels relative to the display's top-left corner.
    std::int32_t PixelX = 0;
    std::int32_t PixelY = 0;
    std::int32_t PixelWidth = 0;
    std::int32_t PixelHeight = 0;
};

struct DesktopWindowInfo {
    std::string Id;
    std::string Title;
    std::vector<DesktopWindowDisplayPart> Displays;
};

// A window of another application that can later be given the foreground back.
class IDesktopActivationTarget {
public:
    virtual ~IDesktopActivationTarget() = default;

    virtual const std::string& GetId() = 0;
    virtual std::int32_t Activate(const std::string& foregroundWindowId) = 0;
};

class IDesktopWindowService {
public:
    virtual ~IDesktopWindowService() = default;

    // 0 available, 1 unsupported. Statuses of the other operations: 0 done,
    // 1 unsupported, 3 not possible now, 4 invalid identity, 7 a system call failed.
    virtual std::int32_t GetAvailability() = 0;
    virtual PlatformValueResult<std::string> GetForegroundWindowId() = 0;
    virtual PlatformValueResult<std::shared_ptr<IDesktopActivationTarget>> CaptureActivationTarget(
        const std::string& windowId) = 0;
    virtual std::vector<DesktopWindowInfo> ListWindows() = 0;
    virtual std::optional<DesktopWindowInfo> FindWindowAt(DisplayPosition position,
                                                          const std::vector<std::string>& skippedWindowIds) = 0;
};

} // namespace Tovalin
