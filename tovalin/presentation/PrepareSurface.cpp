/*
 * Decides whether a frame is drawn whole or in part and describes its damage twice, in target
 * pixels and in logical units. The plan's damage is joined with what the target itself reports,
 * turned into pixels by FrameDamage::Build, and turned back to give the redraw bounds. Both the
 * target's abilities and that pixel result can make the plan full, so the surface is filled in
 * only after both checks.
 */
#include "tovalin/presentation/PrepareSurface.h"

#include "tovalin/platform/DpiScale.h"

#include "tovalin/presentation/RenderManager.h"
#include "tovalin/rendering/IRenderTarget.h"

#include <cmath>
#include <span>

namespace Tovalin {
namespace {

// Divides unchecked, so the scales must be sanitized first. At scale 2, a 30 by 40 pixel rect at
// 10, 20 becomes 15 by 20 at 5, 10.
Rect PixelRectToLogical(const PixelRect& rect, double scaleX, double scaleY) noexcept
{
    return Rect { rect.x / scaleX, rect.y / scaleY, rect.width / scaleX, rect.height / scaleY };
}

// A full plan has the whole surface as its bounds and carries no separate damage rects.
void MakePlanFull(RenderFramePlan& plan, const Rect& logicalRect) noexcept
{
    plan.full = true;
    plan.bounds = logicalRect;
    plan.damage.Clear();
}

} // namespace

PreparedSurface PrepareSurface(RenderFramePlan plan, const RenderTargetFrameInfo& info, double scaleX, double scaleY,
    Size logicalSize)
{
    scaleX = DpiScale::SanitizeComponent(scaleX);
    scaleY = DpiScale::SanitizeComponent(scaleY);
    const std::int32_t width = info.size.width;
    const std::int32_t height = info.size.height;
    const Rect logicalRect = Rect::AtOrigin(logicalSize);
    // A null pointer counts as no damage, whatever the count says.
    const std::span<const PixelRect> targetDamage =
        info.extraDamage != nullptr ? std::span<const PixelRect>(info.extraDamage, info.extraDamageCount)
                                    : std::span<const PixelRect>();

    if (plan.full || !info.retainedContent || !info.partialUpdate)
        MakePlanFull(plan, logicalRect);

    DamageRegion logicalDamage;
    if (!plan.full) {
        Rect targetUnion;
        for (const PixelRect& rect : targetDamage) {
            const PixelRect clipped = PixelRect::ClipToSurface(rect, width, height);
            if (clipped.width <= 0 || clipped.height <= 0)
                continue;
            targetUnion = Rect::Union(targetUnion, PixelRectToLogical(clipped, scaleX, scaleY));
        }
        targetUnion = Rect::Intersect(targetUnion, logicalRect);
        const Rect combined = Rect::Union(plan.bounds, targetUnion);
        // Target damage merges everything into one rect; without it the plan's separate rects are
        // kept, and its bounds stand in only when there are none. The test looks at the unclipped
        // list, so rects wholly off the surface still choose the merged form.
        if (!targetDamage.empty()) {
            logicalDamage.Add(combined);
        } else {
            logicalDamage = plan.damage;
            if (logicalDamage.IsEmpty() && Rect::HasArea(combined))
                logicalDamage.Add(combined);
        }
    }

    PreparedSurface result;
    result.pixelDamage =
        FrameDamage::Build(plan.full, logicalDamage.Rects(), scaleX, scaleY, width, height, targetDamage);
    // The plan follows the pixel result, so that fullRedraw and the pixel damage agree.
    if (!plan.full && result.pixelDamage.full)
        MakePlanFull(plan, logicalRect);

    PresentationRenderFrame& surface = result.surface;
    surface.background = info.background;
    surface.scaleX = scaleX;
    surface.scaleY = scaleY;
    surface.fullRedraw = plan.full;
    surface.hasRetainedContent = info.retainedContent;
    surface.origin = Point {};
    surface.surfaceSize = info.size;
    if (plan.full) {
        surface.redrawBounds = logicalRect;
    } else {
        // Taken from the pixel rects, not from logicalDamage, so the bounds match what is
        // presented. At scale 1.5, a rect at x 3 and 6 wide gives x 2 and width 4.
        Rect pixelUnion;
        for (const PixelRect& rect : result.pixelDamage.rects.Rects()) {
            const PixelRect clipped = PixelRect::ClipToSurface(rect, width, height);
            if (clipped.width > 0 && clipped.height > 0)
                pixelUnion = Rect::Union(pixelUnion, PixelRectToLogical(clipped, scaleX, scaleY));
        }
        surface.redrawBounds = Rect::Intersect(pixelUnion, logicalRect);
        // With target damage, redrawBounds alone describes the area.
        if (targetDamage.empty())
            surface.damage = logicalDamage;
    }
    return result;
}

} // namespace Tovalin
