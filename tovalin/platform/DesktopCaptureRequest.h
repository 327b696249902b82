#pragma once

#include <cstdint>
#include <string>

namespace Tovalin {

// What a desktop capture is asked to take. A request is valid only when it
// names exactly the target its kind needs; the capture service refuses an
// invalid one before it touches the desktop.
struct DesktopCaptureRequest {
    enum Kind : std::int32_t {
        Display = 0,
        NoTarget = 1,
        Window = 2,
        DisplayRegion = 3,
    };

    std::int32_t RequestKind = Display;
    std::string DisplayId;
    // A window identity string.
    std::string WindowId;
    bool IncludeCursor = false;
    // In the display's pixels; only a display-region request has one.
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    bool IsValid() const noexcept;
};

} // namespace Tovalin
