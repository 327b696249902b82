#pragma once

#include "tovalin/presentation/DpiScale.h"

namespace Tovalin {

// Four edge widths in the order left, top, right, bottom. Equality is plain
// == per edge, so a NaN edge never equals anything and every write of one is
// a change.
struct Thickness {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    constexpr Thickness() noexcept = default;
    constexpr explicit Thickness(double uniform) noexcept
        : Left(uniform)
        , Top(uniform)
        , Right(uniform)
        , Bottom(uniform)
    {
    }
    constexpr Thickness(double horizontal, double vertical) noexcept
        : Left(horizontal)
        , Top(vertical)
        , Right(horizontal)
        , Bottom(vertical)
    {
    }
    constexpr Thickness(double left, double top, double right, double bottom) noexcept
        : Left(left)
        , Top(top)
        , Right(right)
        , Bottom(bottom)
    {
    }

    friend constexpr bool operator==(const Thickness&, const Thickness&) = default;
};

// Puts each edge on the device pixel grid, halves away from zero: left and
// right by the x scale, top and bottom by the y scale. A scale factor that is
// not finite or not above 0 counts as 1.
Thickness RoundLayoutThickness(const Thickness& thickness, DpiScale scale) noexcept;

} // namespace Tovalin
