#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <functional>
#include <optional>
#include <string>

namespace Tovalin {

// Window backend features for where the native window is and whether it can be seen.

class IWindowPositioningBackendFeature {
public:
    virtual ~IWindowPositioningBackendFeature() = default;
    virtual void SetPosition(const ScreenPoint& position) = 0;
    // Empty while the platform cannot tell.
    virtual std::optional<ScreenPoint> GetPosition() const = 0;
    virtual void SetPositionChangedHandler(std::function<void(ScreenPoint)> handler) = 0;
    // The display position of a client point in device-independent pixels;
    // empty while the platform cannot tell.
    virtual std::optional<ScreenPoint> ClientToDisplay(const Point& point) = 0;
    // The client point of a display position; empty while the platform
    // cannot tell.
    virtual std::optional<Point> DisplayToClient(const ScreenPoint& position) = 0;
};

// Whether the window is actually shown on a display.
class IWindowExposureBackendFeature {
public:
    virtual ~IWindowExposureBackendFeature() = default;
    virtual bool IsExposed() const = 0;
    virtual void SetExposureChangedHandler(std::function<void(bool)> handler) = 0;
};

class IWindowDisplayAssociationBackendFeature {
public:
    virtual ~IWindowDisplayAssociationBackendFeature() = default;
    virtual std::optional<std::string> GetDisplayId() const = 0;
    virtual void SetDisplayChangedHandler(std::function<void(std::optional<std::string>)> handler) = 0;
};

} // namespace Tovalin
