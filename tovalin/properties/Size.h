#pragma once

namespace Tovalin {

// A width and height; layout allows positive infinity in available sizes.
struct Size {
    double width = 0.0;
    double height = 0.0;

    // Exact, so a NaN component never compares equal.
    friend bool operator==(const Size&, const Size&) = default;
};

} // namespace Tovalin
