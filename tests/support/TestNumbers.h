#pragma once

#include <limits>

// Values that layout and geometry tests feed in as unbounded or invalid.
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
