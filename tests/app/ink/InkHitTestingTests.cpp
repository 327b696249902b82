/*
 * Checks how ink strokes are found and edited with a pointer, from distance and intersection
 * helpers up to clicks, handles, marquee selection, moves and reshapes. The early tests call the
 * geometry functions directly, while later ones add strokes to an InkEditingDocument and go
 * through its InkDocument, which addresses strokes by index starting at 0 for the oldest. An edit
 * has two stages: live MoveStroke or DragHandle calls change the stroke, then CommitMove or
 * CommitReshape is given the total offset or the original end points and records an undo step.
 * Deleted and undone strokes stay stored, so being present and being visible are separate
 * questions. Fading follows the fixture's clock, which tests advance by hand.
 */
#include "app/ink/InkHitTesting.h"

#include "app/ink/InkDocument.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tests/app/ink/InkEditingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using InkEditingTesting::InkEditingDocument;
using InkEditingTesting::MakeEraser;
using InkEditingTesting::MakeStroke;
using Tovalin::Point;
using Tovalin::Rect;

// NaN makes ordered comparisons false, so a check written as "too far, therefore a miss" would let
// it through as a hit. The tests use it to prove that such input is refused outright.
constexpr double HitTestNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the stroke by value, so several table rows can derive variants from one base stroke
// without changing it.
InkStroke HitTestWithShapeMode(InkStroke stroke, InkShapeMode mode)
{
    stroke.shapeMode = mode;
    return stroke;
}

InkStroke HitTestWithPlacement(InkStroke stroke, InkArrowHeadPlacement placement)
{
    stroke.arrowHeadPlacement = placement;
    return stroke;
}

// The expected values are squared distances. For (-3, 4) the nearest point is clamped to the end
// (0, 0), giving 9 + 16 = 25; the unclamped line would give 16. The row whose two ends coincide
// covers a segment of length zero, where projecting would divide by zero.
TEST(InkProximity, DistanceToSegmentClampsToTheEnds)
{
    struct Case {
        Point p;
        Point a;
        Point b;
        double expected;
    };
    const Case cases[] = {
        { { 5, 3 }, { 0, 0 }, { 10, 0 }, 9 },
        { { -3, 4 }, { 0, 0 }, { 10, 0 }, 25 },
        { { 13, 4 }, { 0, 0 }, { 10, 0 }, 25 },
        { { 3, 4 }, { 0, 0 }, { 0, 0 }, 25 },
        { { 0, 0 }, { -1, 1 }, { 1, -1 }, 0 },
    };
    for (const Case& row : cases)
        EXPECT_DOUBLE_EQ(DistanceSquaredToSegment(row.p, row.a, row.b), row.expected);
}

TEST(InkProximity, SegmentsIntersectOnCrossingsAndTouches)
{
    struct Case {
        Point p1, p2, q1, q2;
        bool expected;
    };
    const Case cases[] = {
        { { 0, 0 }, { 10, 10 }, { 0, 10 }, { 10, 0 }, true },
        // An end point lying on the other segment.
        { { 0, 0 }, { 5, 0 }, { 5, -5 }, { 5, 5 }, true },
        // Collinear and overlapping.
        { { 0, 0 }, { 10, 0 }, { 5, 0 }, { 15, 0 }, true },
        // Collinear but apart.
        { { 0, 0 }, { 10, 0 }, { 11, 0 }, { 15, 0 }, false },
        { { 0, 0 }, { 10, 0 }, { 0, 1 }, { 10, 1 }, false },
        { { 0, 0 }, { 4, 4 }, { 0, 10 }, { 10, 0 }, false },
    };
    for (const Case& row : cases) {
        EXPECT_EQ(SegmentsIntersect(row.p1, row.p2, row.q1, row.q2), row.expected);
        // Swapping the two segments must not change the answer, which catches a test that checks
        // the end points of one segment only.
        EXPECT_EQ(SegmentsIntersect(row.q1, row.q2, row.p1, row.p2), row.expected);
    }
}

// The box is centred on (60, 40) with radii 50 and 20, so a point is on the ellipse when its
// offsets divided by those radii have squares that sum to 1.
TEST(InkProximity, EllipseOutlineClosesOnTheEllipse)
{
    const Rect box { 10, 20, 100, 40 };
    const auto points = EllipseOutlinePoints(box);
    // The outline has to repeat its first point at the end, or a walk over consecutive pairs would
    // leave one side open. The tolerance allows for rounding in the trigonometry.
    EXPECT_NEAR(points.front().x, points.back().x, 1e-9);
    EXPECT_NEAR(points.front().y, points.back().y, 1e-9);
    for (Point p : points) {
        const double nx = (p.x - 60.0) / 50.0;
        const double ny = (p.y - 40.0) / 20.0;
        EXPECT_NEAR(nx * nx + ny * ny, 1.0, 1e-9);
    }
    // A quarter turn from the right-most point is the bottom of the box.
    EXPECT_NEAR(points[12].y, 60.0, 1e-9);
}

