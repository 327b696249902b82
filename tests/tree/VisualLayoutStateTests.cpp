/*
 * Checks the layout state on its own, with no visual, parent or root around it. Measure and
 * arrange results are recorded together with a generation that the caller read before the work
 * began, so a result counts as valid only if no invalidation came in between. The other tests
 * cover the record and placement that exist only once something needs them, the merging of dirty
 * rectangles and the clamping of the arranged extent.
 */
#include "tovalin/tree/VisualLayoutState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tovalin::Testing {

TEST(VisualLayoutState, AnInvalidationDuringTheCoreLeavesTheRecordedMeasureStale)
{
    VisualLayoutState state;
    const std::uint32_t before = state.GetMeasureGeneration();
    state.InvalidateMeasure();
    // The generation predates the invalidation, so the sizes are stored but the result is not
    // marked valid.
    state.RecordMeasure(Size { 100.0, 50.0 }, Size { 40.0, 20.0 }, before);

    EXPECT_EQ(state.GetDesiredSize(), (Size { 40.0, 20.0 }));
    ASSERT_NE(state.FindLastMeasureConstraint(), nullptr);
    EXPECT_EQ(*state.FindLastMeasureConstraint(), (Size { 100.0, 50.0 }));
    EXPECT_FALSE(state.Has(VisualLayoutFlags::MeasureValid));
    EXPECT_FALSE(state.IsMeasuredFor(Size { 100.0, 50.0 }));

    // With the current generation the same sizes become valid, and only for that exact constraint:
    // a height of 51 instead of 50 already misses.
    state.RecordMeasure(Size { 100.0, 50.0 }, Size { 40.0, 20.0 }, state.GetMeasureGeneration());
    EXPECT_TRUE(state.IsMeasuredFor(Size { 100.0, 50.0 }));
    EXPECT_FALSE(state.IsMeasuredFor(Size { 100.0, 51.0 }));
}

TEST(VisualLayoutState, TheLayoutSlotIsTheArrangedRectUntilAnArrangeIsRecorded)
{
    VisualLayoutState state;
    state.SetArrangedRect(Rect { 1.0, 2.0, 3.0, 4.0 });
    EXPECT_EQ(state.GetLayoutSlot(), (Rect { 1.0, 2.0, 3.0, 4.0 }));
    // Setting the rectangle creates no record, so the slot has to come from the arranged rectangle
    // itself.
    EXPECT_EQ(state.FindRecord(), nullptr);

    const std::uint32_t before = state.GetArrangeGeneration();
    state.InvalidateArrange();
    state.RecordArrange(Rect { 0.0, 0.0, 10.0, 10.0 }, before);
    EXPECT_EQ(state.GetLayoutSlot(), (Rect { 0.0, 0.0, 10.0, 10.0 }));
    EXPECT_FALSE(state.IsArrangedInSlot(Rect { 0.0, 0.0, 10.0, 10.0 }));

    state.RecordArrange(Rect { 0.0, 0.0, 10.0, 10.0 }, state.GetArrangeGeneration());
    EXPECT_TRUE(state.IsArrangedInSlot(Rect { 0.0, 0.0, 10.0, 10.0 }));
    // A measure invalidation clears the arrange result as well.
    state.InvalidateMeasure();
    EXPECT_FALSE(state.IsArrangedInSlot(Rect { 0.0, 0.0, 10.0, 10.0 }));
}

TEST(VisualLayoutState, DirtyRectanglesUniteUntilTheWholeVisualIsDirty)
{
    VisualLayoutState state;
    state.AddDirtyRect(Rect { 0.0, 0.0, 10.0, 10.0 });
    state.AddDirtyRect(Rect { 20.0, 5.0, 10.0, 10.0 });
    EXPECT_TRUE(state.HasDirtyRectOnly());
    // The union reaches to the larger far edges: 20 + 10 = 30 across and 5 + 10 = 15 down.
    EXPECT_EQ(state.FindRecord()->dirtyRect, (Rect { 0.0, 0.0, 30.0, 15.0 }));

    state.MarkWhollyDirty();
    // A wholly dirty visual takes no more rectangles, so the old union stays instead of growing to
    // 101 by 101.
    state.AddDirtyRect(Rect { 100.0, 100.0, 1.0, 1.0 });
    EXPECT_FALSE(state.HasDirtyRectOnly());
    EXPECT_EQ(state.FindRecord()->dirtyRect, (Rect { 0.0, 0.0, 30.0, 15.0 }));

    state.ClearRenderInvalidation();
    EXPECT_FALSE(state.FindRecord()->whollyDirty);
    EXPECT_FALSE(state.FindRecord()->hasDirtyRect);
}

TEST(VisualLayoutState, RenderedBoundsWithoutAreaMakeNoRecordButClearAnOldOne)
{
    VisualLayoutState state;
    state.RecordRendered(Rect {});
    EXPECT_TRUE(state.Has(VisualLayoutFlags::Rendered));
    EXPECT_EQ(state.FindRecord(), nullptr);

    state.RecordRendered(Rect { 0.0, 0.0, 5.0, 5.0 });
    // The record already exists here, so the empty bounds must overwrite the 5 by 5 ones.
    state.RecordRendered(Rect {});
    ASSERT_NE(state.FindRecord(), nullptr);
    EXPECT_EQ(state.FindRecord()->lastRenderedBounds, Rect {});
}

TEST(VisualLayoutState, IdentityPlacementIsStoredAsNone)
{
    VisualLayoutState state;
    EXPECT_EQ(state.InstallPlacement(Matrix::Translation(3.0, 4.0)), nullptr);
    ASSERT_NE(state.FindPlacement(), nullptr);

    // The caller receives ownership of the replaced matrix. Identity is held as null, which
    // readers get back as identity through GetPlacementOrIdentity.
    const std::unique_ptr<Matrix> replaced = state.InstallPlacement(Matrix::Identity());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(*replaced, Matrix::Translation(3.0, 4.0));
    EXPECT_EQ(state.FindPlacement(), nullptr);
    EXPECT_EQ(state.GetPlacementOrIdentity(), Matrix::Identity());
}

TEST(VisualLayoutState, ArrangedExtentCountsNegativeAndNaNAsZero)
{
    struct Case {
        double width;
        double height;
        Size expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 5.0, 6.0, Size { 5.0, 6.0 } },
        { -5.0, 6.0, Size { 0.0, 6.0 } },
        { nan, nan, Size { 0.0, 0.0 } },
    };
    for (const Case& c : cases) {
        VisualLayoutState state;
        state.SetArrangedRect(Rect { 1.0, 1.0, c.width, c.height });
        EXPECT_EQ(state.GetArrangedExtent(), c.expected) << c.width << " x " << c.height;
    }
}

} // namespace Tovalin::Testing
