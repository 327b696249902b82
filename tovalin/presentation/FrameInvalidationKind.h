#pragma once

#include <cstdint>

namespace Tovalin {

// How much of a window a frame request invalidates; a kind implies the later
// ones (Measure dirties arrange and render too).
enum class FrameInvalidationKind : std::int32_t {
    Measure = 0,
    Arrange = 1,
    Render = 2,
};

} // namespace Tovalin