// The limit is 5.5 units from the rectangle: x = 105.4 is 5.4 past the right edge and touches,
// while 105.6 is 5.6 past it and does not. The centre row shows that the inside counts too, even
// 50 units from the nearest edge.
TEST(InkProximity, EraserTouchesRectInsideOrNearAnEdge)
{
    struct Case {
        Point at;
        Rect rect;
        bool expected;
    };
    // Eraser radius 5 plus the edge radius 0.5.
    const Case cases[] = {
        { { 50, 50 }, { 0, 0, 100, 100 }, true },
        { { 100, 100 }, { 0, 0, 100, 100 }, true },
        { { 105.4, 50 }, { 0, 0, 100, 100 }, true },
        { { 105.6, 50 }, { 0, 0, 100, 100 }, false },
        { { 50, 50 }, { 0, 0, 100, 0 }, false },
    };
    for (const Case& row : cases) {
        const InkStroke eraser = MakeEraser(true, { row.at }, 10.0);
        EXPECT_EQ(eraser.EraserTouchesRect(row.rect), row.expected) << row.at.x << "," << row.at.y;
    }
}

// The name goes into the failure trace, because the rows share one loop and a bare true or false
// mismatch would not tell which one failed.
struct HitTestCase {
    std::string name;
    InkStroke stroke;
    Point point;
    bool hit;
};

