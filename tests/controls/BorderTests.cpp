/*
 * Checks how a border takes space from its child, cleans up its stored values, snaps its thickness
 * to device pixels and draws itself. Layout tests call Measure before Arrange and read what the
 * child was given, while drawing tests then render into a recording context and inspect the list
 * of operations. Thickness affects both sides: it forms the layout insets together with the
 * padding, and it sets the ring and the inner edge of the background.
 */
#include "PanelTestSupport.h"

#include "tovalin/controls/Border.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin::Testing {
namespace {

// Serves as input only. NaN never compares equal to itself, so it could not be used as an expected
// value.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The drawing tests need a brush that exists; they look at operations, bounds and radii and never
// at this colour.
std::shared_ptr<Brush> Red()
{
    return SolidColorBrush::Create(Color::FromArgb(255, 255, 0, 0));
}

// A child of 20 by 10 gives 34 by 26, and an available 100 by 100 leaves it 86 by 84. An available
// 10 by 10 is smaller than the insets, so the child's constraint stops at 0 and does not go
// negative, while the desired size still reports the full 34 by 26. Infinity less the insets stays
// infinite.
TEST(Border, DesiresItsInsetsAroundTheChild)
{
    struct Case {
        const char* name;
        Size available;
        bool withChild;
        Size expectedDesired;
        Size expectedChildConstraint;
    };
    // Thickness (1, 2, 3, 4) and padding 5: insets 14 across and 16 down.
    const Case cases[] = {
        { "no child", { 100, 100 }, false, { 14, 16 }, {} },
        { "no child, infinite", { kInfinity, kInfinity }, false, { 14, 16 }, {} },
        { "child", { 100, 100 }, true, { 34, 26 }, { 86, 84 } },
        { "insets larger than available", { 10, 10 }, true, { 34, 26 }, { 0, 0 } },
        { "infinite width", { kInfinity, 50 }, true, { 34, 26 }, { kInfinity, 34 } },
    };
    for (const Case& test : cases) {
        auto border = std::make_shared<Border>();
        border->SetBorderThickness(Thickness { 1, 2, 3, 4 });
        border->SetPadding(Thickness { 5 });
        auto child = MakeSized(20, 10);
        if (test.withChild)
            border->SetChild(child);
        border->Measure(test.available);
        EXPECT_EQ(border->GetDesiredSize(), test.expectedDesired) << test.name;
        // Without a child there is no constraint to compare, and the row's last field is just a
        // placeholder.
        if (test.withChild) {
            EXPECT_EQ(child->lastConstraint, test.expectedChildConstraint) << test.name;
        }
    }
}

// The slot starts at 1 + 5 = 6 and 2 + 5 = 7 and loses the insets of 14 and 16, so 60 by 40
// becomes 46 by 24. In the 10 by 10 case the size stops at 0 while the origin keeps its offset.
TEST(Border, ArrangesTheChildInsideThicknessAndPadding)
{
    auto border = std::make_shared<Border>();
    border->SetBorderThickness(Thickness { 1, 2, 3, 4 });
    border->SetPadding(Thickness { 5 });
    auto child = MakeSized(20, 10);
    border->SetChild(child);
    border->Measure(Size { 100, 100 });
    border->Arrange(Rect { 0, 0, 60, 40 });
    EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 6, 7, 46, 24 }));

    border->Arrange(Rect { 0, 0, 10, 10 });
    EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 6, 7, 0, 0 }));
}

// The child swaps itself out while the border is measuring it. The result is 2 + 2 = 4 per axis:
// neither the old child nor its 50 by 50 replacement may count in this pass.
TEST(Border, ChildReplacedDuringItsOwnMeasureLeavesOnlyTheInsets)
{
    auto border = std::make_shared<Border>();
    border->SetPadding(Thickness { 2 });
    // This local pointer keeps the control alive while its own measure callback removes it from
    // the border.
    auto replacer = std::make_shared<RemovingControl>();
    replacer->onMeasure = [&] { border->SetChild(MakeSized(50, 50)); };
    border->SetChild(replacer);
    border->Measure(Size { 100, 100 });
    EXPECT_EQ(border->GetDesiredSize(), (Size { 4, 4 }));
}

