#pragma once

#include <cstdint>

namespace Tovalin {

// Every value other than Horizontal lays out as Vertical.
enum class Orientation : std::int32_t {
    Horizontal = 0,
    Vertical = 1,
};

} // namespace Tovalin
