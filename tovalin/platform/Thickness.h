#pragma once

#include "tovalin/platform/DpiScale.h"

namespace Tovalin {

// Four edge widths in the order left, top, right, bottom. Equality is plain
// == per edge, so a NaN edge never equals anything and every write of one is
// a change.
struct Thickness {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    constexpr Thickness() noexcept = default;
    constexpr explicit Thickness(double uniform) noexcept
        : left(uniform)
        , top(uniform)
        , right(uniform)
        , bottom(uniform)
    {
    }
    constexpr Thickness(double horizontal, double vertical) noexcept
        : left(horizontal)
        , top(vertical)
        , right(horizontal)
        , bottom(vertical)
    {
    }
    constexpr Thickness(double left, double top, double right, double bottom) noexcept
        : left(left)
        , top(top)
        , right(right)
        , bottom(bottom)
    {
    }

    friend constexpr bool operator==(const Thickness&, const Thickness&) = default;
};

// Puts each edge on the device pixel grid, halves away from zero: left and
// right by the x scale, top and bottom by the y scale. A scale factor that is
// not finite or not above 0 counts as 1.
Thickness RoundLayoutThickness(const Thickness& thickness, DpiScale scale) noexcept;

} // namespace Tovalin