// Each row is one stroke alone in a document and one click.
std::vector<HitTestCase> HitTestContainmentCases()
{
    // The default thickness works out at 4 here: max(4/2 + 6, 10) + max(4/2, 0.5) = 10 + 2 = 12,
    // which is why rows sit at 11.9 and 12.1.
    const InkStroke pen = MakeStroke(InkTool::Pen, { { 0, 0 }, { 50, 0 }, { 100, 0 } });
    const InkStroke arrow = MakeStroke(InkTool::Arrow, { { 0, 0 }, { 100, 0 } });
    // Head length 16, wings 0.55 rad off the shaft.
    const Point wing { 100.0 - 16.0 * std::cos(0.55), 16.0 * std::sin(0.55) };
    // The two wing points are about (86.4, 8.4) and (13.6, 8.4). Adding 11 to y puts the click
    // about 19.4 from the shaft, beyond its reach of 12, so a hit there can come only from the
    // head.
    const Point startWing { 16.0 * std::cos(0.55), 16.0 * std::sin(0.55) };
    // A long zigzag whose top points lie on y = 0, too bent to be reduced.
    InkStroke zigzag = MakeStroke(InkTool::Pen, {});
    // Gives 40 points from (0, 0) to (195, -1). Even points lie on y = 0, so x = 50 is the peak k
    // = 10 and a click at y = 11.9 is exactly 11.9 from the ink.
    for (int k = 0; k < 40; ++k)
        zigzag.points.push_back(Point { 5.0 * k, k % 2 == 0 ? 0.0 : -1.0 });
    // The shape is 60 high, so its centre is 30 from the nearest edge. That is well past the reach
    // of 12, and the inside click can hit only when the shape is filled.
    const InkStroke rectangle = MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 100, 60 } });
    const InkStroke ellipse = MakeStroke(InkTool::Ellipse, { { 0, 0 }, { 100, 60 } });
    // Rows come in pairs on either side of a limit. Thickness 20 gives 16 + 10 = 26, thickness 24
    // gives 18 + 12 = 30, and thickness 0.2 falls back to both minimums, 10 + 0.5 = 10.5. A change
    // to either term of the formula therefore breaks a row at one of these sizes.
    return {
        // A click reaches max(w/2 + 6, 10) + max(w/2, 0.5) from the centre line.
        { "pen near", pen, { 50, 11.9 }, true },
        { "pen far", pen, { 50, 12.1 }, false },
        { "pen past its end", pen, { -11.9, 0 }, true },
        { "pen beyond its cap", pen, { -12.1, 0 }, false },
        { "long pen near", zigzag, { 50, 11.9 }, true },
        { "long pen far", zigzag, { 50, 12.1 }, false },
        { "long pen past its start", zigzag, { -11.9, 0 }, true },
        { "long pen beyond its start", zigzag, { -12.1, 0 }, false },
        { "long pen past its end", zigzag, { 195 + 11.9, -1 }, true },
        { "thick pen near", MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 20.0), { 50, 25.9 }, true },
        { "thick pen far", MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 20.0), { 50, 26.1 }, false },
        { "hairline pen near", MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 0.2), { 50, 10.4 }, true },
        { "hairline pen far", MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 0.2), { 50, 10.6 }, false },
        { "dot near", MakeStroke(InkTool::Pen, { { 50, 50 } }), { 50, 61.9 }, true },
        { "dot far", MakeStroke(InkTool::Pen, { { 50, 50 } }), { 50, 62.1 }, false },
        { "highlighter near", MakeStroke(InkTool::Highlighter, { { 0, 0 }, { 100, 0 } }), { 50, 11.9 }, true },
        { "highlighter far", MakeStroke(InkTool::Highlighter, { { 0, 0 }, { 100, 0 } }), { 50, 12.1 }, false },
        { "mosaic near", MakeStroke(InkTool::Mosaic, { { 0, 0 }, { 100, 0 } }, 24.0), { 50, 29.9 }, true },
        { "mosaic far", MakeStroke(InkTool::Mosaic, { { 0, 0 }, { 100, 0 } }, 24.0), { 50, 30.1 }, false },
        { "line near", MakeStroke(InkTool::Line, { { 0, 0 }, { 100, 0 } }), { 50, 11.9 }, true },
        // Only the first and last point count for a line.
        { "line middle point ignored", MakeStroke(InkTool::Line, { { 0, 0 }, { 50, 50 }, { 100, 0 } }), { 50, 50 },
            false },
        { "arrow shaft", arrow, { 50, 11.9 }, true },
        { "arrow head wing", arrow, { wing.x, wing.y + 11.0 }, true },
        { "no head at the end", HitTestWithPlacement(arrow, InkArrowHeadPlacement::Start), { wing.x, wing.y + 11.0 },
            false },
        { "head at the start", HitTestWithPlacement(arrow, InkArrowHeadPlacement::Start),
            { startWing.x, startWing.y + 11.0 }, true },
        { "both heads", HitTestWithPlacement(arrow, InkArrowHeadPlacement::Both), { wing.x, wing.y + 11.0 }, true },
        { "outlined rectangle inside", rectangle, { 50, 30 }, false },
        { "outlined rectangle edge", rectangle, { 50, 11.9 }, true },
        { "outlined rectangle beyond edge", rectangle, { 50, -12.1 }, false },
        { "filled rectangle inside", HitTestWithShapeMode(rectangle, InkShapeMode::Fill), { 50, 30 }, true },
        // A filled box is reached only through the eraser's radius and half a unit.
        { "filled rectangle just outside", HitTestWithShapeMode(rectangle, InkShapeMode::Fill), { 50, -10.4 }, true },
        { "filled rectangle outside", HitTestWithShapeMode(rectangle, InkShapeMode::Fill), { 50, -10.6 }, false },
        { "outlined ellipse inside", ellipse, { 50, 30 }, false },
        { "outlined ellipse top", ellipse, { 50, -11.9 }, true },
        { "outlined ellipse beyond top", ellipse, { 50, -12.1 }, false },
        { "outlined ellipse corner of its box", ellipse, { 1, 1 }, false },
        { "filled ellipse inside", HitTestWithShapeMode(ellipse, InkShapeMode::Fill), { 50, 30 }, true },
        { "click off the number line", pen, { HitTestNaN, 0 }, false },
        { "click off the number line on a box", HitTestWithShapeMode(rectangle, InkShapeMode::Fill),
            { 50, HitTestNaN }, false },
    };
}

TEST(InkHitTest, ClicksLandWithinTheStrokeMargins)
{
    for (HitTestCase& row : HitTestContainmentCases()) {
        SCOPED_TRACE(row.name);
        // A new document for each row keeps strokes from earlier rows from answering the click.
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(row.stroke));
        // Compares only whether something was hit; with a single stroke stored, the index adds
        // nothing.
        EXPECT_EQ(fixture.document.HitTest(row.point).has_value(), row.hit);
    }
}

// The margin is a box grown by 6 on each side, not a rounded distance: the corner click at (+6,
// +6) is about 8.5 from the box and still hits. The limit itself counts as inside, and 6.1 is out.
TEST(InkHitTest, TextNotesAreHitWithinTheirBoxAndSixUnits)
{
    InkEditingDocument fixture;
    InkStroke note = MakeStroke(InkTool::Text, { { 100, 100 } });
    note.text = "Note";
    ASSERT_TRUE(fixture.Add(note));
    // The box is measured from the stored stroke instead of being written down as numbers, so the
    // cases do not depend on how large the text turns out.
    const Rect box = TextStrokeBounds(fixture.document.Strokes()[0]);
    // An empty box would leave the margin cases testing six units around nothing, so the test
    // stops here in that case.
    ASSERT_GT(box.width, 0.0);
    struct Case {
        Point point;
        bool hit;
    };
    const Case cases[] = {
        { { box.x + box.width / 2, box.y + box.height / 2 }, true },
        { { box.Right() + 6.0, box.Bottom() + 6.0 }, true },
        { { box.Right() + 6.1, box.y }, false },
        { { box.x - 6.0, box.y - 6.0 }, true },
        { { box.x, box.y - 6.1 }, false },
    };
    for (const Case& row : cases)
        EXPECT_EQ(fixture.document.HitTest(row.point).has_value(), row.hit) << row.point.x << "," << row.point.y;
}

