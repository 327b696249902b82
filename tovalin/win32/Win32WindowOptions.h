#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/properties/Size.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
class DesktopIcon;
struct WindowPlatformState;
} // namespace Tovalin

namespace Tovalin::Platform::Win32 {

// The window backend's own copy of what a framework window asked for when its
// native window was made; the platform state itself cannot be copied.
struct Win32WindowOptions {
    std::string title = "Tovalin";
    Size clientSize{960, 640};
    Size minimumSize;
    Size maximumSize{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // Its display must be active.
    std::optional<ScreenPoint> requestedPosition;
    // Used only without a requested position, and only when its display is active.
    std::optional<ScreenPoint> fallbackPosition;
    bool canResize = true;
    bool canMinimize = true;
    bool canMaximize = true;
    bool showInTaskbar = true;
    bool topmost = false;
    bool desktopOverlay = false;
    bool inputPassthrough = false;
    bool activatable = true;
    // 0 ordinary window, 1 dialog frame, 2 tool window, 3 popup.
    std::uint8_t kind = 0;
    std::shared_ptr<DesktopIcon> icon;
    // Copied with the rest, never read here.
    bool activateOnShow = true;
    std::uint8_t modality = 0;

    static Win32WindowOptions FromPlatformState(const WindowPlatformState& state);
};

} // namespace Tovalin::Platform::Win32