TEST(Border, CoercesNegativeAndNaNComponentsToZero)
{
    auto border = std::make_shared<Border>();
    border->SetBorderThickness(Thickness { -2, 1, NaN, 1 });
    EXPECT_EQ(border->GetBorderThickness(), (Thickness { 0, 1, 0, 1 }));
    border->SetPadding(Thickness { -0.0, NaN, 3, -1 });
    const Thickness padding = border->GetPadding();
    EXPECT_EQ(padding, (Thickness { 0, 0, 3, 0 }));
    // Needs signbit because -0.0 == 0.0 is true, so the comparison above cannot tell the two
    // apart.
    EXPECT_FALSE(std::signbit(padding.left)) << "-0 becomes +0";
    border->SetCornerRadius(CornerRadius { -1, NaN, 4, 2 });
    EXPECT_EQ(border->GetClipCornerRadius(), (CornerRadius { 0, 0, 4, 2 }));
}

// A side is multiplied by the scale, rounded to whole pixels and divided back. At 1.25, a side of
// 1 is 1.25 pixels, rounds to 1 and returns as 0.8; at 1.5 it rounds up to 2 pixels. At scale 1, a
// side of 0.5 rounds up to 1 and 0.4 drops to 0. For 1e300 at 1e10 the product overflows, so the
// stored side is kept.
TEST(Border, SnapsTheLayoutThicknessToDevicePixelsOnlyWithRoundingAndARoot)
{
    struct Case {
        double scale;
        double side;
        double expected;
    };
    const Case cases[] = {
        { 1.25, 1.0, 0.8 },
        { 1.5, 1.0, 2.0 / 1.5 },
        { 1.0, 0.5, 1.0 },
        { 1.0, 0.4, 0.0 },
        { 0.0, 0.4, 0.0 }, // a scale that is not above 0 counts as 1
        { 1.0, 1e308, 1e308 },
        { 1e10, 1e300, 1e300 }, // a scaled side that is not finite stays as stored
    };
    for (const Case& test : cases) {
        ScaledVisualRoot root(DpiScale { test.scale, test.scale });
        auto border = std::make_shared<Border>();
        border->SetBorderThickness(Thickness { test.side });
        // Read before attaching: with no root there is no scale to snap to, so the stored
        // thickness comes back unchanged.
        EXPECT_EQ(border->GetLayoutBorderThickness(), Thickness { test.side }) << "detached, scale " << test.scale;
        border->AttachToVisualRoot(&root);
        border->SetValue(Visual::IsLayoutRoundingEnabledProperty(), true);
        // Compared with a small tolerance, since dividing back by a scale such as 1.5 is not exact
        // in binary.
        EXPECT_DOUBLE_EQ(border->GetLayoutBorderThickness().left, test.expected) << "scale " << test.scale;
        border->SetValue(Visual::IsLayoutRoundingEnabledProperty(), false);
        EXPECT_EQ(border->GetLayoutBorderThickness(), Thickness { test.side }) << "rounding off";
        // The root is a local of this iteration and is attached by address, so the border is
        // detached before the root goes away.
        border->DetachFromVisualRoot(&root);
    }
}

TEST(Border, DrawsBackgroundThenRingThenChild)
{
    auto border = std::make_shared<Border>();
    border->SetBackground(Red());
    border->SetBorderBrush(Red());
    border->SetCornerRadius(CornerRadius { 8 });
    border->SetBorderThickness(Thickness { 2, 4, 2, 4 });
    border->SetChild(MakeSized(10, 10, "child"));
    border->Measure(Size { 100, 50 });
    border->Arrange(Rect { 0, 0, 100, 50 });

    RecordingDrawingContext context;
    border->Render(context);
    // The order of the names is the paint order, back to front. ASSERT stops the test on a
    // mismatch, which protects the indexing below.
    ASSERT_EQ(context.Names(), (std::vector<std::string> { "FillRoundedRectangle", "DrawRoundedBorder", "PushTransform", "Draw child", "PopTransform" }));
    EXPECT_EQ(context.operations[0].Bounds, (Rect { 0, 0, 100, 50 }));
    EXPECT_EQ(context.operations[0].Radii, CornerRadius { 8 });
    EXPECT_EQ(context.operations[1].Bounds, (Rect { 0, 0, 100, 50 }));
}

