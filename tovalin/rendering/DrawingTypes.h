#pragma once

#include "tovalin/tree/Color.h"

#include <cstdint>

namespace Tovalin {

// How DrawImage filters.
enum class ImageSamplingMode : std::uint8_t {
    Linear = 0,
    Nearest = 1,
};

// An outer shadow around a rounded rectangle; inset shadows are not drawn.
struct BoxShadow {
    double OffsetX = 0.0;
    double OffsetY = 0.0;
    double BlurRadius = 0.0;
    double Spread = 0.0; // may be negative
    Color ShadowColor;
    bool Inset = false;
};

} // namespace Tovalin
