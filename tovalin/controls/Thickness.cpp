/*
 * Rounds a Thickness edge by edge, so the total can differ from a rounded sum: at scale 1, edges
 * of 0.5 and 0.5 give 2, not 1.
 */
#include "tovalin/controls/Thickness.h"

#include "tovalin/tree/LayoutRounding.h"

namespace Tovalin {

Thickness RoundLayoutThickness(const Thickness& thickness, DpiScale scale) noexcept
{
    const DpiScale normalized = NormalizeLayoutScale(scale);
    return Thickness {
        RoundLayoutValue(thickness.Left, normalized.x),
        RoundLayoutValue(thickness.Top, normalized.y),
        RoundLayoutValue(thickness.Right, normalized.x),
        RoundLayoutValue(thickness.Bottom, normalized.y),
    };
}

} // namespace Tovalin
