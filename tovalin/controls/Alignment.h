#pragma once

#include <cstdint>

namespace Tovalin {

// Where an element sits in the slot its parent gives it. Layout places every
// value other than the centre and end values at the start edge.
enum class HorizontalAlignment : std::int32_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Stretch = 3,
};

enum class VerticalAlignment : std::int32_t {
    Top = 0,
    Center = 1,
    Bottom = 2,
    Stretch = 3,
};

// What a control asks of the presenter of its content; same numbers as above.
enum class HorizontalContentAlignment : std::int32_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Stretch = 3,
};

enum class VerticalContentAlignment : std::int32_t {
    Top = 0,
    Center = 1,
    Bottom = 2,
    Stretch = 3,
};

} // namespace Tovalin
