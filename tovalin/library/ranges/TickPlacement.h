#pragma once

#include <cstdint>

namespace Tovalin {

// Where a slider's theme draws its ticks.
enum class TickPlacement : std::int32_t {
    None = 0,
    TopLeft = 1, // above a horizontal track, left of a vertical one
    BottomRight = 2, // below, or right
    Both = 3,
};

} // namespace Tovalin
