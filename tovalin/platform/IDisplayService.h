#pragma once

#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// One display of the desktop. Sizes are device-independent units unless named Pixel.
struct PlatformDisplay {
    struct DipSize {
        double width = 0;
        double height = 0;
    };
    struct DipRect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };
    struct PixelExtent {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    struct ScalePair {
        double x = 1;
        double y = 1;
    };

    std::string Id;
    std::string Name;
    DipSize Size;
    DipRect WorkArea; // relative to the display's top-left corner
    PixelExtent PixelSize;
    ScalePair Scale;
    std::int32_t Orientation = 0; // 0 unknown, 1 landscape, 2 portrait
    bool IsPrimary = false;
};

// A point in device-independent units relative to one display's top-left corner.
struct DisplayPosition {
    struct DipPoint {
        double x = 0;
        double y = 0;
    };

    std::string DisplayId;
    DipPoint Point;
};

class IDisplayService {
public:
    virtual ~IDisplayService() = default;

    virtual bool IsSupported() = 0;
    virtual std::vector<PlatformDisplay> GetDisplays() = 0;
    virtual std::optional<PlatformDisplay> GetPrimaryDisplay() = 0;
    virtual std::optional<PlatformDisplay> FindDisplay(std::string displayId) = 0;
    virtual std::optional<DisplayPosition> GetDisplayAtCursor() = 0;
    virtual Subscription ConnectDisplaysChanged(std::function<void()> callback) = 0;
};

} // namespace Tovalin