TEST(InkHitTest, ErasersAndEmptyStrokesAreNeverHit)
{
    // The point is the eraser's own centre, at distance zero, so the miss comes from the kind of
    // stroke and not from its position.
    EXPECT_FALSE(StrokeContainsPoint({ 0, 0 }, MakeEraser(true, { { 0, 0 } }, 10.0)));
    EXPECT_FALSE(StrokeContainsPoint({ 0, 0 }, InkStroke {}));
}

// The vertical line is added second and so lies on top. Both strokes pass through (50, 0), while
// (10, 0) is 40 units from the line and reaches only the pen.
TEST(InkHitTest, TopmostVisibleStrokeWins)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Line, { { 50, -50 }, { 50, 50 } })));
    InkDocument& document = fixture.document;
    EXPECT_EQ(document.HitTest({ 50, 0 }), 1u);
    EXPECT_EQ(document.HitTest({ 10, 0 }), 0u);

    // Strokes are named by index. Deleting the top one must not renumber the other, and the undo
    // has to bring it back as 1.
    const std::uint64_t top[] = { 1 };
    ASSERT_TRUE(document.DeleteStrokes(top));
    EXPECT_EQ(document.HitTest({ 50, 0 }), 0u);
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.HitTest({ 50, 0 }), 1u);
    // Undoing the add leaves the stroke stored only for redo.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.HitTest({ 50, 0 }), 0u);
    // This point is 40 units from the pen and lies on the undone line, so a hit here could only
    // come from a stroke that is no longer visible.
    EXPECT_EQ(document.HitTest({ 50, 40 }), std::nullopt);
}

// The two advances add up: the stroke can still be hit 5,600 ms after it was added and is gone at
// 5,700 ms.
TEST(InkHitTest, FadedStrokesAreSkipped)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }), InkFadeMode::Short));
    fixture.clock.AdvanceMilliseconds(5'600);
    EXPECT_EQ(fixture.document.HitTest({ 50, 0 }), 0u);
    fixture.clock.AdvanceMilliseconds(100);
    EXPECT_EQ(fixture.document.HitTest({ 50, 0 }), std::nullopt);
}

// Handles sit at the end points and the limit of 12 is inclusive. On the short arrow, (5, 100) is
// 5 from both ends and the tie goes to the end, while (4, 100) is 4 from the start and 6 from the
// end.
TEST(InkHandles, LineHandlesReachTwelveUnitsAndPreferTheEnd)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Line, { { 0, 0 }, { 100, 0 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Arrow, { { 0, 100 }, { 10, 100 } })));
    struct Case {
        std::uint64_t index;
        Point point;
        std::optional<InkHandle> expected;
    };
    const Case cases[] = {
        { 0, { 100, 12 }, InkHandle::End },
        { 0, { 100, 12.01 }, std::nullopt },
        { 0, { -12, 0 }, InkHandle::Start },
        { 0, { 50, 0 }, std::nullopt },
        // Equally near both ends of a short arrow: the end wins.
        { 1, { 5, 100 }, InkHandle::End },
        { 1, { 4, 100 }, InkHandle::Start },
    };
    for (const Case& row : cases)
        EXPECT_EQ(fixture.document.HitTestHandle(row.index, row.point), row.expected) << row.point.x;
}

// Corner handles are at the corners of the padded box and side handles at the middle of its sides.
// Right is therefore at (106, 30), and with a reach of 12 the pointer at x = 118 still takes it
// but 118.01 does not.
TEST(InkHandles, BoxHandlesSitOnThePaddedBounds)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 100, 60 } })));
    // Padded by max(4/2 + 3, 6) = 6.
    const Rect padded { -6, -6, 112, 72 };
    // The handle positions below are worked out from this box, so there is no use going on if it
    // differs.
    ASSERT_EQ(fixture.document.StrokeBounds(0), padded);
    struct Case {
        Point point;
        std::optional<InkHandle> expected;
    };
    const Case cases[] = {
        { { -6, -6 }, InkHandle::TopLeft },
        { { 106, -6 }, InkHandle::TopRight },
        { { -6, 66 }, InkHandle::BottomLeft },
        { { 106, 66 }, InkHandle::BottomRight },
        { { -6, 30 }, InkHandle::Left },
        { { 118, 30 }, InkHandle::Right },
        { { 118.01, 30 }, std::nullopt },
        { { 50, -6 }, InkHandle::Top },
        { { 50, 66 }, InkHandle::Bottom },
        { { 50, 30 }, std::nullopt },
        // The nearer handle wins.
        { { 104, 4 }, InkHandle::TopRight },
    };
    for (const Case& row : cases)
        EXPECT_EQ(fixture.document.HitTestHandle(0, row.point), row.expected) << row.point.x << "," << row.point.y;
}

