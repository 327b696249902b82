#pragma once

#include "tovalin/properties/Rect.h"

namespace Tovalin {

class Visual;

// The margin by which damage grows on every side, so that antialiased edges
// just outside a visual's bounds are redrawn too.
inline constexpr double DamageMargin = 2.0;

// A rectangle with area grows by the margin, then, with useClip, is
// intersected with the clip; one without area is returned unchanged.
Rect InflateDamageRect(const Rect& rect, const Rect& clip, bool useClip) noexcept;
// The damage of a visual (in the space of the top of its tree), grown by the
// margin and cut by every clipping ancestor, the visual itself included;
// empty when nothing is left.
Rect ClipDamageToAncestors(const Visual& visual, const Rect& rect);
// Where the visual and its descendants draw, in the space of the top of its tree.
Rect GetRootBounds(Visual& visual);

} // namespace Tovalin
