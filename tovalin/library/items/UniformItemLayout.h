#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/properties/Point.h"

#include <cstdint>

namespace Tovalin {

// Items of one extent placed a fixed gap apart along one axis: the estimate
// a virtualising panel uses for items it has not measured, and the hit test
// of panels whose items really are uniform. Sums that would overflow the
// largest finite double stay at that value.
class UniformItemLayout {
public:
    // Throws std::invalid_argument for an extent that is not finite and
    // positive or a spacing that is not finite and non-negative.
    UniformItemLayout(Orientation orientation, double itemExtent, double spacing);

    Orientation GetOrientation() const noexcept { return m_orientation; }
    double GetItemExtent() const noexcept { return m_itemExtent; }
    double GetSpacing() const noexcept { return m_spacing; }

    double Stride() const noexcept;
    double OffsetOf(std::uint64_t index) const noexcept;
    double TotalExtent(std::uint64_t count) const noexcept;
    // The item under a point, with the cross axis limited to crossExtent;
    // false in the gaps between items and outside every item.
    bool TryGetIndexAt(Point point, double crossExtent, std::uint64_t count, std::uint64_t& index) const noexcept;

private:
    Orientation m_orientation;
    double m_itemExtent;
    double m_spacing;
};

} // namespace Tovalin
