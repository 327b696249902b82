/*
 * Checks the bounded rectangle sets that collect damage and the steps that turn them into pixels
 * for a frame. Add drops empty or covered input, joins neighbours that form an exact rectangle,
 * keeps the set sorted, and at capacity merges the pair that adds the least area.
 * FrameDamage::Build then scales the rectangles to the surface, takes in extra pixel rectangles,
 * and switches to a full frame when the surface is covered. The capacity tests first fill a region
 * with rectangles that can't merge exactly, since otherwise the count would never reach the limit.
 */
#include "tovalin/tree/DamageRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Tovalin {
namespace {

// Copies the stored rectangles into a vector, so that order and content compare in one step.
std::vector<Rect> Stored(const DamageRegion& region)
{
    return { region.Rects().begin(), region.Rects().end() };
}

TEST(DamageRegion, AddKeepsTheSetSmallSortedAndFreeOfContainedRectangles)
{
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> expected;
    };
    // In the last row the third rectangle closes the gap: it joins one neighbour, and that result
    // then lines up with the other to give 0 to 30. One merge pass per Add would leave two
    // rectangles.
    const Case cases[] = {
        { "empty and negative sizes change nothing", { { 0, 0, 0, 5 }, { 0, 0, 5, -1 }, { 0, 0, NAN, 5 } }, {} },
        { "an equal rectangle changes nothing", { { 1, 1, 4, 4 }, { 1, 1, 4, 4 } }, { { 1, 1, 4, 4 } } },
        { "a covering rectangle replaces two", { { 0, 0, 2, 2 }, { 5, 5, 2, 2 }, { 0, 0, 10, 10 } }, { { 0, 0, 10, 10 } } },
        { "side by side, then a row below, merge into one",
            { { 0, 0, 10, 10 }, { 10, 0, 10, 10 }, { 0, 10, 20, 5 } }, { { 0, 0, 20, 15 } } },
        { "overlapping squares stay apart, sorted by top", { { 5, 5, 10, 10 }, { 0, 0, 10, 10 } },
            { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } } },
        { "a merge that completes another merge normalises",
            { { 0, 0, 10, 10 }, { 0, 20, 10, 10 }, { 0, 10, 10, 10 } }, { { 0, 0, 10, 30 } } },
    };
    for (const Case& c : cases) {
        DamageRegion region;
        for (const Rect& rect : c.added)
            region.Add(rect);
        EXPECT_EQ(Stored(region), c.expected) << c.name;
    }
}

TEST(DamageRegion, AFullSetAbsorbsANewRectangleByTheCheapestMergeAndStillCoversIt)
{
    DamageRegion region;
    // Squares of 10 placed 20 apart on the diagonal neither touch nor line up, so no exact merge
    // lowers the count before the limit of 32.
    for (int i = 0; i < 32; ++i)
        region.Add(Rect { i * 20.0, i * 20.0, 10, 10 });
    ASSERT_EQ(region.Count(), 32u);
    const Rect extra { 1000, 1000, 3, 3 };
    region.Add(extra);
    EXPECT_LE(region.Count(), 32u);
    // Which pair gets merged is left open here; what counts is that some stored rectangle still
    // contains the new one, as lost damage would leave stale pixels.
    bool covered = false;
    for (const Rect& rect : region.Rects())
        covered |= rect.x <= extra.x && rect.y <= extra.y && rect.Right() >= extra.Right() && rect.Bottom() >= extra.Bottom();
    EXPECT_TRUE(covered);

    PixelDamageRegion pixels;
    // The pixel variant holds 16, so the seventeenth rectangle forces a merge; the gaps of 10 rule
    // out exact ones.
    for (int i = 0; i < 17; ++i)
        pixels.Add(PixelRect { i * 20, 0, 10, 10 });
    EXPECT_EQ(pixels.Count(), 16u);
}

TEST(DamageRegion, EqualMergeCostsGoToThePairWithTheSmallerBoundingBox)
{
    // Two pairs each cost one unit of added area: a large pair on top, found
    // first, bounding 110, and a small pair further down bounding 3.
    const Rect largeTop { 0, 0, 10, 10 };
    // A width of 9 instead of 10 prevents an exact merge. The bounding box is 10 by 11, or 110,
    // against 109 covered, so the cost is 1.
    const Rect largeBottom { 0, 10, 9, 1 };
    const Rect smallLeft { 0, 1000, 1, 1 };
    // The gap of one unit makes the bounding box 3 against 2 covered, which again costs 1.
    const Rect smallRight { 2, 1000, 1, 1 };
    ASSERT_DOUBLE_EQ(MergeCost(largeTop, largeBottom), MergeCost(smallLeft, smallRight));

    DamageRegion region;
    for (const Rect& rect : { largeTop, largeBottom, smallLeft, smallRight })
        region.Add(rect);
    // The fillers bring the count from 4 to 32. Neighbours stand 100 apart, so joining two costs
    // 101 - 2 = 99 and can't compete with the two cheap pairs.
    for (int i = 0; i < 28; ++i)
        region.Add(Rect { 500.0 + i * 100.0, 2000, 1, 1 });
    ASSERT_EQ(region.Count(), 32u);
    region.Add(Rect { 5000, 5000, 1, 1 });

    const std::vector<Rect> stored = Stored(region);
    ASSERT_EQ(stored.size(), 32u);
    // Sorting by top puts the untouched large pair first; had the first pair found won the tie, a
    // single rectangle 11 high would stand here.
    EXPECT_EQ(stored[0], largeTop);
    EXPECT_EQ(stored[1], largeBottom);
    EXPECT_EQ(stored[2], (Rect { 0, 1000, 3, 1 }));
}

