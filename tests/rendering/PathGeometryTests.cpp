/*
 * Checks how paths are built, bounded, moved and refused. The builder tests append verbs and read
 * them back through View, Bounds and CurrentPoint, while the later ones follow a built geometry
 * through its moves and a view over plain points. Refused calls are checked for the exact message
 * and for leaving the builder's arrays at their former size. The helpers record failures without
 * stopping a test.
 */
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {


void ExpectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// Only the named exception type, or one derived from it, is caught; another type leaves the helper
// and fails the test as an uncaught exception.
template <typename Exception>
void ExpectThrowsMessage(const std::function<void()>& action, const std::string& message)
{
    try {
        action();
        // Reached only when the action returned without throwing.
        ADD_FAILURE() << "expected: " << message;
    } catch (const Exception& error) {
        // The message is a std::string, so this compares the text and not two pointers.
        EXPECT_EQ(error.what(), message);
    }
}

// Copies the verbs into a vector, which can be compared with an expected list in one step.
std::vector<PathVerb> VerbsOf(const PathView& view)
{
    return { view.Verbs().begin(), view.Verbs().end() };
}

TEST(PathGeometryBuilder, LineToOnFreshBuilderStartsAFigure)
{
    PathGeometryBuilder builder;
    // The line has no start point to run from, so it is stored as a move to its own end and the
    // bounds have no extent.
    builder.LineTo({ 2, 3 });
    EXPECT_EQ(VerbsOf(builder.View()), std::vector<PathVerb> { PathVerb::Move });
    ExpectRectNear(builder.Bounds(), { 2, 3, 0, 0 });
}

TEST(PathGeometryBuilder, CloseReturnsToFigureStartAndIsIgnoredBeforeStart)
{
    PathGeometryBuilder builder;
    builder.Close();
    EXPECT_TRUE(builder.View().Verbs().empty());
    builder.MoveTo({ 1, 1 });
    builder.LineTo({ 5, 1 });
    builder.Close();
    // Closing also moves the current point, so that whatever is appended next begins at the
    // figure's start and not at (5, 1).
    EXPECT_EQ(builder.CurrentPoint(), (Point { 1, 1 }));
    EXPECT_EQ(VerbsOf(builder.View()), (std::vector<PathVerb> { PathVerb::Move, PathVerb::Line, PathVerb::Close }));
}

TEST(PathGeometryBuilder, CurveBoundsAreTightNotControlPoints)
{
    struct Case {
        const char* name;
        std::function<void(PathGeometryBuilder&)> draw;
        Rect bounds;
    };
    // The quad peaks halfway at 0.5 * 10 = 5 and the cubic at 0.75 * 10 = 7.5, both below their
    // control points at 10. The weight sqrt(0.5) is the cosine of 45 degrees, half the turn, which
    // makes the conic an exact quarter circle.
    const Case cases[] = {
        { "quad", [](PathGeometryBuilder& b) { b.QuadTo({ 5, 10 }, { 10, 0 }); }, { 0, 0, 10, 5 } },
        { "cubic", [](PathGeometryBuilder& b) { b.CubicTo({ 0, 10 }, { 10, 10 }, { 10, 0 }); }, { 0, 0, 10, 7.5 } },
        // A quarter circle of radius 10 about the origin.
        { "conic", [](PathGeometryBuilder& b) { b.ConicTo({ 0, 10 }, { -10, 10 }, std::sqrt(0.5)); },
            { -10, 0, 10, 10 } },
        // Weight 1 is a quad; a heavier conic bulges further towards its control.
        { "heavy conic", [](PathGeometryBuilder& b) { b.ConicTo({ 5, 10 }, { 10, 0 }, 1.0); }, { 0, 0, 10, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathGeometryBuilder builder;
        builder.MoveTo({ 0, 0 });
        c.draw(builder);
        ExpectRectNear(builder.Bounds(), c.bounds);
    }
}

TEST(PathGeometryBuilder, RefusesBadInputWithoutAppending)
{
    struct Case {
        const char* name;
        bool started;
        std::function<void(PathGeometryBuilder&)> action;
        // Chooses the expected type: std::logic_error for a call made before MoveTo,
        // std::invalid_argument for bad values. The second derives from the first, so in the logic
        // cases it is the message that tells them apart.
        bool logic;
        std::string message;
    };
    // The cubic case has only its last point wrong, so all points must be checked before any is
    // stored. The unstarted conic also has a bad weight, which fixes the order of the checks. The
    // last arc has finite arguments, but its chord divided by its radius is around 1e600, beyond
    // the range of a double.
    const Case cases[] = {
        { "NaN move", false, [](PathGeometryBuilder& b) { b.MoveTo({ kNaN, 0 }); }, false, "Path coordinates must be finite." },
        { "infinite line", true, [](PathGeometryBuilder& b) { b.LineTo({ 0, kInfinity }); }, false, "Path coordinates must be finite." },
        { "cubic end", true, [](PathGeometryBuilder& b) { b.CubicTo({ 1, 1 }, { 2, 2 }, { kNaN, 3 }); }, false,
            "Path coordinates must be finite." },
        { "quad unstarted", false, [](PathGeometryBuilder& b) { b.QuadTo({ 1, 1 }, { 2, 2 }); }, true,
            "MoveTo must precede a curve." },
        { "cubic unstarted", false, [](PathGeometryBuilder& b) { b.CubicTo({ 1, 1 }, { 2, 2 }, { 3, 3 }); }, true,
            "MoveTo must precede a curve." },
        { "conic unstarted beats weight", false, [](PathGeometryBuilder& b) { b.ConicTo({ 1, 1 }, { 2, 2 }, -1); }, true,
            "MoveTo must precede a curve." },
        { "conic weight 0", true, [](PathGeometryBuilder& b) { b.ConicTo({ 1, 1 }, { 2, 2 }, 0); }, false,
            "Conic weight must be finite and positive." },
        { "conic weight negative", true, [](PathGeometryBuilder& b) { b.ConicTo({ 1, 1 }, { 2, 2 }, -0.5); }, false,
            "Conic weight must be finite and positive." },
        { "conic weight infinite", true, [](PathGeometryBuilder& b) { b.ConicTo({ 1, 1 }, { 2, 2 }, kInfinity); }, false,
            "Conic weight must be finite and positive." },
        { "conic weight NaN", true, [](PathGeometryBuilder& b) { b.ConicTo({ 1, 1 }, { 2, 2 }, kNaN); }, false,
            "Conic weight must be finite and positive." },
        { "arc unstarted", false, [](PathGeometryBuilder& b) { b.ArcTo({ 5, 5 }, 0, false, true, { 10, 0 }); }, true,
            "MoveTo must precede an arc." },
        { "arc radius", true, [](PathGeometryBuilder& b) { b.ArcTo({ kInfinity, 5 }, 0, false, true, { 10, 0 }); }, false,
            "Path coordinates must be finite." },
        { "arc rotation", true, [](PathGeometryBuilder& b) { b.ArcTo({ 5, 5 }, kNaN, false, true, { 10, 0 }); }, false,
            "Path coordinates must be finite." },
        { "arc beyond range", true, [](PathGeometryBuilder& b) { b.ArcTo({ 1e-300, 1e-300 }, 0, false, true, { 1e300, 1e300 }); },
            false, "SVG arc exceeds the numerical range." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathGeometryBuilder builder;
        if (c.started)
            builder.MoveTo({ 0, 0 });
        // Counted after the optional MoveTo, so any difference later comes from the refused call.
        const std::size_t verbs = builder.View().Verbs().size();
        const std::size_t points = builder.View().Points().size();
        if (c.logic)
            ExpectThrowsMessage<std::logic_error>([&] { c.action(builder); }, c.message);
        else
            ExpectThrowsMessage<std::invalid_argument>([&] { c.action(builder); }, c.message);
        EXPECT_EQ(builder.View().Verbs().size(), verbs);
        EXPECT_EQ(builder.View().Points().size(), points);
    }
}

TEST(PathGeometryBuilder, ArcDegenerateCasesAndQuarterSegments)
{
    PathGeometryBuilder builder;
    builder.MoveTo({ 0, 0 });
    // A radius of zero turns the arc into a straight line.
    builder.ArcTo({ 0, 5 }, 0, false, true, { 10, 0 });
    EXPECT_EQ(builder.View().Verbs().back(), PathVerb::Line);
    // The arc ends where the path already stands, so nothing is added and the count stays at the
    // move and the line.
    builder.ArcTo({ 5, 5 }, 0, false, true, { 10, 0 });
    EXPECT_EQ(builder.View().Verbs().size(), 2u);

    builder.Clear();
    builder.MoveTo({ 0, 0 });
    // The chord equals the diameter, so this is a half turn made of two quarter conics.
    builder.ArcTo({ 5, 5 }, 0, false, true, { 10, 0 });
    const PathView view = builder.View();
    ASSERT_EQ(VerbsOf(view), (std::vector<PathVerb> { PathVerb::Move, PathVerb::Conic, PathVerb::Conic }));
    // A conic stores three points: control, end, and one whose x holds the weight. After the move
    // at index 0 the weights are therefore at 3 and 6, and the last end point is at 5.
    EXPECT_NEAR(view.Points()[3].x, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(view.Points()[6].x, std::sqrt(0.5), 1e-9);
    // Compared exactly: the end must be the point that was asked for, not one computed from the
    // angle.
    EXPECT_EQ(view.Points()[5], (Point { 10, 0 }));
    // A positive sweep runs clockwise on screen: over the top of the chord.
    ExpectRectNear(view.Bounds(), { 0, -5, 10, 5 }, 1e-9);
}

TEST(PathGeometryBuilder, ArcTooSmallForChordIsScaledThroughBothEnds)
{
    PathGeometryBuilder builder;
    builder.MoveTo({ 0, 0 });
    // Radius 1 cannot span a chord of 10, so the radii grow until the chord is a diameter.
    builder.ArcTo({ 1, 1 }, 0, false, false, { 10, 0 });
    // Scaled to radius 5: a half circle below the chord.
    ExpectRectNear(builder.Bounds(), { 0, 0, 10, 5 }, 1e-9);
    EXPECT_EQ(builder.CurrentPoint(), (Point { 10, 0 }));
}

TEST(PathGeometryBuilder, FullTurnArcUsesAtMostFourConics)
{
    PathGeometryBuilder builder;
    builder.MoveTo({ 0, 0 });
    // The ends nearly coincide and the large arc is chosen, so the sweep is just under a full
    // turn. With the move, five verbs mean four conics.
    builder.ArcTo({ 5, 5 }, 30, true, true, { 0.001, 0 });
    const auto verbs = builder.View().Verbs();
    EXPECT_LE(verbs.size(), 5u);
    EXPECT_GE(verbs.size(), 4u);
}

TEST(PathGeometry, BuildMovesArraysAssignsDistinctIdsAndResetsBuilder)
{
    PathGeometryBuilder builder;
    builder.fillRule = FillRule::EvenOdd;
    builder.MoveTo({ 1, 2 });
    builder.LineTo({ 4, 6 });
    PathGeometry first = builder.Build();
    // Build hands the content over and returns the builder to its defaults, fill rule included, so
    // the second path does not inherit EvenOdd.
    EXPECT_EQ(builder.fillRule, FillRule::NonZero);
    EXPECT_FALSE(builder.IsStarted());
    EXPECT_TRUE(builder.View().Verbs().empty());
    builder.MoveTo({ 0, 0 });
    PathGeometry second = builder.Build();

    EXPECT_NE(first.Id(), 0u);
    // Ids grow in the order of building.
    EXPECT_GT(second.Id(), first.Id());
    EXPECT_EQ(first.GetFillRule(), FillRule::EvenOdd);
    ExpectRectNear(first.Bounds(), { 1, 2, 3, 4 });
    EXPECT_EQ(first.Verbs().size(), 2u);
    EXPECT_FALSE(first.Viewport().has_value());

    const std::uint64_t id = first.Id();
    PathGeometry moved(std::move(first));
    EXPECT_EQ(moved.Id(), id);
    // Reading the source after the move is intended: it must be an empty geometry with id 0, so
    // that no two objects share an id.
    EXPECT_EQ(first.Id(), 0u);
    EXPECT_TRUE(first.Verbs().empty());
    EXPECT_TRUE(first.Points().empty());
    EXPECT_EQ(first.Bounds(), Rect {});
    EXPECT_EQ(first.GetFillRule(), FillRule::NonZero);

    // Move assignment over a geometry with content of its own: the target takes on the id of the
    // source, and the source is emptied as above.
    second = std::move(moved);
    EXPECT_EQ(second.Id(), id);
    EXPECT_EQ(moved.Id(), 0u);
}

TEST(PathView, PolylineBoundsAndRefusals)
{
    const Point points[] = { { 3, 4 }, { -1, 8 }, { 5, 2 } };
    const PathView view(points, 3);
    EXPECT_TRUE(view.IsPolyline());
    // x runs from -1 to 5 and y from 2 to 8, with the extremes spread over different points.
    ExpectRectNear(view.Bounds(), { -1, 2, 6, 6 });
    EXPECT_EQ(view.GetFillRule(), FillRule::NonZero);

    // A null pointer is accepted only together with a count of zero.
    const PathView empty(nullptr, 0);
    EXPECT_EQ(empty.Bounds(), Rect {});
    ExpectThrowsMessage<std::invalid_argument>([] { PathView(nullptr, 3); }, "Null polyline points.");
    // The first point is valid, so the check has to go on past it.
    const Point bad[] = { { 0, 0 }, { kNaN, 1 } };
    ExpectThrowsMessage<std::invalid_argument>([&] { PathView(bad, 2); }, "Path coordinates must be finite.");
}

} // namespace
} // namespace Tovalin
