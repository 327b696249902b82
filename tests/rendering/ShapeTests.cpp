/*
 * Checks the sizes that shapes ask for and the drawing operations they emit. The helpers take a
 * shape through measure, arrange and render in that order, and a recording context stores each
 * operation with its bounds, radii and transform, so that tests compare geometry and not pixels.
 * The table-driven tests cover the stretch modes, and the others deal with strokes, corner radii,
 * zero sizes and viewports.
 */
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace Tovalin {
namespace {

using Testing::RecordingDrawingContext;


std::shared_ptr<Brush> RedBrush()
{
    return SolidColorBrush::Create(Color::FromArgb(255, 255, 0, 0));
}

std::shared_ptr<Path> MakePath(const Rect& data, Stretch stretch)
{
    auto path = std::make_shared<Path>();
    path->SetData(std::make_shared<RectangleGeometry>(data));
    path->SetStretch(stretch);
    return path;
}

Size Measured(Shape& shape, Size available)
{
    shape.Measure(available);
    return shape.GetDesiredSize();
}

using Operations = std::vector<RecordingDrawingContext::Operation>;

// Rendering depends on the arranged size, so layout has to come first. The operations are returned
// by value because the context dies with this call.
Operations Rendered(Shape& shape, Size size)
{
    shape.Measure(size);
    shape.Arrange(Rect { 0, 0, size.width, size.height });
    RecordingDrawingContext context;
    shape.Render(context);
    return context.operations;
}

std::vector<std::string> NamesOf(const Operations& operations)
{
    std::vector<std::string> names;
    for (const auto& operation : operations)
        names.push_back(operation.Name);
    return names;
}

TEST(Shape, MeasuresByStretch)
{
    struct Case {
        const char* name;
        Stretch stretch;
        Size available;
        Size desired;
    };
    // Natural size is 10 by 20. Bounded to 100 by 100 the factors are 10 and 5: Uniform takes the
    // smaller and gives 50 by 100. With an unbounded height the factors are 10 and 1, so
    // UniformToFill takes 10 and gives 100 by 200. Fill treats each axis alone and keeps the
    // natural length where there is no bound.
    const Case cases[] = {
        { "fill, unbounded", Stretch::Fill, { kInfinity, kInfinity }, { 10, 20 } },
        { "fill, bounded width", Stretch::Fill, { 100, kInfinity }, { 100, 20 } },
        { "none", Stretch::None, { 100, 100 }, { 10, 20 } },
        // The unbounded axis contributes the factor 1, which is the smaller.
        { "uniform", Stretch::Uniform, { 100, kInfinity }, { 10, 20 } },
        { "uniform to fill", Stretch::UniformToFill, { 100, kInfinity }, { 100, 200 } },
        { "uniform, bounded", Stretch::Uniform, { 100, 100 }, { 50, 100 } },
        { "uniform, unbounded", Stretch::Uniform, { kInfinity, kInfinity }, { 10, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = MakePath({ 0, 0, 10, 20 }, c.stretch);
        EXPECT_EQ(Measured(*path, c.available), c.desired);
    }

    // A shape without natural size takes what a uniform stretch offers.
    auto empty = std::make_shared<Path>();
    empty->SetStretch(Stretch::Uniform);
    // The unbounded axis gives 0, since a desired size must not be infinite.
    EXPECT_EQ(Measured(*empty, { 30, kInfinity }), (Size { 30, 0 }));
}

TEST(Shape, PathAddsTheStrokeOnlyWhenItHasOne)
{
    auto path = MakePath({ 0, 0, 10, 20 }, Stretch::None);
    path->SetStrokeThickness(50);
    // Without a stroke brush the thickness of 50 adds nothing.
    EXPECT_EQ(Measured(*path, { 100, 100 }), (Size { 10, 20 }));
    path->SetValue(Shape::StrokeProperty(), RedBrush());
    path->SetStrokeThickness(3);
    // Half the thickness lies on each side, 1.5 + 10 + 1.5 = 13 across and 23 down.
    EXPECT_EQ(Measured(*path, { 100, 100 }), (Size { 13, 23 }));
}

TEST(Shape, RefusesNegativeAndNaNThicknessAndRadii)
{
    auto rectangle = std::make_shared<Rectangle>();
    EXPECT_ANY_THROW(rectangle->SetStrokeThickness(-1));
    EXPECT_ANY_THROW(rectangle->SetStrokeThickness(std::numeric_limits<double>::quiet_NaN()));
    // Both refused values left the default in place.
    EXPECT_EQ(rectangle->GetStrokeThickness(), 1.0);
    // The radii are checked by the property itself, so the generic SetValue refuses bad values as
    // well.
    EXPECT_ANY_THROW(rectangle->SetValue(Rectangle::RadiusXProperty(), -1.0));
    EXPECT_ANY_THROW(rectangle->SetValue(Rectangle::RadiusYProperty(), std::numeric_limits<double>::quiet_NaN()));
    rectangle->SetValue(Rectangle::RadiusYProperty(), 2.0);
    EXPECT_EQ(rectangle->GetValue<double>(Rectangle::RadiusYProperty()), 2.0);
}

TEST(Shape, ZeroSizeDrawsNothing)
{
    auto ellipse = std::make_shared<Ellipse>();
    ellipse->SetFill(RedBrush());
    ellipse->SetStretch(Stretch::None);
    // One side of zero length is enough to suppress the fill, whichever side it is.
    EXPECT_TRUE(Rendered(*ellipse, { 0, 10 }).empty());
    EXPECT_TRUE(Rendered(*ellipse, { 10, 0 }).empty());
}

TEST(Shape, EllipseInsetsItsFigureByHalfTheStroke)
{
    auto ellipse = std::make_shared<Ellipse>();
    ellipse->SetFill(RedBrush());
    ellipse->SetValue(Shape::StrokeProperty(), RedBrush());
    ellipse->SetStrokeThickness(2);
    Operations drawn = Rendered(*ellipse, { 20, 10 });
    ASSERT_EQ(NamesOf(drawn), (std::vector<std::string> { "FillEllipse", "StrokeEllipse" }));
    // Half of the thickness 2 is taken off at each edge: the origin moves to 1, 1 and the size
    // shrinks to 20 - 2 by 10 - 2. Fill and outline share this figure.
    EXPECT_EQ(drawn[0].Bounds, (Rect { 1, 1, 18, 8 }));
    EXPECT_EQ(drawn[1].Bounds, (Rect { 1, 1, 18, 8 }));

    // A zero thickness draws no outline and needs no inset.
    ellipse->SetStrokeThickness(0);
    drawn = Rendered(*ellipse, { 20, 10 });
    ASSERT_EQ(NamesOf(drawn), (std::vector<std::string> { "FillEllipse" }));
    EXPECT_EQ(drawn[0].Bounds, (Rect { 0, 0, 20, 10 }));
}

TEST(Shape, RectangleUsesRadiusXOnEveryCornerAndDrawsItsBandInside)
{
    auto rectangle = std::make_shared<Rectangle>();
    rectangle->SetFill(RedBrush());
    rectangle->SetValue(Shape::StrokeProperty(), RedBrush());
    rectangle->SetStrokeThickness(2);
    rectangle->SetValue(Rectangle::RadiusXProperty(), 4.0);
    // A RadiusY of 0 does not square the corners; the expected radius of 4 comes from RadiusX
    // alone.
    rectangle->SetValue(Rectangle::RadiusYProperty(), 0.0);
    const Operations drawn = Rendered(*rectangle, { 30, 20 });
    ASSERT_EQ(NamesOf(drawn), (std::vector<std::string> { "FillRoundedRectangle", "DrawRoundedBorder" }));
    for (const auto& operation : drawn) {
        // Unlike the ellipse, both operations receive the full bounds without an inset.
        EXPECT_EQ(operation.Bounds, (Rect { 0, 0, 30, 20 }));
        EXPECT_EQ(operation.Radii, CornerRadius(4.0));
    }
}

TEST(Shape, PathScalesLayoutBoundsIntoTheFigure)
{
    struct Case {
        const char* name;
        Stretch stretch;
        Rect data;
        Size arranged;
        Matrix transform;
        bool clipped;
    };
    // The last two matrix values are the offset that centres the scaled data. Uniform picks min(4,
    // 2) = 2, so the width becomes 20 and the offset (40 - 20) / 2 = 10. UniformToFill picks 4,
    // the height becomes 80 and the offset (40 - 80) / 2 = -20, which overflows and needs a clip.
    // In the smaller case the centring offset 5 cancels the data's own origin of 5.
    const Case cases[] = {
        { "none, larger than shape: centred and clipped", Stretch::None, { 0, 0, 40, 40 }, { 20, 20 },
            { 1, 0, 0, 1, -10, -10 }, true },
        { "none, smaller: centred", Stretch::None, { 5, 5, 10, 10 }, { 20, 20 }, { 1, 0, 0, 1, 0, 0 }, false },
        { "fill", Stretch::Fill, { 0, 0, 10, 20 }, { 40, 40 }, { 4, 0, 0, 2, 0, 0 }, false },
        { "uniform", Stretch::Uniform, { 0, 0, 10, 20 }, { 40, 40 }, { 2, 0, 0, 2, 10, 0 }, false },
        { "uniform to fill", Stretch::UniformToFill, { 0, 0, 10, 20 }, { 40, 40 }, { 4, 0, 0, 4, 0, -20 }, true },
        { "flat data takes the other axis", Stretch::Uniform, { 0, 0, 0, 10 }, { 40, 40 }, { 4, 0, 0, 4, 20, 0 },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = MakePath(c.data, c.stretch);
        path->SetFill(RedBrush());
        path->Measure(c.arranged);
        path->Arrange(Rect { 0, 0, c.arranged.width, c.arranged.height });
        RecordingDrawingContext context;
        path->Render(context);
        const std::vector<std::string> expected = c.clipped
            ? std::vector<std::string> { "PushClip", "FillGeometry", "PopClip" }
            : std::vector<std::string> { "FillGeometry" };
        ASSERT_EQ(context.Names(), expected);
        // When clipped, the fill sits between PushClip and PopClip, at index 1.
        const auto& fill = context.operations[c.clipped ? 1 : 0];
        EXPECT_EQ(fill.Transform, c.transform);
        if (c.clipped) {
            // The clip is the arranged slot, not the bounds of the data.
            EXPECT_EQ(context.operations[0].Bounds, (Rect { 0, 0, c.arranged.width, c.arranged.height }));
        }
    }
}

TEST(Shape, PathWithViewportStretchesTheWholeBox)
{
    auto path = std::make_shared<Path>();
    path->SetData(std::make_shared<PathGeometry>(
        PathGeometry::ParseSvg("M 4.25 6.25 L 8 10 L 11.75 6.25", Rect { 0, 0, 16, 16 })));
    path->SetValue(Shape::StrokeProperty(), RedBrush());
    path->SetStrokeThickness(0);
    path->SetStretch(Stretch::Uniform);
    // The factor 2 comes from the 16 by 16 viewport. Measured by the figure's own bounds of 7.5 by
    // 3.75, the result would be 32 by 16.
    EXPECT_EQ(Measured(*path, { 32, 32 }), (Size { 32, 32 }));
    path->SetStrokeThickness(2);
    path->Arrange(Rect { 0, 0, 34, 34 });
    RecordingDrawingContext context;
    path->Render(context);
    ASSERT_EQ(context.Names(), (std::vector<std::string> { "StrokeGeometry" }));
    // The stroke takes 2 of the 34 units, which leaves 32 / 16 = 2 as the scale, and half the
    // stroke, 1, as the offset.
    EXPECT_EQ(context.operations[0].Transform, (Matrix { 2, 0, 0, 2, 1, 1 }));

    path->SetData(nullptr);
    context.operations.clear();
    // No layout runs after the data is removed, so Render itself has to cope with missing data.
    path->Render(context);
    EXPECT_TRUE(context.operations.empty());
}

} // namespace
} // namespace Tovalin
