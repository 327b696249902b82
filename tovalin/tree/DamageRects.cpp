/*
 * Works out the area to redraw for a visual: its bounds grow by the margin and are then cut at
 * each clipping level up the visual parents.
 */
#include "tovalin/tree/DamageRects.h"

#include "tovalin/tree/Visual.h"

namespace Tovalin {

Rect InflateDamageRect(const Rect& rect, const Rect& clip, bool useClip) noexcept
{
    if (!Rect::HasArea(rect))
        return rect;
    // The origin moves by one margin, the size grows by two: 10 by 10 at (5, 5) becomes 14 by 14
    // at (3, 3).
    const Rect inflated { rect.x - DamageMargin, rect.y - DamageMargin, rect.width + 2 * DamageMargin,
        rect.height + 2 * DamageMargin };
    return useClip ? Rect::Intersect(inflated, clip) : inflated;
}

Rect ClipDamageToAncestors(const Visual& visual, const Rect& rect)
{
    Rect damage = InflateDamageRect(rect, Rect {}, false);
    if (!Rect::HasArea(damage))
        return Rect {};
    for (const Visual* level = &visual; level != nullptr; level = level->GetVisualParent()) {
        if (!level->GetIsClipToBoundsEnabled())
            continue;
        // Local bounds must be brought into the damage's space before they can cut it.
        damage = Rect::Intersect(damage, level->TransformRectToTop(level->GetLocalBounds()));
        if (!Rect::HasArea(damage))
            return Rect {};
    }
    return damage;
}

Rect GetRootBounds(Visual& visual)
{
    return visual.GetRenderBoundsInRoot();
}

} // namespace Tovalin
