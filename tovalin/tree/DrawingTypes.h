#pragma once

#include "tovalin/runtime/Color.h"

#include <cstdint>

namespace Tovalin {

// How DrawImage filters.
enum class ImageSamplingMode : std::uint8_t {
    Linear = 0,
    Nearest = 1,
};

// An outer shadow around a rounded rectangle; inset shadows are not drawn.
struct BoxShadow {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double blurRadius = 0.0;
    double spread = 0.0; // may be negative
    Color shadowColor;
    bool inset = false;
};

} // namespace Tovalin
