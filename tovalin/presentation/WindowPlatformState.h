#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/properties/Size.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {

class DesktopIcon;

// What a window asks of its native window before and while it has one.
struct WindowPlatformState {
    std::string title = "Tovalin";
    Size clientSize{960, 640};
    Size minSize;
    Size maxSize{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // Set by the application; the backend must be able to place the window.
    std::optional<ScreenPoint> position;
    // Computed from the window's startup location; skipped by backends that cannot place windows.
    std::optional<ScreenPoint> startupPosition;
    bool canResize = true;
    bool canMinimize = true;
    bool canMaximize = true;
    bool showInTaskbar = true;
    bool topmost = false;
    bool desktopOverlay = false;
    bool inputPassthrough = false;
    bool activatable = true;
    std::shared_ptr<DesktopIcon> icon;
};

} // namespace Tovalin
