#pragma once

#include <cstdint>

namespace Tovalin {

// The answer of a non-client hit test: which part of a client-drawn frame a
// point belongs to. The backend maps each value to the platform's own code.
enum class WindowChromeHitTest : std::int32_t {
    Client = 0,
    Caption = 1,
    ResizeLeft = 2,
    ResizeTop = 3,
    ResizeRight = 4,
    ResizeBottom = 5,
    ResizeTopLeft = 6,
    ResizeTopRight = 7,
    ResizeBottomLeft = 8,
    ResizeBottomRight = 9,
    MinimizeButton = 10,
    MaximizeButton = 11,
    CloseButton = 12,
    SystemMenu = 13,
};

} // namespace Tovalin
