#pragma once

namespace Tovalin {

// One radius per corner, clockwise from the top left. Equality is plain ==
// per corner, so a NaN radius never equals anything.
struct CornerRadius {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    constexpr CornerRadius() noexcept = default;
    constexpr explicit CornerRadius(double uniform) noexcept
        : topLeft(uniform)
        , topRight(uniform)
        , bottomRight(uniform)
        , bottomLeft(uniform)
    {
    }
    constexpr CornerRadius(double topLeft, double topRight, double bottomRight, double bottomLeft) noexcept
        : topLeft(topLeft)
        , topRight(topRight)
        , bottomRight(bottomRight)
        , bottomLeft(bottomLeft)
    {
    }

    friend constexpr bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

} // namespace Tovalin
