#pragma once

namespace Tovalin {

// A position in some visual's coordinate space.
struct Point {
    double x = 0.0;
    double y = 0.0;

    // Exact, so a NaN coordinate never compares equal.
    friend bool operator==(const Point&, const Point&) = default;
};

} // namespace Tovalin
