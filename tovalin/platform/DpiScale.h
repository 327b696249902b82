#pragma once

#include <cmath>

namespace Tovalin {

// Render scaling per axis.
struct DpiScale {
    double x = 1.0;
    double y = 1.0;

    // A scale taken from the platform: a component that is infinite, NaN or
    // not positive becomes 1.0.
    static double SanitizeComponent(double scale) noexcept { return std::isfinite(scale) && scale > 0.0 ? scale : 1.0; }
    DpiScale Sanitized() const noexcept { return {SanitizeComponent(x), SanitizeComponent(y)}; }

    bool operator==(const DpiScale&) const = default;
};

} // namespace Tovalin
