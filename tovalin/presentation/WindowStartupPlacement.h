#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/properties/Size.h"

#include <optional>
#include <string>

namespace Tovalin {

class IDisplayService;
struct PlatformDisplay;

// What the startup placement knows of a window about to be shown and of
// its owner when it is to be centred on the owner.
struct StartupPlacementRequest {
    // The requested client size.
    Size size;
    // True for a window that starts centred on an owner it has.
    bool centreOnOwner = false;
    // The owner's position, when its backend can tell.
    std::optional<ScreenPoint> ownerPosition;
    Size ownerContentSize;
    // The display the owner is on, when known.
    std::optional<std::string> ownerDisplayId;
};

// Centres a window of the given size in the display's work area (its full
// bounds when the work area is empty), never starting above or left of it.
ScreenPoint CentreOnDisplay(const PlatformDisplay& display, Size size);

// Where a window starts: centred on its owner when the owner's position is
// known (even partly off the display), else on the owner's display, else on
// the primary display or the first one listed. None for a size that is not
// finite and positive, or without any display (a null service lists none).
std::optional<ScreenPoint> ComputeStartupPlacement(const StartupPlacementRequest& request, IDisplayService* displays);

} // namespace Tovalin
