/*
 * Checks combining, hit testing and transforming of geometries, mainly through the area and the
 * points that the results cover. Small shapes go through Combine or straight to an operation, then
 * FilledArea measures the outcome and Contains probes single points. FilledArea reads the points
 * as closed polygons, so curved shapes are combined first, which turns them into chords. Where a
 * refusal must leave the output alone, the id of the output is compared with the one it had before
 * the call.
 */
#include "tests/rendering/GeometryTestSupport.h"
#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace Tovalin {
namespace {

using Testing::Contains;
using Testing::FilledArea;
using Status = GeometryOperationStatus;


// A kind that the operations cannot convert: with otherwise valid arguments, they are expected to
// answer Unsupported for it.
class UnknownGeometry final : public Geometry {
public:
    Rect Bounds() const override { return {}; }
};

// Builds the result in a fresh geometry, so a caller may assign it back over one of the operands.
// A wrong status is recorded without ending the test, and whatever the output holds is still
// returned, so a failed area check after it may only be a consequence.
PathGeometry Combine(const Geometry& a, const Geometry& b, GeometryCombineMode mode)
{
    PathGeometry out;
    EXPECT_EQ(CombineGeometries(a, b, mode, out), Status::Success);
    return out;
}

TEST(GeometryOperations, ConversionRefusesOutOfRangeGeometries)
{
    struct Case {
        const char* name;
        Rect rect;
        Status status;
    };
    // The limit is the largest float, about 3.4e38, although the fields are doubles. The right
    // edge case has an x and a width that each fit, but their sum of 6e38 does not, so checking
    // the fields one by one would miss it. A zero size is valid input.
    const Case cases[] = {
        { "negative width", { 0, 0, -1, 5 }, Status::InvalidInput },
        { "x beyond float", { 1e39, 0, 1, 1 }, Status::InvalidInput },
        { "right edge beyond float", { 3e38, 0, 3e38, 1 }, Status::InvalidInput },
        { "NaN height", { 0, 0, 1, kNaN }, Status::InvalidInput },
        { "zero size", { 3, 3, 0, 0 }, Status::Success },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool inside = true;
        EXPECT_EQ(GeometryFillContains(RectangleGeometry(c.rect), { 0, 0 }, inside), c.status);
        EXPECT_EQ(GeometryFillContains(EllipseGeometry(c.rect), { 0, 0 }, inside), c.status);
    }

    // The view has no verbs and no points, which leaves the fill rule as the only thing to refuse.
    const PathView badRule(nullptr, 0, nullptr, 0, {}, static_cast<FillRule>(2));
    bool inside = false;
    EXPECT_EQ(GeometryFillContains(badRule, { 0, 0 }, inside), Status::InvalidInput);
    // 1e39 is finite as a double, so the view itself can be built; the refusal has to come from
    // the operation.
    const Point far[] = { { 0, 0 }, { 1e39, 0 } };
    EXPECT_EQ(GeometryFillContains(PathView(far, 2), { 0, 0 }, inside), Status::InvalidInput);
    // A view whose verbs want more points than it has is refused, not read past.
    const PathVerb verbs[] = { PathVerb::Move, PathVerb::Cubic };
    // Move takes one point and Cubic takes three, so the verbs need four points where two are
    // given.
    const Point points[] = { { 0, 0 }, { 1, 1 } };
    EXPECT_EQ(GeometryFillContains(PathView(verbs, 2, points, 2, {}, FillRule::NonZero), { 0, 0 }, inside),
        Status::InvalidInput);
    // The query point is checked as well as the shape, which is valid here.
    EXPECT_EQ(GeometryFillContains(RectangleGeometry({ 0, 0, 1, 1 }), { kNaN, 0 }, inside), Status::InvalidInput);
}

TEST(GeometryOperations, UnknownKindsAndBadModesAreRefusedWithoutOutput)
{
    const UnknownGeometry unknown;
    const RectangleGeometry square({ 0, 0, 10, 10 });
    PathGeometryBuilder builder;
    // Gives the output some content and an id of its own, so that a refused call which still
    // replaced it would show up in the final comparison.
    builder.MoveTo({ 1, 1 });
    PathGeometry out = builder.Build();
    const std::uint64_t id = out.Id();
    bool inside = false;
    // The unknown kind is tried on each side in turn, since a check of the first operand alone
    // would let the second through.
    EXPECT_EQ(CombineGeometries(unknown, square, GeometryCombineMode::Union, out), Status::Unsupported);
    EXPECT_EQ(CombineGeometries(square, unknown, GeometryCombineMode::Union, out), Status::Unsupported);
    EXPECT_EQ(GeometryFillContains(unknown, { 0, 0 }, inside), Status::Unsupported);
    EXPECT_EQ(TransformGeometry(unknown, out, Matrix::Identity()), Status::Unsupported);
    // The mode is checked before either geometry is looked at.
    EXPECT_EQ(CombineGeometries(unknown, unknown, static_cast<GeometryCombineMode>(4), out), Status::InvalidInput);
    EXPECT_EQ(out.Id(), id);
}

TEST(GeometryOperations, CombinesByArea)
{
    // The squares share the 5 by 5 area from (5, 5) to (10, 10), and the expected areas below
    // follow from that.
    const RectangleGeometry a({ 0, 0, 10, 10 });
    const RectangleGeometry b({ 5, 5, 10, 10 });
    struct Case {
        GeometryCombineMode mode;
        double area;
        Point inside;
        Point outside;
    };
    // Union is 100 + 100 - 25 = 175, Xor is 200 - 2 * 25 = 150 and Exclude is 100 - 25 = 75. The
    // outside point of the union, (12, 2), lies within the joint bounds but in neither square, so
    // a result that merely filled the bounds would fail.
    const Case cases[] = {
        { GeometryCombineMode::Union, 175, { 12, 12 }, { 12, 2 } },
        { GeometryCombineMode::Intersect, 25, { 7, 7 }, { 2, 2 } },
        { GeometryCombineMode::Xor, 150, { 2, 2 }, { 7, 7 } },
        { GeometryCombineMode::Exclude, 75, { 2, 8 }, { 7, 7 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const PathGeometry result = Combine(a, b, c.mode);
        EXPECT_NEAR(FilledArea(result), c.area, 1e-6);
        EXPECT_TRUE(Contains(result, c.inside));
        EXPECT_FALSE(Contains(result, c.outside));
        // A default geometry has id 0, so a successful combination must hand out a new one.
        EXPECT_NE(result.Id(), 0u);
    }
}

TEST(GeometryOperations, OutputMayBeAnInput)
{
    PathGeometryBuilder builder;
    builder.MoveTo({ 0, 0 });
    builder.LineTo({ 10, 0 });
    builder.LineTo({ 10, 10 });
    builder.LineTo({ 0, 10 });
    builder.Close();
    PathGeometry shape = builder.Build();
    // The same object is both first operand and output, so the operand has to be read completely
    // before the output is replaced. Removing the left half leaves 100 - 50 = 50, and (2, 5) lies
    // in the removed half.
    ASSERT_EQ(CombineGeometries(shape, RectangleGeometry({ 0, 0, 5, 10 }), GeometryCombineMode::Exclude, shape),
        Status::Success);
    EXPECT_NEAR(FilledArea(shape), 50, 1e-6);
    EXPECT_FALSE(Contains(shape, { 2, 5 }));
}

TEST(GeometryOperations, CutsIntoPiecesRepeatedlyAndKeepsHoles)
{
    PathGeometry bar;
    // Transforming by the identity turns the rectangle into a PathGeometry, the type that the
    // repeated cuts below assign back into.
    ASSERT_EQ(TransformGeometry(RectangleGeometry({ 0, 0, 30, 10 }), bar, Matrix::Identity()), Status::Success);
    // Cut through the middle: two pieces remain.
    bar = Combine(bar, RectangleGeometry({ 10, -5, 10, 20 }), GeometryCombineMode::Exclude);
    // The cutter runs from y -5 to 15, past both long edges, so the bar is severed and loses 10 *
    // 10 of its 300.
    EXPECT_NEAR(FilledArea(bar), 200, 1e-6);
    EXPECT_TRUE(Contains(bar, { 5, 5 }));
    EXPECT_TRUE(Contains(bar, { 25, 5 }));
    EXPECT_FALSE(Contains(bar, { 15, 5 }));
    // Cut each piece again, then cut where nothing is left.
    bar = Combine(bar, RectangleGeometry({ 4, -5, 2, 20 }), GeometryCombineMode::Exclude);
    bar = Combine(bar, RectangleGeometry({ 24, -5, 2, 20 }), GeometryCombineMode::Exclude);
    bar = Combine(bar, RectangleGeometry({ 12, -5, 6, 20 }), GeometryCombineMode::Exclude);
    // The cuts at 4 to 6 and at 24 to 26 take 20 each from the 200. The one at 12 to 18 falls into
    // the gap already open from 10 to 20 and takes nothing.
    EXPECT_NEAR(FilledArea(bar), 160, 1e-6);
    EXPECT_FALSE(Contains(bar, { 5, 5 }));
    EXPECT_TRUE(Contains(bar, { 3, 5 }));
    EXPECT_TRUE(Contains(bar, { 7, 5 }));

    // A hole: the inside is outside, and filling it back restores the whole.
    PathGeometry ring = Combine(RectangleGeometry({ 0, 0, 20, 20 }), RectangleGeometry({ 5, 5, 10, 10 }),
        GeometryCombineMode::Exclude);
    // 400 for the square less 100 for the hole.
    EXPECT_NEAR(FilledArea(ring), 300, 1e-6);
    EXPECT_FALSE(Contains(ring, { 10, 10 }));
    EXPECT_TRUE(Contains(ring, { 2, 10 }));
    // The patch spans 4 to 16 and overlaps the edge of the hole by one unit on each side, so it
    // merges with the ring and the area returns to the full 400.
    ring = Combine(ring, RectangleGeometry({ 4, 4, 12, 12 }), GeometryCombineMode::Union);
    EXPECT_NEAR(FilledArea(ring), 400, 1e-6);
    EXPECT_TRUE(Contains(ring, { 10, 10 }));
}

TEST(GeometryOperations, DegenerateInputsCombineToWhatIsLeft)
{
    const RectangleGeometry square({ 0, 0, 10, 10 });
    const Point lone[] = { { 3, 3 } };
    const PathGeometry empty;
    struct Case {
        const char* name;
        // Held by reference, so the geometries named in the table must be declared before it and
        // outlive the loop.
        const Geometry& other;
        GeometryCombineMode mode;
        double area;
    };
    const RectangleGeometry flat({ 2, 2, 0, 5 });
    const PathView dot(lone, 1);
    const PathView none(nullptr, 0);
    // None of these operands encloses any area: union, exclude and xor must leave the square at
    // 100, while intersect must leave nothing.
    const Case cases[] = {
        { "empty union", empty, GeometryCombineMode::Union, 100 },
        { "empty intersect", empty, GeometryCombineMode::Intersect, 0 },
        { "zero-width exclude", flat, GeometryCombineMode::Exclude, 100 },
        { "dot xor", dot, GeometryCombineMode::Xor, 100 },
        { "no points intersect", none, GeometryCombineMode::Intersect, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(FilledArea(Combine(square, c.other, c.mode)), c.area, 1e-6);
    }
    // Two empty operands are still a success, with an empty result.
    EXPECT_NEAR(FilledArea(Combine(empty, empty, GeometryCombineMode::Union)), 0, 1e-9);
}

// Figures far from the other operand are left out of the sweep; the result
// must not change, holes and fill rules included.
TEST(GeometryOperations, FiguresAwayFromTheOtherOperandKeepTheirPart)
{
    // Both paths describe a full square of 100 and a frame of 100 - 36 = 64. Here the inner figure
    // runs against the outer one, so the windings cancel in the hole; in the even-odd path both
    // run the same way and only the fill rule opens the hole.
    const PathGeometry nonZero = PathGeometry::ParseSvg("M0 0 H10 V10 H0 Z M100 0 H110 V10 H100 Z M102 2 V8 H108 V2 Z");
    const PathGeometry evenOdd
        = PathGeometry::ParseSvg("M0 0 H10 V10 H0 Z M100 0 H110 V10 H100 Z M102 2 H108 V8 H102 Z", std::nullopt, FillRule::EvenOdd);
    struct Case {
        const char* name;
        Rect clip;
        double intersected;
        double excluded;
    };
    // The first clip takes 25 from the plain square. The third is 2 wide and crosses the top and
    // bottom bands of the frame, each 2 high, which gives 2 * 2 * 2 = 8. The other two touch no
    // filled area, so the full 164 remains.
    const Case cases[] = {
        { "clip on the plain square", { 5, 5, 10, 10 }, 25, 75 + 64 },
        { "clip inside the hole", { 103, 3, 4, 4 }, 0, 100 + 64 },
        { "clip across the frame", { 104, -5, 2, 20 }, 2 * 2 * 2, 100 + 64 - 8 },
        { "clip far from both", { 200, 200, 5, 5 }, 0, 100 + 64 },
    };
    for (const PathGeometry* subject : { &nonZero, &evenOdd }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const RectangleGeometry clip(c.clip);
            EXPECT_NEAR(FilledArea(Combine(*subject, clip, GeometryCombineMode::Intersect)), c.intersected, 1e-6);
            const PathGeometry rest = Combine(*subject, clip, GeometryCombineMode::Exclude);
            EXPECT_NEAR(FilledArea(rest), c.excluded, 1e-6);
            // No clip fills the hole or reaches the left band of the frame, so these two answers
            // hold for every case.
            EXPECT_FALSE(Contains(rest, { 105, 5 }));
            EXPECT_TRUE(Contains(rest, { 101, 5 }));
        }
    }
}

TEST(GeometryOperations, CoordinatesBeyondIntegerClippingFailWithoutThrowing)
{
    // In single-precision range, so convertible, but too large to clip.
    PathGeometry out;
    EXPECT_EQ(CombineGeometries(RectangleGeometry({ 0, 0, 1e20, 10 }), RectangleGeometry({ 0, 0, 5, 5 }),
                  GeometryCombineMode::Union, out),
        Status::OperationFailed);
    EXPECT_EQ(out.Id(), 0u);
    bool inside = false;
    // Hit testing is not bound by the clipping limit: the centre of a far larger square is still
    // found inside.
    EXPECT_EQ(GeometryFillContains(RectangleGeometry({ 0, 0, 1e30, 1e30 }), { 5e29, 5e29 }, inside), Status::Success);
    EXPECT_TRUE(inside);
}

TEST(GeometryOperations, CurvesCombineCloseToTheirTrueArea)
{
    // A circle of radius 10. Its union with itself must give the disc once, as a polygon that
    // FilledArea can measure.
    const EllipseGeometry circle({ 0, 0, 20, 20 });
    const PathGeometry disc = Combine(circle, circle, GeometryCombineMode::Union);
    // Chords stay within 0.02 of the curve: a 63-long perimeter loses under 1.3.
    EXPECT_NEAR(FilledArea(disc), std::numbers::pi * 100, 1.3);
    const PathGeometry half = Combine(circle, RectangleGeometry({ 0, 0, 10, 20 }), GeometryCombineMode::Exclude);
    // The excluded rectangle covers the left half exactly, leaving 50 pi, about 157.
    EXPECT_NEAR(FilledArea(half), std::numbers::pi * 50, 1.0);
}

TEST(GeometryOperations, FillRuleDecidesOverlapContainment)
{
    for (FillRule rule : { FillRule::NonZero, FillRule::EvenOdd }) {
        PathGeometryBuilder builder;
        builder.fillRule = rule;
        // Both squares run in the same direction and overlap from 5 to 10, so (7, 7) has winding
        // 2: filled for NonZero, but not for EvenOdd.
        for (double offset : { 0.0, 5.0 }) {
            builder.MoveTo({ offset, offset });
            builder.LineTo({ offset + 10, offset });
            builder.LineTo({ offset + 10, offset + 10 });
            builder.LineTo({ offset, offset + 10 });
            builder.Close();
        }
        const PathGeometry twoSquares = builder.Build();
        EXPECT_EQ(Contains(twoSquares, { 7, 7 }), rule == FillRule::NonZero);
        EXPECT_TRUE(Contains(twoSquares, { 2, 2 }));
        EXPECT_FALSE(Contains(twoSquares, { 12, 2 }));
        // Combining honours the rule too.
        const PathGeometry merged = Combine(twoSquares, PathGeometry {}, GeometryCombineMode::Union);
        // The even-odd path loses the overlap from both squares: 200 - 2 * 25 = 150.
        EXPECT_NEAR(FilledArea(merged), rule == FillRule::NonZero ? 175 : 150, 1e-6);
    }
    EXPECT_TRUE(Contains(EllipseGeometry({ 0, 0, 10, 10 }), { 5, 9.9 }));
    // The point is inside the bounding square but about 6.4 from the centre of a circle with
    // radius 5.
    EXPECT_FALSE(Contains(EllipseGeometry({ 0, 0, 10, 10 }), { 0.5, 0.5 }));
}

TEST(GeometryOperations, TransformsAndRefusesBadMatrices)
{
    PathGeometry out;
    // Doubles x and then adds 100, so x from 0 to 10 becomes 100 to 120 while y stays. The point
    // (101, 1) maps back to (0.5, 1), which is in the bounds of the circle but outside its curve.
    ASSERT_EQ(TransformGeometry(EllipseGeometry({ 0, 0, 10, 10 }), out, Matrix { 2, 0, 0, 1, 100, 0 }), Status::Success);
    EXPECT_NEAR(out.Bounds().x, 100, 1e-9);
    EXPECT_NEAR(out.Bounds().width, 20, 1e-9);
    EXPECT_NEAR(out.Bounds().height, 10, 1e-9);
    EXPECT_TRUE(Contains(out, { 110, 5 }));
    EXPECT_FALSE(Contains(out, { 101, 1 }));

    // The quarter turn takes (x, y) to (-y, x), so the rectangle ends up at x from -2 to 0. A turn
    // the other way would swap the two answers below.
    ASSERT_EQ(TransformGeometry(RectangleGeometry({ 0, 0, 10, 2 }), out, Matrix::Rotation(std::numbers::pi / 2)),
        Status::Success);
    EXPECT_TRUE(Contains(out, { -1, 5 }));
    EXPECT_FALSE(Contains(out, { 1, 5 }));

    const Point lone[] = { { 1, 2 } };
    ASSERT_EQ(TransformGeometry(PathView(lone, 1), out, Matrix::Translation(1, 1)), Status::Success);
    // A view of one point becomes a figure of two verbs whose second point is the moved point
    // again, not a bare move.
    EXPECT_EQ(out.Verbs().size(), 2u);
    EXPECT_EQ(out.Points()[1], (Point { 2, 3 }));

    const std::uint64_t id = out.Id();
    // The last matrix has only entries that fit a float, but it takes x = 10 to 1e39, so the
    // transformed points have to be checked as well as the matrix.
    const Matrix refused[] = { { kNaN, 0, 0, 1, 0, 0 }, { 1, 0, 0, 1, 1e39, 0 }, { 1e38, 0, 0, 1, 0, 0 } };
    for (const Matrix& m : refused)
        EXPECT_EQ(TransformGeometry(RectangleGeometry({ 0, 0, 10, 10 }), out, m), Status::InvalidInput);
    EXPECT_EQ(out.Id(), id);
}

} // namespace
} // namespace Tovalin
