/*
 * Checks that a canvas places children by their attached offsets and takes nothing from them for
 * its own size. Children are measured without limits, and arranging then combines each desired
 * size with the offsets, so Measure has to run before Arrange. An unset offset is NaN, which
 * differs from an offset of 0. The last two tests cover changes after the first layout and during
 * a measure pass.
 */
#include "PanelTestSupport.h"

#include "tovalin/controls/Canvas.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tovalin::Testing {
namespace {

// Marks an offset that the row leaves out; the loop skips the setter for it, so the property keeps
// its default.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

// Layout hands ArrangeOverride a rectangle at the origin; a panel deriving
// from the canvas may pass its own offset rectangle.
class OffsetCanvas : public Canvas {
public:
    using Canvas::ArrangeOverride;
};

// Right and bottom are turned into a top-left position using the child's size. Right 10 in a width
// of 100 gives 100 - 10 - 30 = 60, and right 0 in a width of 20 gives -10, with no clamping. In
// the last row the rectangle's own origin is added: 40 + 5 = 45, and 30 + 50 - 2 - 20 = 58.
TEST(Canvas, PlacesEachChildByItsOffsetsAtItsDesiredSize)
{
    struct Case {
        const char* name;
        double left, top, right, bottom;
        Rect finalRect;
        Size child;
        Rect expected;
    };
    const Case cases[] = {
        { "no offsets: top-left corner", kUnset, kUnset, kUnset, kUnset, { 0, 0, 100, 50 }, { 30, 20 }, { 0, 0, 30, 20 } },
        { "left and top", 5, 7, kUnset, kUnset, { 0, 0, 100, 50 }, { 30, 20 }, { 5, 7, 30, 20 } },
        { "right measured from the right edge", kUnset, kUnset, 10, kUnset, { 0, 0, 100, 50 }, { 30, 20 }, { 60, 0, 30, 20 } },
        { "bottom measured from the bottom edge", kUnset, kUnset, kUnset, 0, { 0, 0, 100, 50 }, { 30, 20 }, { 0, 30, 30, 20 } },
        { "left wins over right", 5, kUnset, 10, kUnset, { 0, 0, 100, 50 }, { 30, 20 }, { 5, 0, 30, 20 } },
        { "top wins over bottom", kUnset, 4, kUnset, 10, { 0, 0, 100, 50 }, { 30, 20 }, { 0, 4, 30, 20 } },
        { "negative left sticks out", -12, kUnset, kUnset, kUnset, { 0, 0, 100, 50 }, { 30, 20 }, { -12, 0, 30, 20 } },
        { "wider than the canvas with right", kUnset, kUnset, 0, kUnset, { 0, 0, 20, 50 }, { 30, 20 }, { -10, 0, 30, 20 } },
        { "final offset added", 5, kUnset, kUnset, 2, { 40, 30, 100, 50 }, { 30, 20 }, { 45, 58, 30, 20 } },
    };
    for (const Case& test : cases) {
        auto canvas = std::make_shared<OffsetCanvas>();
        auto child = MakeSized(test.child.width, test.child.height);
        canvas->AddChild(child);
        if (!std::isnan(test.left))
            Canvas::SetLeft(*child, test.left);
        if (!std::isnan(test.top))
            Canvas::SetTop(*child, test.top);
        if (!std::isnan(test.right))
            Canvas::SetRight(*child, test.right);
        if (!std::isnan(test.bottom))
            Canvas::SetBottom(*child, test.bottom);
        canvas->Measure(Size { test.finalRect.width, test.finalRect.height });
        canvas->Arrange(Rect { 0, 0, test.finalRect.width, test.finalRect.height });
        // Called directly after the normal pass, because Arrange hands over a rectangle at the
        // origin. This second call overwrites the child's slot, and it relies on the desired size
        // from the Measure above.
        canvas->ArrangeOverride(test.finalRect);
        EXPECT_EQ(child->GetLastArrangeSlot(), test.expected) << test.name;
    }
}

TEST(Canvas, AsksForNoSpaceWhileChildrenMeasureUnlimited)
{
    const Size availables[] = { { 0, 0 }, { 100, 50 }, { kInfinity, kInfinity } };
    for (const Size& available : availables) {
        auto canvas = std::make_shared<Canvas>();
        const auto children = AddSizedChildren(*canvas, { { 300, 200 }, { 10, 10 } });
        canvas->Measure(available);
        EXPECT_EQ(canvas->GetDesiredSize(), (Size { 0, 0 })) << available.width;
        for (const auto& child : children) {
            // The constraint is infinite on both axes even when the canvas itself is given 0 by 0,
            // so each child reaches its full content size.
            EXPECT_EQ(child->lastConstraint, (Size { kInfinity, kInfinity }));
            EXPECT_EQ(child->GetDesiredSize(), child->contentSize);
        }
    }
}

TEST(Canvas, AnOffsetChangeRearrangesOnlyThroughTheChild)
{
    auto canvas = std::make_shared<Canvas>();
    auto child = MakeSized(30, 20);
    canvas->AddChild(child);
    Layout(*canvas, Size { 100, 50 }, Size { 100, 50 });
    ASSERT_TRUE(child->IsArrangeValid());

    // The offset is stored on the child, so the write has to mark the child for arranging without
    // marking its measure.
    Canvas::SetLeft(*child, 25);
    EXPECT_FALSE(child->IsArrangeValid());
    EXPECT_TRUE(child->IsMeasureValid()) << "offsets affect arrange, not measure";
    // The size is the same as in the first layout, so the move to x = 25 must come from the
    // invalidated child and not from a resize.
    canvas->Arrange(Rect { 0, 0, 100, 50 });
    EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 25, 0, 30, 20 }));

    // Reading gives NaN although layout placed the child at 0, so callers need isnan to tell unset
    // from 0.
    EXPECT_TRUE(std::isnan(Canvas::GetTop(*child))) << "unset offsets read as NaN";
    auto plain = MakeSized(1, 1);
    EXPECT_TRUE(std::isnan(Canvas::GetRight(*plain))) << "any visual carries the offsets";
}

// The canvas's child list shrinks while the canvas is walking it. The remover is added first, so
// its callback runs before the second child's turn.
TEST(Canvas, SkipsAChildRemovedWhileAnEarlierOneMeasures)
{
    auto canvas = std::make_shared<Canvas>();
    auto remover = std::make_shared<RemovingControl>();
    // Held by a local pointer, so it can still be inspected after the canvas lets go of it.
    auto removed = MakeSized(10, 10);
    canvas->AddChild(remover);
    canvas->AddChild(removed);
    remover->onMeasure = [&] { canvas->RemoveChild(*removed); };
    canvas->Measure(Size { 100, 100 });
    canvas->Arrange(Rect { 0, 0, 100, 100 });
    EXPECT_EQ(removed->measureOverrideCalls, 0);
    EXPECT_EQ(canvas->GetChildCount(), 1u);
}

} // namespace
} // namespace Tovalin::Testing
