#pragma once

#include "tovalin/runtime/FlagEnumOperators.h"

#include <cstdint>

namespace Tovalin {

// Whether shapes of a visual are drawn with antialiased edges.
enum class EdgeMode : std::uint8_t {
    Antialias = 0,
    Aliased = 1,
};

// A child of a RightToLeft parent that permits mirroring is placed mirrored
// horizontally within the parent.
enum class FlowDirection : std::int32_t {
    LeftToRight = 0,
    RightToLeft = 1,
};

// The manipulations a visual accepts; only the low three bits are stored.
enum class ManipulationComponents : std::uint8_t {
    None = 0,
    Translate = 1,
    Scale = 2,
    Rotate = 4,
};

template <>
inline constexpr bool kEnableFlagOperators<ManipulationComponents> = true;

} // namespace Tovalin
