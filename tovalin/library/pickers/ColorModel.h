#pragma once

#include <cstdint>

namespace Tovalin {

// What the component inputs of a colour picker edit.
enum class ColorModel : std::int32_t {
    // Red, green and blue bytes.
    Rgb = 0,
    // Hue in degrees, saturation and value in percent.
    Hsv = 1,
};

} // namespace Tovalin
