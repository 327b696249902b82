#pragma once

namespace Tovalin {

// Render scaling per axis.
struct DpiScale {
    double x = 1.0;
    double y = 1.0;

    bool operator==(const DpiScale&) const = default;
};

} // namespace Tovalin
