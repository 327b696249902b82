/*
 * Checks how PrepareSurface combines a render plan in logical units with what a target reports
 * about itself. The result has two halves that must agree: a surface description for drawing and a
 * damage record in device pixels for presenting. Helpers supply a target that keeps its pixels and
 * a partial plan, and the tests then vary the flags, the scale or the rectangles to see when a
 * frame stays partial and when it turns full.
 */
#include "tovalin/presentation/PrepareSurface.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/rendering/IRenderTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Tovalin {
namespace {

// Both flags that a partial frame depends on are set here, so a test has to switch one off to
// force a full redraw.
RenderTargetFrameInfo RetainingTarget(std::int32_t width, std::int32_t height, double scale)
{
    RenderTargetFrameInfo info;
    info.size = PixelSize { width, height };
    info.scaleX = scale;
    info.scaleY = scale;
    info.background = Color::FromArgb(255, 1, 2, 3);
    info.retainedContent = true;
    info.partialUpdate = true;
    return info;
}

RenderFramePlan PartialPlan(std::initializer_list<Rect> rects)
{
    RenderFramePlan plan;
    for (const Rect& rect : rects) {
        // The emptiness check has to run before the rectangle is added. The first rectangle then
        // replaces the default bounds, and later ones are united with what is already there.
        plan.bounds = plan.damage.IsEmpty() ? rect : Rect::Union(plan.bounds, rect);
        plan.damage.Add(rect);
    }
    return plan;
}

// Copies the damage into a vector so that number, order and values of the rectangles are compared
// in one assertion.
std::vector<PixelRect> PixelRects(const FrameDamage& damage)
{
    return { damage.rects.Rects().begin(), damage.rects.Rects().end() };
}

TEST(PrepareSurface, AFrameStaysPartialOnlyWhenTheTargetKeepsItsPixelsAndPresentsParts)
{
    struct Case {
        const char* name;
        bool planFull;
        bool retained;
        bool partialUpdate;
        bool fullExpected;
    };
    // Each of the three conditions is broken on its own while the others hold, which shows that
    // any single one is enough to make the frame full.
    const Case cases[] = {
        { "partial plan on a retaining target", false, true, true, false },
        { "the target lost its pixels", false, false, true, true },
        { "the target cannot present parts", false, true, false, true },
        { "the plan is full", true, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTargetFrameInfo info = RetainingTarget(200, 100, 1.0);
        info.retainedContent = c.retained;
        info.partialUpdate = c.partialUpdate;
        RenderFramePlan plan = PartialPlan({ { 10, 10, 20, 20 } });
        plan.full = c.planFull;

        const PreparedSurface prepared = PrepareSurface(plan, info, 1.0, 1.0, Size { 200, 100 });
        EXPECT_EQ(prepared.surface.fullRedraw, c.fullExpected);
        // The flag is numeric, so it is compared with 0 before it is matched against a bool.
        EXPECT_EQ(prepared.pixelDamage.full != 0, c.fullExpected);
        EXPECT_EQ(prepared.surface.hasRetainedContent, c.retained);
        EXPECT_EQ(prepared.surface.background, info.background);
        if (c.fullExpected) {
            EXPECT_EQ(prepared.surface.redrawBounds, (Rect { 0, 0, 200, 100 }));
            // A full frame carries no rectangles in either half; the redraw bounds alone give its
            // extent.
            EXPECT_TRUE(prepared.surface.damage.IsEmpty());
            EXPECT_TRUE(prepared.pixelDamage.rects.IsEmpty());
        } else {
            EXPECT_EQ(PixelRects(prepared.pixelDamage), (std::vector<PixelRect> { { 10, 10, 20, 20 } }));
            EXPECT_EQ(prepared.surface.redrawBounds, (Rect { 10, 10, 20, 20 }));
            EXPECT_EQ(prepared.surface.damage.Count(), 1U);
        }
    }
}

TEST(PrepareSurface, LogicalDamageBecomesWholeDevicePixelsAtTheScale)
{
    // At scale 1.5 the left edge 10.2 becomes 15.3 and rounds to 15, while the right edge 30.2
    // becomes 45.3 and rounds to 46, so the width is 46 - 15 = 31.
    const RenderTargetFrameInfo info = RetainingTarget(400, 200, 1.5);
    const PreparedSurface prepared =
        PrepareSurface(PartialPlan({ { 10.2, 10.2, 20, 20 } }), info, 1.5, 1.5, Size { 400 / 1.5, 200 / 1.5 });
    // x and y round down, right and bottom round up.
    EXPECT_EQ(PixelRects(prepared.pixelDamage), (std::vector<PixelRect> { { 15, 15, 31, 31 } }));
    // The logical bounds come from the rounded pixels, not from the plan: 15 / 1.5 = 10 rather
    // than 10.2. Drawing therefore covers each pixel that will be presented.
    EXPECT_EQ(prepared.surface.redrawBounds, (Rect { 10, 10, 31 / 1.5, 31 / 1.5 }));
    EXPECT_EQ(prepared.surface.scaleX, 1.5);
}

TEST(PrepareSurface, AScaleThatIsNotFiniteAndPositiveCountsAsOne)
{
    // NaN fails every ordered comparison and infinity passes a test for being positive, so each
    // needs its own row beside zero and the negative scale.
    for (const double scale : { 0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
             std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(scale);
        const PreparedSurface prepared = PrepareSurface(
            PartialPlan({ { 10, 10, 20, 20 } }), RetainingTarget(200, 100, scale), scale, scale, Size { 200, 100 });
        EXPECT_EQ(prepared.surface.scaleX, 1.0);
        EXPECT_EQ(prepared.surface.scaleY, 1.0);
        EXPECT_EQ(PixelRects(prepared.pixelDamage), (std::vector<PixelRect> { { 10, 10, 20, 20 } }));
    }
}

TEST(PrepareSurface, DamageCoveringTheWholeSurfaceBecomesAFullFrameWithoutRegion)
{
    // The plan is partial and the target retains its pixels, so only the coverage can make this
    // frame full: the rectangle runs from -5 to 295 and encloses the 200 by 100 surface.
    const PreparedSurface prepared =
        PrepareSurface(PartialPlan({ { -5, -5, 300, 300 } }), RetainingTarget(200, 100, 1.0), 1.0, 1.0, Size { 200, 100 });
    EXPECT_TRUE(prepared.surface.fullRedraw);
    EXPECT_EQ(prepared.pixelDamage.full, 1);
    EXPECT_TRUE(prepared.surface.damage.IsEmpty());
    EXPECT_EQ(prepared.surface.redrawBounds, (Rect { 0, 0, 200, 100 }));
}

TEST(PrepareSurface, TheTargetsOwnInvalidAreasJoinTheDamageAsOneBoundingRectangle)
{
    // The second area reaches to 240 and 140, past the surface edge, so the result also shows the
    // clipping.
    const PixelRect targetAreas[] = { { 100, 40, 10, 10 }, { 190, 90, 50, 50 } };
    RenderTargetFrameInfo info = RetainingTarget(200, 100, 1.0);
    info.extraDamage = targetAreas;
    info.extraDamageCount = 2;

    const PreparedSurface prepared =
        PrepareSurface(PartialPlan({ { 10, 10, 20, 20 } }), info, 1.0, 1.0, Size { 200, 100 });
    EXPECT_FALSE(prepared.surface.fullRedraw);
    // The union of plan bounds and target areas, clipped to the surface.
    ASSERT_FALSE(prepared.pixelDamage.full);
    // Left and top come from the plan's rectangle at 10; right and bottom come from the second
    // area cut off at 200 and 100, which leaves 190 by 90.
    EXPECT_EQ(prepared.surface.redrawBounds, (Rect { 10, 10, 190, 90 }));
    // With areas from the target the drawing is not limited to a region.
    EXPECT_TRUE(prepared.surface.damage.IsEmpty());
}

TEST(PrepareSurface, AnEmptyPartialPlanDamagesNothing)
{
    // A default plan has no rectangles and is not marked full. It must stay a partial frame with
    // nothing to do instead of being taken for a full one.
    const PreparedSurface prepared =
        PrepareSurface(RenderFramePlan {}, RetainingTarget(200, 100, 1.0), 1.0, 1.0, Size { 200, 100 });
    EXPECT_FALSE(prepared.surface.fullRedraw);
    EXPECT_TRUE(prepared.pixelDamage.IsEmpty());
    EXPECT_FALSE(Rect::HasArea(prepared.surface.redrawBounds));
}

} // namespace
} // namespace Tovalin