TEST(InkHandles, OnlyVisibleShapesHaveHandles)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Line, { { 0, 50 }, { 100, 50 } })));
    InkDocument& document = fixture.document;
    EXPECT_FALSE(document.IsReshapable(0));
    // The point is exactly on the pen's last point, so the empty result comes from the tool and
    // not from distance.
    EXPECT_EQ(document.HitTestHandle(0, { 100, 0 }), std::nullopt);
    EXPECT_TRUE(document.IsReshapable(1));
    const std::uint64_t line[] = { 1 };
    ASSERT_TRUE(document.DeleteStrokes(line));
    // The deleted line is still stored at index 1, yet it must no longer offer handles, or a drag
    // could take hold of something that is not drawn.
    EXPECT_FALSE(document.IsReshapable(1));
    EXPECT_EQ(document.HitTestHandle(1, { 100, 50 }), std::nullopt);
    // Two strokes are stored, so 7 is past the end; the call has to answer false for it.
    EXPECT_FALSE(document.IsReshapable(7));
}

// A marquee edge that coincides with the stroke's box still counts as inside: (8, 8, 44, 4) ends
// at (52, 12) and selects the pen, while starting at 8.5 cuts off its left half unit. A marquee
// with zero width or negative height selects nothing.
TEST(InkMarquee, SelectsOnlyStrokesWhollyInside)
{
    InkEditingDocument fixture;
    // Box grown by half the thickness: (8, 8) to (52, 12).
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 10, 10 }, { 50, 10 } })));
    // Rectangles are not grown: (100, 100) to (150, 150).
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Rectangle, { { 100, 100 }, { 150, 150 } }, 10.0)));
    ASSERT_TRUE(fixture.Add(HitTestWithShapeMode(
        MakeStroke(InkTool::Ellipse, { { 200, 200 }, { 250, 250 } }, 10.0), InkShapeMode::Fill)));
    // Outlined ellipses are: (195, 295) to (255, 355).
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Ellipse, { { 200, 300 }, { 250, 350 } }, 10.0)));
    struct Case {
        Rect marquee;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        { { 8, 8, 44, 4 }, { 0 } },
        { { 8.5, 8, 44, 4 }, {} },
        { { 100, 100, 50, 50 }, { 1 } },
        { { 100, 100, 49, 50 }, {} },
        { { 200, 200, 50, 50 }, { 2 } },
        { { 196, 296, 58, 58 }, {} },
        { { 195, 295, 60, 60 }, { 3 } },
        { { 0, 0, 400, 400 }, { 0, 1, 2, 3 } },
        { { 0, 0, 0, 400 }, {} },
        { { 0, 0, 400, -1 }, {} },
    };
    // Starts with a stale index to show that StrokesInRect replaces the contents of the list.
    // Appending would fail at the first row and carry results from one row into the next.
    std::vector<std::uint64_t> found { 99 };
    for (const Case& row : cases) {
        fixture.document.StrokesInRect(row.marquee, found);
        EXPECT_EQ(found, row.expected) << row.marquee.x << "," << row.marquee.width;
    }
    const std::uint64_t pen[] = { 0 };
    ASSERT_TRUE(fixture.document.DeleteStrokes(pen));
    fixture.document.StrokesInRect({ 0, 0, 400, 400 }, found);
    // The remaining strokes keep their indices after the deletion, so the result begins at 1.
    EXPECT_EQ(found, (std::vector<std::uint64_t> { 1, 2, 3 }));
}

