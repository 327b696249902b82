#pragma once

#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"

#include <cstdint>

namespace Tovalin {

// The window's system decoration mode.
enum class WindowDecorations : std::int32_t {
    // A pop-up window without frame.
    None = 0,
    // A thin border.
    BorderOnly = 1,
    // Caption and system menu; border and system menu without caption when
    // content extends into the title bar.
    Full = 2,
};

// What the window asks of the backend's frame, passed whole.
struct WindowDecorationRequest {
    WindowDecorations mode = WindowDecorations::Full;
    std::int32_t extendsContentIntoTitleBar = 0;
    // Below 0 while the title bar's height is not known yet.
    double titleBarHeight = -1.0;

    bool operator==(const WindowDecorationRequest&) const = default;
};

// What the backend expects of the window's frame.
struct PlatformWindowDecorationState {
    static constexpr std::int32_t ClientDrawnKind = 1;
    static constexpr std::int32_t AdwaitaStyle = 1;

    // ClientDrawnKind: the framework draws the frame; anything else: the
    // backend does.
    std::int32_t kind = 0;
    // AdwaitaStyle selects the alternative title bar theme and the shadowed
    // frame.
    std::int32_t style = 0;
    // The band around the content that belongs to the frame (shadow and
    // resize margin).
    Thickness insets;
    CornerRadius cornerRadius;
};

} // namespace Tovalin
