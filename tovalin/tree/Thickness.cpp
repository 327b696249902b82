/*
 * Rounds the four sides of a thickness for layout, left and right by the horizontal scale, top and
 * bottom by the vertical one, after normalizing the scale once.
 */
#include "tovalin/platform/Thickness.h"

#include "tovalin/tree/LayoutRounding.h"

namespace Tovalin {

Thickness RoundLayoutThickness(const Thickness& thickness, DpiScale scale) noexcept
{
    const DpiScale normalized = NormalizeLayoutScale(scale);
    return Thickness {
        RoundLayoutValue(thickness.left, normalized.x),
        RoundLayoutValue(thickness.top, normalized.y),
        RoundLayoutValue(thickness.right, normalized.x),
        RoundLayoutValue(thickness.bottom, normalized.y),
    };
}

} // namespace Tovalin