// Two strokes move together and are committed in one call, so a single Undo has to bring both back
// and a single Redo has to move them again.
TEST(InkMoves, LiveMoveThenCommitIsUndoneAndRedone)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Rectangle, { { 0, 100 }, { 50, 150 } })));
    InkDocument& document = fixture.document;
    const std::uint64_t revision = document.Revision();

    // Live offsets are increments that add up: four steps of 50 make the 200 that is passed to
    // CommitMove.
    for (int step = 0; step < 4; ++step) {
        document.MoveStroke(0, { 0, 50 });
        document.MoveStroke(1, { 0, 50 });
    }
    // A live move draws raw points; the cache comes back on commit.
    EXPECT_EQ(document.Strokes()[0].path, nullptr);
    const std::uint64_t both[] = { 0, 1 };
    // The commit gets the total offset but must not apply it a second time. The pen is then hit at
    // y = 200, where the live steps left it, and not at 400.
    ASSERT_TRUE(document.CommitMove(both, { 0, 200 }));
    EXPECT_NE(document.Strokes()[0].path, nullptr);
    EXPECT_NE(document.Revision(), revision);
    EXPECT_EQ(document.HitTest({ 50, 200 }), 0u);
    // The rectangle's left edge now runs from (0, 300) to (0, 350), so this click lands on its
    // middle.
    EXPECT_EQ(document.HitTest({ 0, 325 }), 1u);
    EXPECT_EQ(document.HitTest({ 50, 0 }), std::nullopt);

    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.HitTest({ 50, 0 }), 0u);
    EXPECT_EQ(document.HitTest({ 0, 125 }), 1u);
    // Undo moves the points as well, so the cached path has to be there again for the restored
    // position.
    EXPECT_NE(document.Strokes()[0].path, nullptr);
    ASSERT_TRUE(document.Redo());
    EXPECT_EQ(document.HitTest({ 50, 200 }), 0u);
    EXPECT_EQ(document.HitTest({ 50, 0 }), std::nullopt);
}

TEST(InkMoves, EmptyOrInvisibleMovesRecordNothing)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } })));
    InkDocument& document = fixture.document;
    const std::uint64_t id = document.CurrentHistoryId();
    const std::uint64_t pen[] = { 0 };
    // A zero offset changes nothing, and a single NaN or infinite coordinate is enough to refuse
    // the whole offset.
    const Point offsets[] = { { 0, 0 }, { HitTestNaN, 5 }, { 5, std::numeric_limits<double>::infinity() } };
    for (Point offset : offsets) {
        document.MoveStroke(0, offset);
        EXPECT_FALSE(document.CommitMove(pen, offset));
    }
    // The history id stays the same, so a refused move leaves no empty step for Undo to stop at.
    EXPECT_EQ(document.CurrentHistoryId(), id);
    // The live calls were given the bad offsets too. A hit in the old place shows that they did
    // not spoil the stroke's points.
    EXPECT_EQ(document.HitTest({ 50, 0 }), 0u);

    ASSERT_TRUE(document.DeleteStrokes(pen));
    const std::uint64_t deleted = document.CurrentHistoryId();
    document.MoveStroke(0, { 0, 10 });
    // A live move drops the cached path even for a deleted stroke, so the commit has to restore it
    // although it records nothing.
    EXPECT_EQ(document.Strokes()[0].path, nullptr);
    EXPECT_FALSE(document.CommitMove(pen, { 0, 10 }));
    EXPECT_NE(document.Strokes()[0].path, nullptr);
    EXPECT_EQ(document.CurrentHistoryId(), deleted);
}

// Touching a stroke restarts its fade. At 5,900 ms in all, an untouched Short stroke would be
// gone, but only 1,000 ms have passed since the move. The last advance makes it 5,800 ms since the
// move, and the stroke disappears.
TEST(InkMoves, HandledStrokesDoNotFadeUnderThePointer)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }), InkFadeMode::Short));
    fixture.clock.AdvanceMilliseconds(4'900);
    fixture.document.MoveStroke(0, { 0, 10 });
    fixture.clock.AdvanceMilliseconds(1'000);
    EXPECT_TRUE(fixture.document.IsVisible(0));
    fixture.clock.AdvanceMilliseconds(4'800);
    EXPECT_FALSE(fixture.document.IsVisible(0));
}

// An end dragged too close is pushed out to 8 units along the direction from the fixed end: (0, 2)
// becomes (0, 8), and a start at x = 97 backs off to 92. With the pointer exactly on the other end
// there is no direction to follow, and the line keeps pointing along +x to (8, 0).
TEST(InkReshape, LineEndsKeepEightUnitsApart)
{
    struct Case {
        InkHandle handle;
        Point pointer;
        Point start;
        Point end;
    };
    const Case cases[] = {
        { InkHandle::End, { 200, 50 }, { 0, 0 }, { 200, 50 } },
        { InkHandle::End, { 0, 0 }, { 0, 0 }, { 8, 0 } },
        { InkHandle::End, { 0, 2 }, { 0, 0 }, { 0, 8 } },
        { InkHandle::Start, { 97, 0 }, { 92, 0 }, { 100, 0 } },
        { InkHandle::Start, { -10, -10 }, { -10, -10 }, { 100, 0 } },
        // Box handles do nothing to a line.
        { InkHandle::Right, { 300, 0 }, { 0, 0 }, { 100, 0 } },
    };
    for (const Case& row : cases) {
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Line, { { 0, 0 }, { 100, 0 } })));
        InkDocument& document = fixture.document;
        const Rect bounds = *document.StrokeBounds(0);
        // The drag gets the bounds and end points from before it began, together with the current
        // pointer position, so the result does not build on earlier drag steps.
        document.DragHandle(0, row.handle, bounds, { 0, 0 }, { 100, 0 }, row.pointer);
        Point start;
        Point end;
        ASSERT_TRUE(document.GetEndpoints(0, start, end));
        EXPECT_NEAR(start.x, row.start.x, 1e-9);
        EXPECT_NEAR(start.y, row.start.y, 1e-9);
        EXPECT_NEAR(end.x, row.end.x, 1e-9);
        EXPECT_NEAR(end.y, row.end.y, 1e-9);
    }
}

