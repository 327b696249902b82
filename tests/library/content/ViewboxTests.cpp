/*
 * Checks how Viewbox scales and centres a child, from the size it asks for to the transform it
 * places the child under. One table drives Measure and Arrange on a real viewbox and reads the
 * child's slot and placement matrix; another calls the static ComputeLayout directly for unbounded
 * and empty sizes. The last test follows one viewbox through measuring without a child, with a
 * child, and after property changes.
 */
#include "tests/controls/PanelTestSupport.h"
#include "tovalin/library/content/Viewbox.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace Tovalin::Testing {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The final size is used both as the measure constraint and as the arranged size. The scales and
// offsets are the expected placement.
struct ArrangeCase {
    const char* name;
    Stretch stretch;
    StretchDirection direction;
    Size final;
    double scaleX;
    double scaleY;
    double offsetX;
    double offsetY;
};

// The child always keeps its natural 50 x 50 slot; the placement carries the
// scale and the centring, relative to the viewbox wherever that is placed.
TEST(Viewbox, ArrangePlacesTheChildAtItsNaturalSizeUnderAScaleAndCentringTransform)
{
    // For uniform, 200/50 = 4 and 100/50 = 2, so the smaller factor 2 gives a 100 x 100 child and
    // an x offset of (200 - 100)/2 = 50. Uniform to fill takes 4 instead, giving 200 x 200 and a y
    // offset of (100 - 200)/2 = -50. A direction limits each factor: up only with fill in 100 x 25
    // turns 2 and 0.5 into 2 and 1, so y overflows by 25 and starts at -12.5.
    const ArrangeCase cases[] = {
        { "uniform", Stretch::Uniform, StretchDirection::Both, { 200, 100 }, 2, 2, 50, 0 },
        { "fill", Stretch::Fill, StretchDirection::Both, { 200, 100 }, 4, 2, 0, 0 },
        { "uniform to fill overflows", Stretch::UniformToFill, StretchDirection::Both, { 200, 100 }, 4, 4, 0, -50 },
        { "none centres", Stretch::None, StretchDirection::Both, { 200, 100 }, 1, 1, 75, 25 },
        { "down only does not enlarge", Stretch::Uniform, StretchDirection::DownOnly, { 200, 200 }, 1, 1, 75, 75 },
        { "down only shrinks", Stretch::Uniform, StretchDirection::DownOnly, { 25, 40 }, 0.5, 0.5, 0, 7.5 },
        { "up only does not shrink", Stretch::Uniform, StretchDirection::UpOnly, { 20, 20 }, 1, 1, -15, -15 },
        { "up only enlarges", Stretch::Fill, StretchDirection::UpOnly, { 100, 25 }, 2, 1, 0, -12.5 },
        { "fill down only per axis", Stretch::Fill, StretchDirection::DownOnly, { 100, 25 }, 1, 0.5, 25, 0 },
        { "unknown stretch acts as fill", static_cast<Stretch>(7), StretchDirection::Both, { 100, 25 }, 2, 0.5, 0, 0 },
        { "unknown direction acts as both", Stretch::Uniform, static_cast<StretchDirection>(9), { 25, 25 }, 0.5, 0.5, 0, 0 },
    };
    for (const ArrangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Viewbox viewbox;
        auto child = MakeSized(50, 50);
        viewbox.SetChild(child);
        viewbox.SetStretch(c.stretch);
        viewbox.SetValue(Viewbox::StretchDirectionProperty(), c.direction);
        viewbox.Measure(c.final);
        // The origin isn't zero, so a placement that wrongly included the viewbox's own position
        // would be off by 10 and 20.
        viewbox.Arrange(Rect { 10, 20, c.final.width, c.final.height });

        EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 0, 0, 50, 50 }));
        EXPECT_EQ(child->lastArrangeRect, (Rect { 0, 0, 50, 50 })) << "the child's own layout never sees the scale";
        const Matrix placement = child->GetLayoutPlacement();
        EXPECT_DOUBLE_EQ(placement.m11, c.scaleX);
        EXPECT_DOUBLE_EQ(placement.m22, c.scaleY);
        // The transform only scales and moves, so the terms for rotation and skew must be exactly
        // zero.
        EXPECT_EQ(placement.m12, 0.0);
        EXPECT_EQ(placement.m21, 0.0);
        EXPECT_DOUBLE_EQ(placement.offsetX, c.offsetX);
        EXPECT_DOUBLE_EQ(placement.offsetY, c.offsetY);
    }
}

// One scale field serves both axes, because the two factors are equal in each of these cases.
struct LayoutCase {
    const char* name;
    Stretch stretch;
    StretchDirection direction;
    Size space;
    Size child;
    Size scaled;
    double scale;
    double offsetX;
    double offsetY;
};

