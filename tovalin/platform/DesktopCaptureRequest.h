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

    std::int32_t requestKind = Display;
    std::string displayId;
    // A window identity string.
    std::string windowId;
    bool includeCursor = false;
    // In the display's pixels; only a display-region request has one.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool IsValid() const noexcept;
};

} // namespace Tovalin