// The pointer moves an edge of the padded box, and the shape lies 6 inside it. Right at 206 puts
// the shape's edge at 200. Right at -50 crosses the left edge at -6, so the padded box spans -50
// to -6 and the shape -44 to -12, which is 32 wide. Right at -4 leaves no room, so the width is
// held at 4. Side handles ignore the other coordinate, as Top does with x = 500.
TEST(InkReshape, BoxHandlesFlipAndKeepFourUnits)
{
    struct Case {
        InkHandle handle;
        Point pointer;
        Rect box;
    };
    // Padded bounds (-6, -6, 112, 72); the shape keeps its 6-unit margin inside them.
    const Case cases[] = {
        { InkHandle::Right, { 206, 0 }, { 0, 0, 200, 60 } },
        { InkHandle::Right, { -50, 0 }, { -44, 0, 32, 60 } },
        { InkHandle::Right, { -4, 0 }, { 0, 0, 4, 60 } },
        { InkHandle::BottomLeft, { 44, 106 }, { 50, 0, 50, 100 } },
        { InkHandle::Top, { 500, 100 }, { 0, 72, 100, 22 } },
        { InkHandle::Top, { 500, 70 }, { 0, 72, 100, 4 } },
        { InkHandle::TopLeft, { -106, -106 }, { -100, -100, 200, 160 } },
    };
    for (const Case& row : cases) {
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Ellipse, { { 0, 0 }, { 100, 60 } })));
        InkDocument& document = fixture.document;
        const Rect bounds = *document.StrokeBounds(0);
        document.DragHandle(0, row.handle, bounds, { 0, 0 }, { 100, 60 }, row.pointer);
        Point start;
        Point end;
        ASSERT_TRUE(document.GetEndpoints(0, start, end));
        // The start must be the top-left corner even after a flip. If the ends were left crossed,
        // the differences below would come out negative.
        EXPECT_NEAR(start.x, row.box.x, 1e-9);
        EXPECT_NEAR(start.y, row.box.y, 1e-9);
        EXPECT_NEAR(end.x - start.x, row.box.width, 1e-9);
        EXPECT_NEAR(end.y - start.y, row.box.height, 1e-9);
    }
}

TEST(InkReshape, CommittedReshapeIsUndoneAndRedone)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Arrow, { { 0, 0 }, { 100, 0 } })));
    InkDocument& document = fixture.document;
    const std::uint64_t id = document.CurrentHistoryId();
    const Rect bounds = *document.StrokeBounds(0);

    // Back where it was, within half a unit: nothing to record.
    document.DragHandle(0, InkHandle::End, bounds, { 0, 0 }, { 100, 0 }, { 100.4, -0.4 });
    // Each coordinate is off by 0.4, so the end counts as unmoved even though it is about 0.57
    // away in a straight line.
    EXPECT_FALSE(document.CommitReshape(0, { 0, 0 }, { 100, 0 }));
    EXPECT_EQ(document.CurrentHistoryId(), id);

    document.DragHandle(0, InkHandle::End, bounds, { 0, 0 }, { 100, 0 }, { 0, 150 });
    // The arguments are the end points from before the drag. They serve to tell whether anything
    // changed and are what Undo returns to.
    ASSERT_TRUE(document.CommitReshape(0, { 0, 0 }, { 100, 0 }));
    EXPECT_EQ(document.HitTest({ 0, 100 }), 0u);
    EXPECT_EQ(document.HitTest({ 80, 0 }), std::nullopt);

    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.HitTest({ 80, 0 }), 0u);
    EXPECT_EQ(document.HitTest({ 0, 100 }), std::nullopt);
    ASSERT_TRUE(document.Redo());
    EXPECT_EQ(document.HitTest({ 0, 100 }), 0u);

    // Only index 0 exists, so the commit for 5 has to be refused.
    EXPECT_FALSE(document.CommitReshape(5, { 0, 0 }, { 1, 1 }));
}