// The fill shrinks by the thickness on each side: 100 - 2 - 2 = 96 wide and 42 high, starting at
// (2, 4). Its radius falls from 8 to 4, which matches taking off the thicker sides of 4 and not
// the sides of 2.
TEST(Border, InsideBorderBackgroundStopsAtTheInnerEdgeWithReducedRadii)
{
    auto border = std::make_shared<Border>();
    border->SetBackground(Red());
    border->SetBorderBrush(Red());
    border->SetValue(Border::BackgroundSizingProperty(), BackgroundSizing::InsideBorder);
    border->SetCornerRadius(CornerRadius { 8 });
    border->SetBorderThickness(Thickness { 2, 4, 2, 4 });
    border->Measure(Size { 100, 50 });
    border->Arrange(Rect { 0, 0, 100, 50 });

    RecordingDrawingContext context;
    border->Render(context);
    ASSERT_EQ(context.Names(), (std::vector<std::string> { "FillRoundedRectangle", "DrawRoundedBorder" }));
    EXPECT_EQ(context.operations[0].Bounds, (Rect { 2, 4, 96, 42 }));
    EXPECT_EQ(context.operations[0].Radii, CornerRadius { 4 });
    EXPECT_EQ(context.operations[1].Radii, CornerRadius { 8 }) << "the ring keeps the stored radii";
}

TEST(Border, DrawsNoRingWhenEverySnappedSideIsZeroOrThereIsNoBrush)
{
    // Declared before the border so that it is destroyed after it; the border stays attached until
    // the end of the test.
    ScaledVisualRoot root;
    auto border = std::make_shared<Border>();
    border->AttachToVisualRoot(&root);
    border->SetValue(Visual::IsLayoutRoundingEnabledProperty(), true);
    border->SetBorderBrush(Red());
    border->SetBorderThickness(Thickness { 0.4 });
    border->Measure(Size { 10, 10 });
    border->Arrange(Rect { 0, 0, 10, 10 });
    RecordingDrawingContext snapped;
    border->Render(snapped);
    EXPECT_TRUE(snapped.Names().empty());

    // A side of 1 would give a visible ring, so from here the missing brush is the one reason for
    // drawing nothing.
    border->SetBorderThickness(Thickness { 1 });
    border->SetBorderBrush(Color::FromArgb(0, 255, 255, 255));
    EXPECT_EQ(border->GetBorderBrush(), nullptr) << "a transparent colour clears the brush";
    RecordingDrawingContext noBrush;
    border->Render(noBrush);
    EXPECT_TRUE(noBrush.Names().empty());
}

TEST(Border, ColourWritersMakeANewBrushEachTimeAndClearOnZeroAlpha)
{
    auto border = std::make_shared<Border>();
    const Color blue = Color::FromArgb(255, 0, 0, 255);
    border->SetBackground(blue);
    const std::shared_ptr<Brush> first = border->GetBackground();
    Color painted;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->TryGetSolidColor(painted));
    EXPECT_EQ(painted, blue);
    border->SetBackground(blue);
    // The first brush is still held, so its address cannot be reused and a different pointer
    // really means a new brush.
    EXPECT_NE(border->GetBackground(), first);
    // The other channels are not zero, which shows that alpha alone decides.
    border->SetBackground(Color::FromArgb(0, 9, 9, 9));
    EXPECT_EQ(border->GetBackground(), nullptr);
}

TEST(Border, ClipsEverythingItDrawsToTheRoundedOutline)
{
    auto border = std::make_shared<Border>();
    border->SetCornerRadius(CornerRadius { 10 });
    border->SetIsClipToBoundsEnabled(true);
    border->SetChild(MakeSized(10, 10, "child"));
    border->Measure(Size { 40, 40 });
    border->Arrange(Rect { 0, 0, 40, 40 });

    RecordingDrawingContext context;
    // Goes through RenderChild, unlike the tests above, which call Render on the border directly.
    Visual::RenderChild(*border, context);
    const auto names = context.Names();
    // Gives the index of the first operation with that name, or the size of the list when there is
    // none. The ASSERT on the clip rules out that second case before the index is used.
    const auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    const auto clip = position("PushClip");
    ASSERT_LT(clip, static_cast<std::ptrdiff_t>(names.size())) << ::testing::PrintToString(names);
    EXPECT_EQ(context.operations[clip].Radii, CornerRadius { 10 });
    EXPECT_LT(clip, position("Draw child"));
    EXPECT_LT(position("Draw child"), position("PopClip"));
}

} // namespace
} // namespace Tovalin::Testing
