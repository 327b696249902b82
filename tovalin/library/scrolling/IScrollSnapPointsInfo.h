#pragma once

#include "tovalin/controls/Orientation.h"

#include <cstdint>

namespace Tovalin {

// How a scroll viewer settles on snap points when a pan ends.
enum class ScrollSnapPointsType : std::int32_t {
    None = 0,
    // Only when a snap point is close.
    Optional = 1,
    Mandatory = 2,
    // At most one interval away from where the pan started.
    MandatorySingle = 3,
};

// Which point of the viewport lands on a snap point.
enum class ScrollSnapPointsAlignment : std::int32_t {
    Near = 0,
    Center = 1,
    Far = 2,
};

// Regularly spaced snap points, in content coordinates.
struct RegularSnapPoints {
    double firstOffset = 0.0;
    double interval = 0.0;
};

// Offered by content (or an items panel) that wants a scroll viewer's pans
// to settle on regularly spaced positions.
class IScrollSnapPointsInfo {
public:
    virtual ~IScrollSnapPointsInfo() = default;

    // False when the element has no regular snap points on the axis.
    virtual bool TryGetRegularSnapPoints(
        Orientation orientation, ScrollSnapPointsAlignment alignment, RegularSnapPoints& points) const = 0;
};

} // namespace Tovalin
