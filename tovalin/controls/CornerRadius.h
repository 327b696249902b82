#pragma once

namespace Tovalin {

// One radius per corner, clockwise from the top left. Equality is plain ==
// per corner, so a NaN radius never equals anything.
struct CornerRadius {
    double TopLeft = 0;
    double TopRight = 0;
    double BottomRight = 0;
    double BottomLeft = 0;

    constexpr CornerRadius() noexcept = default;
    constexpr explicit CornerRadius(double uniform) noexcept
        : TopLeft(uniform)
        , TopRight(uniform)
        , BottomRight(uniform)
        , BottomLeft(uniform)
    {
    }
    constexpr CornerRadius(double topLeft, double topRight, double bottomRight, double bottomLeft) noexcept
        : TopLeft(topLeft)
        , TopRight(topRight)
        , BottomRight(bottomRight)
        , BottomLeft(bottomLeft)
    {
    }

    friend constexpr bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

} // namespace Tovalin