// An unbounded or NaN dimension scales by 1 before the stretch applies, and
// is not centred in; a child without area is left at scale 1 and no offset.
TEST(Viewbox, LayoutTreatsUnboundedSpaceAsScaleOneAndDegenerateChildrenAsUnscaled)
{
    // In the first case the width gives 100/50 = 2 and the unbounded height counts as 1. Uniform
    // takes the smaller, 1, which leaves (100 - 50)/2 = 25 to centre in x and no offset in y.
    // Uniform to fill takes 2, so the 100 x 50 result fills the width. With a NaN width the
    // factors are 1 and 100/25 = 4, so the scale is 1 and the y offset (100 - 25)/2 = 37.5.
    const LayoutCase cases[] = {
        { "unbounded height keeps uniform at 1", Stretch::Uniform, StretchDirection::Both, { 100, Infinity }, { 50, 25 },
            { 50, 25 }, 1, 25, 0 },
        { "unbounded height fills up by the bounded axis", Stretch::UniformToFill, StretchDirection::Both,
            { 100, Infinity }, { 50, 25 }, { 100, 50 }, 2, 0, 0 },
        { "NaN width counts as unbounded", Stretch::Uniform, StretchDirection::Both, { NaN, 100 }, { 50, 25 },
            { 50, 25 }, 1, 0, 37.5 },
        { "both unbounded", Stretch::Fill, StretchDirection::Both, { Infinity, Infinity }, { 30, 40 }, { 30, 40 }, 1, 0, 0 },
        { "zero width child", Stretch::Uniform, StretchDirection::Both, { 100, 100 }, { 0, 40 }, { 0, 0 }, 1, 0, 0 },
        { "zero height child", Stretch::Fill, StretchDirection::Both, { 100, 100 }, { 40, 0 }, { 0, 0 }, 1, 0, 0 },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Viewbox::Layout layout = Viewbox::ComputeLayout(c.space, c.child, c.stretch, c.direction);
        EXPECT_EQ(layout.childSize, c.child);
        // For a child without area this is zero in both dimensions, even though one side of the
        // child is 40, while childSize still reports the child unchanged.
        EXPECT_EQ(layout.scaledSize, c.scaled);
        EXPECT_DOUBLE_EQ(layout.scaleX, c.scale);
        EXPECT_DOUBLE_EQ(layout.scaleY, c.scale);
        EXPECT_DOUBLE_EQ(layout.offsetX, c.offsetX);
        EXPECT_DOUBLE_EQ(layout.offsetY, c.offsetY);
    }
}

TEST(Viewbox, MeasureAsksTheChildForItsNaturalSizeAndReportsTheScaledSize)
{
    Viewbox viewbox;
    EXPECT_EQ(viewbox.GetValue<Stretch>(Viewbox::StretchProperty()), Stretch::Uniform);
    EXPECT_EQ(viewbox.GetValue<StretchDirection>(Viewbox::StretchDirectionProperty()), StretchDirection::Both);
    EXPECT_TRUE(viewbox.GetIsClipToBoundsEnabled()) << "an overflowing child is clipped";

    // Without a child, measuring and arranging must still work, and no space is asked for.
    viewbox.Measure(Size { 80, 80 });
    EXPECT_EQ(viewbox.GetDesiredSize(), (Size {})) << "no child";
    viewbox.Arrange(Rect { 0, 0, 80, 80 });

    auto child = MakeSized(40, 20);
    viewbox.SetChild(child);
    viewbox.Measure(Size { 80, 80 });
    // The child is offered unlimited space although the viewbox got 80 x 80, since the scale is
    // worked out from the child's natural size.
    EXPECT_EQ(child->lastConstraint, (Size { Infinity, Infinity }));
    // The factors are 80/40 = 2 and 80/20 = 4. The default uniform stretch takes 2, so 40 x 20
    // becomes 80 x 40.
    EXPECT_EQ(viewbox.GetDesiredSize(), (Size { 80, 40 }));

    // With both dimensions unbounded the factors are 1 and 1, so the stretch makes no difference.
    for (const Stretch stretch : { Stretch::None, Stretch::Fill, Stretch::Uniform, Stretch::UniformToFill }) {
        viewbox.SetStretch(stretch);
        viewbox.Measure(Size { Infinity, Infinity });
        EXPECT_EQ(viewbox.GetDesiredSize(), (Size { 40, 20 })) << static_cast<int>(stretch);
    }

    // Both properties affect measure: a change is seen by the next layout pass.
    viewbox.SetStretch(Stretch::Fill);
    // A full layout pass comes first, so that the invalid measure seen below can only come from
    // the direction change.
    viewbox.Measure(Size { 80, 80 });
    viewbox.Arrange(Rect { 0, 0, 80, 80 });
    viewbox.SetValue(Viewbox::StretchDirectionProperty(), StretchDirection::DownOnly);
    EXPECT_FALSE(viewbox.IsMeasureValid());
    viewbox.Measure(Size { 80, 80 });
    // Fill alone would scale by 2 and 4. Down only caps both at 1, which brings back the natural
    // size.
    EXPECT_EQ(viewbox.GetDesiredSize(), (Size { 40, 20 }));
}

} // namespace
} // namespace Tovalin::Testing