TEST(DamageRegion, UnionAreaCountsOverlapsOnce)
{
    struct Case {
        std::vector<Rect> rects;
        double area;
    };
    // In the last row the strip of 40 overlaps both squares by 5 by 2, so the area is 100 + 100 +
    // 40 - 10 - 10 = 220.
    const Case cases[] = {
        { {}, 0.0 },
        { { { 0, 0, 10, 10 } }, 100.0 },
        { { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } }, 175.0 },
        { { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, 200.0 },
        { { { 0, 0, 10, 10 }, { 20, 0, 10, 10 }, { 5, 5, 20, 2 } }, 220.0 },
    };
    for (const Case& c : cases) {
        DamageRegion region;
        for (const Rect& rect : c.rects)
            region.Add(rect);
        EXPECT_DOUBLE_EQ(region.UnionArea(), c.area);
    }
}

TEST(DamageRegion, MergeRulesAreExact)
{
    EXPECT_TRUE(CanMergeExactly(Rect { 0, 0, 10, 10 }, Rect { 0, 10, 10, 5 }));
    // Edges must match exactly: a gap of a millionth is enough to refuse the merge.
    EXPECT_FALSE(CanMergeExactly(Rect { 0, 0, 10, 10 }, Rect { 0, 10.000001, 10, 5 }));
    EXPECT_TRUE(CanMergeExactly(PixelRect { 0, 0, 4, 4 }, PixelRect { 4, 0, 4, 4 }));
    EXPECT_DOUBLE_EQ(MergeCost(Rect { 0, 0, 10, 10 }, Rect { 20, 0, 10, 10 }), 100.0);
    // The cost is the bounding box less the area covered by the two, with the overlap counted
    // once: 225 - 175 = 50.
    EXPECT_DOUBLE_EQ(MergeCost(Rect { 0, 0, 10, 10 }, Rect { 5, 5, 10, 10 }), 50.0);
}

TEST(PixelRect, FromScaledRectCoversEveryTouchedPixel)
{
    struct Case {
        Rect rect;
        double scale;
        PixelRect expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Left and top round down, right and bottom round up: at scale 1.5 the span 0.5 to 1.5 becomes
    // 0.75 to 2.25 and covers pixels 0 to 3. A zero or NaN scale acts as 1, and an infinite width
    // ends at the surface edge, 10 - 2 = 8.
    const Case cases[] = {
        { { 0.5, 0.5, 1, 1 }, 2.0, { 1, 1, 2, 2 } },
        { { 0.5, 0.5, 1, 1 }, 1.5, { 0, 0, 3, 3 } },
        { { 0.5, 0.5, 1, 1 }, 0.0, { 0, 0, 2, 2 } },
        { { 0.5, 0.5, 1, 1 }, nan, { 0, 0, 2, 2 } },
        { { -5, -5, 100, 100 }, 1.0, { 0, 0, 10, 10 } },
        { { 2, 2, inf, 1 }, 1.0, { 2, 2, 8, 1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelRect::FromScaledRect(c.rect, c.scale, c.scale, 10, 10), c.expected);
}

TEST(PixelRect, ClipToSurfaceKeepsOnlyThePartOnTheSurface)
{
    EXPECT_EQ(PixelRect::ClipToSurface(PixelRect { -20, 0, 10, 10 }, 100, 100), (PixelRect {}));
    EXPECT_EQ(PixelRect::ClipToSurface(PixelRect { 90, -5, 20, 10 }, 100, 100), (PixelRect { 90, 0, 10, 5 }));
    // Left plus width is 4294967247 here, beyond a signed 32-bit integer, and the result must
    // still be empty.
    EXPECT_EQ(PixelRect::ClipToSurface(PixelRect { 2147483600, 0, 2147483647, 5 }, 100, 100), (PixelRect {}));
}

TEST(FrameDamage, BuildTurnsAWholeSurfaceRectangleIntoAFullFrame)
{
    const Rect whole[] = { { 0, 0, 50, 40 } };
    // At scale 2 the 50 by 40 rectangle fills the 100 by 80 surface. A full frame carries no
    // rectangles, so callers must test the flag before reading an empty list as no damage.
    const FrameDamage full = FrameDamage::Build(false, whole, 2.0, 2.0, 100, 80, {});
    EXPECT_TRUE(full.full);
    EXPECT_TRUE(full.rects.IsEmpty());

    const Rect part[] = { { 1, 1, 2, 2 } };
    const PixelRect extra[] = { { 90, 70, 50, 50 } };
    // The extra rectangle is already in pixels and is not scaled, only clipped: 90 to 140 ends at
    // 100 and 70 to 120 ends at 80.
    const FrameDamage partial = FrameDamage::Build(false, part, 2.0, 2.0, 100, 80, extra);
    EXPECT_FALSE(partial.full);
    ASSERT_EQ(partial.rects.Count(), 2u);
    EXPECT_EQ(partial.rects[0], (PixelRect { 2, 2, 4, 4 }));
    EXPECT_EQ(partial.rects[1], (PixelRect { 90, 70, 10, 10 }));
}

} // namespace
} // namespace Tovalin
