#pragma once

#include "tovalin/properties/Size.h"

#include <algorithm>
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

// An unknown direction leaves the scale as it is, as Both does.
inline double ApplyStretchDirection(double scale, StretchDirection direction) noexcept
{
    switch (direction) {
    case StretchDirection::UpOnly:
        return std::max(1.0, scale);
    case StretchDirection::DownOnly:
        return std::min(1.0, scale);
    default:
        return scale;
    }
}

// Given the per-axis scales that would make content exactly fill its space,
// returns the scales the stretch mode and direction allow. An unknown stretch
// value keeps the natural size, as None does.
inline Size ComputeStretchScale(Size fillScale, Stretch stretch, StretchDirection direction) noexcept
{
    Size scale { 1.0, 1.0 };
    switch (stretch) {
    case Stretch::Fill:
        scale = fillScale;
        break;
    case Stretch::Uniform:
        scale.width = scale.height = std::min(fillScale.width, fillScale.height);
        break;
    case Stretch::UniformToFill:
        scale.width = scale.height = std::max(fillScale.width, fillScale.height);
        break;
    default:
        break;
    }
    return Size { ApplyStretchDirection(scale.width, direction), ApplyStretchDirection(scale.height, direction) };
}

} // namespace Tovalin
