/*
 * Checks the rectangle arithmetic behind damage tracking, from plain intersection and union up to
 * clipping along a chain of visuals. Damage first grows by two units on each side and is then cut
 * to the clip, so the margin can't reach past a clipping ancestor. The last test builds top,
 * clipper and leaf, arranges them, and switches clipping on halfway to compare both results.
 */
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tovalin/tree/DamageRects.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tovalin {
namespace {

using Testing::MakeProbe;

TEST(Rect, IntersectionIsNeverNegativeInSize)
{
    struct Case {
        Rect a;
        Rect b;
        Rect expected;
    };
    const Case cases[] = {
        { { 0, 0, 10, 10 }, { 5, 5, 10, 10 }, { 5, 5, 5, 5 } },
        { { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, { 10, 0, 0, 5 } }, // touching at an edge
        { { 0, 0, 10, 10 }, { 20, 20, 5, 5 }, { 20, 20, 0, 0 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rect::Intersect(c.a, c.b), c.expected);
        // Fails only if an area was expected and the result has none; the touching and disjoint
        // rows pass through the first operand.
        EXPECT_FALSE(Rect::HasArea(c.expected) && !Rect::HasArea(Rect::Intersect(c.a, c.b)));
    }
    EXPECT_FALSE(Rect::HasArea(Rect { 0, 0, std::numeric_limits<double>::quiet_NaN(), 1 }));
}

TEST(Rect, UnionIgnoresAnOperandWithoutArea)
{
    EXPECT_EQ(Rect::Union(Rect {}, Rect { 5, 5, 10, 10 }), (Rect { 5, 5, 10, 10 }));
    EXPECT_EQ(Rect::Union(Rect { 5, 5, 10, 10 }, Rect { 0, 0, 30, 0 }), (Rect { 5, 5, 10, 10 }));
    // With no area on either side the second operand is returned as it is.
    EXPECT_EQ(Rect::Union(Rect { 0, 0, 0, 0 }, Rect { 1, 1, 0, 3 }), (Rect { 1, 1, 0, 3 }));
    EXPECT_EQ(Rect::Union(Rect { 0, 0, 2, 2 }, Rect { 5, 6, 1, 1 }), (Rect { 0, 0, 6, 7 }));
}

TEST(DamageRects, InflatesByTwoAndThenClips)
{
    EXPECT_EQ(InflateDamageRect(Rect { 10, 10, 20, 20 }, Rect {}, false), (Rect { 8, 8, 24, 24 }));
    // Damage without area comes back unchanged, neither inflated nor clipped.
    EXPECT_EQ(InflateDamageRect(Rect { 10, 10, 0, 20 }, Rect { 0, 0, 5, 5 }, true), (Rect { 10, 10, 0, 20 }));
    // Inflation gives 8 to 32 across; the clip ends at 15, which leaves a width of 7.
    EXPECT_EQ(InflateDamageRect(Rect { 10, 10, 20, 20 }, Rect { 0, 0, 15, 100 }, true), (Rect { 8, 8, 7, 24 }));
}

TEST(DamageRects, ClipsToEveryClippingAncestor)
{
    auto top = MakeProbe("top");
    auto clipper = MakeProbe("clipper");
    auto leaf = MakeProbe("leaf");
    top->AddVisualChild(clipper);
    clipper->AddVisualChild(leaf);
    top->Arrange(Rect { 0, 0, 100, 100 });
    clipper->Arrange(Rect { 10, 10, 20, 20 });
    leaf->Arrange(Rect { 0, 0, 50, 50 });

    // Without clipping nothing limits the damage.
    EXPECT_EQ(ClipDamageToAncestors(*leaf, Rect { 40, 40, 10, 10 }), (Rect { 38, 38, 14, 14 }));

    clipper->SetIsClipToBoundsEnabled(true);
    // The clipper covers 10 to 30. The damage inflates to 18 to 42 and is cut at 30, leaving 12.
    EXPECT_EQ(ClipDamageToAncestors(*leaf, Rect { 20, 20, 20, 20 }), (Rect { 18, 18, 12, 12 }));
    // Inflated to 58 to 72 this misses the clipper altogether, and the result is the default
    // rectangle, not an empty one at some offset.
    EXPECT_EQ(ClipDamageToAncestors(*leaf, Rect { 60, 60, 10, 10 }), (Rect {}));
    EXPECT_EQ(ClipDamageToAncestors(*leaf, Rect { 20, 20, 0, 10 }), (Rect {}));
}

} // namespace
} // namespace Tovalin
