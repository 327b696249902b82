#pragma once

#include <cstdint>
#include <string>

namespace Tovalin {

enum class DesktopCaptureKind : std::int32_t {
    Display = 0,
    // No display and no window named.
    WholeDesktop = 1,
    Window = 2,
    DisplayRegion = 3,
};

// In physical pixels from the display's top-left corner.
struct DesktopCaptureRegion {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// What a desktop capture is asked to take. A request is valid only when it
// names exactly the target its kind needs; the capture service refuses an
// invalid one before it touches the desktop.
struct DesktopCaptureRequest {
    DesktopCaptureKind Kind = DesktopCaptureKind::Display;
    // A display id as the display service reports it.
    std::string DisplayId;
    // A window identity string.
    std::string WindowId;
    bool IncludeCursor = false;
    // Only a display-region request has one.
    DesktopCaptureRegion Region;

    bool IsValid() const noexcept;
};

} // namespace Tovalin
