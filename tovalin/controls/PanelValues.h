#pragma once

#include <cmath>
#include <limits>

// Values the panels share: the unbounded extent and the rule for lengths
// such as spacings, which must be finite and not negative.
namespace Tovalin::Internal {

inline constexpr double Infinity = std::numeric_limits<double>::infinity();

inline bool IsFiniteNonNegative(const double& value)
{
    return std::isfinite(value) && value >= 0.0;
}

} // namespace Tovalin::Internal
