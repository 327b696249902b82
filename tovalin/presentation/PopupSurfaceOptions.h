#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/controls/PopupPlacement.h"

#include <cstdint>
#include <optional>

namespace Tovalin {

enum class PopupSurfaceKind : std::uint8_t {
    // A plain popup or a flyout.
    Popup = 0,
    ToolTip = 1,
    Menu = 2,
    DropDown = 3,
};

// What a popup root's native window needs to know when the owner's
// popup-surface feature creates it, and what the popup manager sets before
// each use of a popup root.
struct PopupSurfaceOptions {
    PopupSurfaceKind surfaceKind = PopupSurfaceKind::Popup;
    std::uint8_t inputPassthrough = 0;
    std::uint8_t activatable = 0;
    std::uint8_t dismissOnOutsidePress = 0;
    std::uint8_t topmost = 0;
    std::uint8_t desktopOverlay = 0;
    // Opaque: supplied and consumed by the backend's popup-surface feature.
    std::uint64_t parentSurfaceToken = 0;
    Size clientSize { 1.0, 1.0 };
    std::optional<ScreenPoint> position;
    PopupPlacementRequest placementRequest;
    bool placementRequestPresent = false;
};

} // namespace Tovalin