TEST(InkReshape, PointerOffTheNumberLineIsIgnored)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Line, { { 0, 0 }, { 100, 0 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Rectangle, { { 0, 100 }, { 100, 160 } })));
    InkDocument& document = fixture.document;
    // One bad coordinate is enough to drop the whole pointer position, even though the other one
    // is a usable 0.
    document.DragHandle(0, InkHandle::End, *document.StrokeBounds(0), { 0, 0 }, { 100, 0 }, { HitTestNaN, 0 });
    document.DragHandle(1, InkHandle::Right, *document.StrokeBounds(1), { 0, 100 }, { 100, 160 },
        { std::numeric_limits<double>::infinity(), 0 });
    Point start;
    Point end;
    ASSERT_TRUE(document.GetEndpoints(0, start, end));
    EXPECT_EQ(end, (Point { 100, 0 }));
    ASSERT_TRUE(document.GetEndpoints(1, start, end));
    EXPECT_EQ(end, (Point { 100, 160 }));
}

// Erased gaps belong to the shape and must be carried along when its ends move. Otherwise the hole
// would stay at its old place while the line moved on.
TEST(InkReshape, CutInkFollowsTheReshapedLine)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Line, { { 0, 0 }, { 100, 0 } }, 10.0)));
    // A gap from x = 40 to x = 60.
    ASSERT_TRUE(fixture.Erase(false, { { 50, -40 }, { 50, 40 } }, 20.0));
    InkDocument& document = fixture.document;
    ASSERT_NE(document.Strokes()[0].cut.geometry, nullptr);
    // The middle of the gap is 10 from the ink on both sides. An uncut line of thickness 10 is
    // reached from 11 + 5 = 16 units off its centre line, so cut ink has to be tested with a
    // smaller reach, or this click would bridge the gap.
    EXPECT_EQ(document.HitTest({ 50, 0 }), std::nullopt);

    struct Case {
        Point end;
        Point gap;
        Point inked;
    };
    const Case cases[] = {
        // Stretched to twice the length: the gap doubles with it.
        { { 200, 0 }, { 100, 0 }, { 60, 0 } },
        // Turned a quarter towards +y.
        { { 0, 100 }, { 0, 50 }, { 0, 20 } },
    };
    for (const Case& row : cases) {
        // The Undo at the end of each round restores the first shape, so both cases start from the
        // same bounds and end points.
        const Rect bounds = *document.StrokeBounds(0);
        document.DragHandle(0, InkHandle::End, bounds, { 0, 0 }, { 100, 0 }, row.end);
        ASSERT_TRUE(document.CommitReshape(0, { 0, 0 }, { 100, 0 }));
        EXPECT_FALSE(StrokeContainsPoint(row.gap, document.Strokes()[0]));
        EXPECT_TRUE(StrokeContainsPoint(row.inked, document.Strokes()[0]));
        ASSERT_TRUE(document.Undo());
        // Undo has to bring back the gap's old place along with the end points.
        EXPECT_FALSE(StrokeContainsPoint({ 50, 0 }, document.Strokes()[0]));
        EXPECT_TRUE(StrokeContainsPoint({ 20, 0 }, document.Strokes()[0]));
    }
}

TEST(InkReshape, CutInkFollowsTheResizedBoxAndMoves)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(
        HitTestWithShapeMode(MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 100, 100 } }), InkShapeMode::Fill)));
    // A hole around the centre.
    ASSERT_TRUE(fixture.Erase(false, { { 50, 50 } }, 20.0));
    InkDocument& document = fixture.document;
    EXPECT_FALSE(StrokeContainsPoint({ 50, 50 }, document.Strokes()[0]));

    const Rect bounds = *document.StrokeBounds(0);
    // The pointer is 6 beyond the wanted corner, so the box becomes 200 by 100. Only x is doubled,
    // which takes the hole's centre from (50, 50) to (100, 50) and leaves ink where the hole was.
    document.DragHandle(0, InkHandle::BottomRight, bounds, { 0, 0 }, { 100, 100 }, { 206, 106 });
    ASSERT_TRUE(document.CommitReshape(0, { 0, 0 }, { 100, 100 }));
    EXPECT_FALSE(StrokeContainsPoint({ 100, 50 }, document.Strokes()[0]));
    EXPECT_TRUE(StrokeContainsPoint({ 50, 50 }, document.Strokes()[0]));

    const std::uint64_t box[] = { 0 };
    document.MoveStroke(0, { 0, 300 });
    ASSERT_TRUE(document.CommitMove(box, { 0, 300 }));
    // The hole keeps its stretched place in the box and shifts by 300, from (100, 50) to (100,
    // 350), so a move after a reshape has to build on the reshaped cut.
    EXPECT_FALSE(StrokeContainsPoint({ 100, 350 }, document.Strokes()[0]));
    EXPECT_TRUE(StrokeContainsPoint({ 50, 350 }, document.Strokes()[0]));
    EXPECT_EQ(document.HitTest({ 50, 350 }), 0u);
}

} // namespace
} // namespace Scrivlet
