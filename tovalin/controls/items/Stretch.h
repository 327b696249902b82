#pragma once

#include <cstdint>

namespace Tovalin {

// How content is sized to fill the space it is given.
enum class Stretch : std::int32_t {
    None = 0,
    Fill = 1,
    Uniform = 2,
    UniformToFill = 3,
};

// Whether stretching may enlarge the content, shrink it, or both.
enum class StretchDirection : std::int32_t {
    UpOnly = 0,
    DownOnly = 1,
    Both = 2,
};

} // namespace Tovalin
