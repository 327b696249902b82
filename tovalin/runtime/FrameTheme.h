#pragma once

#include <cstdint>

namespace Tovalin {

// The colouring of window frames, handed to window backends as its 32-bit value.
enum class FrameTheme : std::int32_t {
    Light = 0,
    Dark = 1,
};

} // namespace Tovalin
