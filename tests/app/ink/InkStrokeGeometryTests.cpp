/*
 * Checks the shapes worked out from ink strokes: thinned polylines, arrow heads, pens, boxes,
 * outlines, cached paths and cuts. The tests build a stroke from a tool kind and a few points,
 * change one or two fields, and compare the result with numbers worked out by hand. Many of those
 * numbers rest on the default thickness of 4, which gives round caps of radius 2 and the minimum
 * padding of 6. Outlines are checked twice, by their area after a union and by sample points just
 * inside and outside their edges.
 */
#include "app/ink/InkStrokeGeometry.h"

#include "tests/app/ink/InkTestStrokes.h"
#include "tests/rendering/GeometryTestSupport.h"
#include "tovalin/rendering/Geometry.h"
#include "tovalin/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::MakeInkStroke;
using Tovalin::Point;
using Tovalin::Rect;
using Tovalin::Testing::Contains;
using Tovalin::Testing::FilledArea;

constexpr double Pi = std::numbers::pi;

// The area under the non-zero rule, curves flattened and overlaps counted once.
double UnitedArea(const Tovalin::Geometry& geometry)
{
    Tovalin::PathGeometry united;
    // The union with an empty path leaves the covered region as it was but resolves overlaps, so
    // the area measured afterwards does not count them twice. EXPECT is used because the ASSERT
    // macros cannot return from a function with a result.
    EXPECT_EQ(Tovalin::CombineGeometries(geometry, Tovalin::PathGeometry {}, Tovalin::GeometryCombineMode::Union, united),
        Tovalin::GeometryOperationStatus::Success);
    return FilledArea(united);
}

// The four parts are compared one by one, so a failure names the side that moved. A tolerance of 0
// demands exact equality.
void ExpectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// Each point alternates sides of the line to the last point with half the
// amplitude of the one before, so every split lands just after its range's
// first point and the ranges nest one level per point.
std::vector<Point> NestingZigzag(int count)
{
    std::vector<Point> points;
    // Halving from 1e7 gives about 0.6 at index 24 and 0.3 at index 25. With 30 points, those from
    // index 25 on therefore lie within 0.35 of the axis, and only the depth limit can keep them.
    double amplitude = 1e7;
    for (int i = 0; i < count; ++i) {
        points.push_back({ double(i), i % 2 == 0 ? amplitude : -amplitude });
        amplitude /= 2;
    }
    // The closing point lies on the axis and comes on top of the count, so NestingZigzag(30)
    // returns 31 points.
    points.push_back({ double(count), 0 });
    return points;
}

TEST(InkStrokeGeometry, SimplifyPolylineKeepsWhatLeavesTheTolerance)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        double tolerance;
        std::vector<Point> expected;
    };
    // In the clamping row the chord runs from (0, 0) to (5, 0). The point (10.3, 0) is 5.3 beyond
    // its end, so it stays, and (10, 0) then lies on the new chord and goes. Distance to the
    // endless line would be 0 and would drop both. In the closed loop the chord has no length, so
    // (3, 3) is farthest from the first point and stays, and (1, 0.9) is then only about 0.07 off
    // the diagonal.
    const Case cases[] = {
        { "two points stay", { { 0, 0 }, { 5, 5 } }, 0.35, { { 0, 0 }, { 5, 5 } } },
        { "collinear interior goes", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }, 0.35, { { 0, 0 }, { 3, 0 } } },
        { "within tolerance goes", { { 0, 0 }, { 5, 0.3 }, { 10, 0 } }, 0.35, { { 0, 0 }, { 10, 0 } } },
        { "beyond tolerance stays", { { 0, 0 }, { 5, 0.4 }, { 10, 0 } }, 0.35, { { 0, 0 }, { 5, 0.4 }, { 10, 0 } } },
        { "no tolerance changes nothing", { { 0, 0 }, { 1, 0 }, { 2, 0 } }, 0, { { 0, 0 }, { 1, 0 }, { 2, 0 } } },
        { "a tolerance that is not a number changes nothing", { { 0, 0 }, { 1, 0 }, { 2, 0 } },
            std::numeric_limits<double>::quiet_NaN(), { { 0, 0 }, { 1, 0 }, { 2, 0 } } },
        // Past the ends of a segment the distance is to the nearer end.
        { "distance clamps to the segment", { { 0, 0 }, { 10, 0 }, { 10.3, 0 }, { 5, 0 } }, 0.35,
            { { 0, 0 }, { 10.3, 0 }, { 5, 0 } } },
        { "closed loop measures from the first point", { { 0, 0 }, { 1, 0.9 }, { 3, 3 }, { 0, 0 } }, 0.35,
            { { 0, 0 }, { 3, 3 }, { 0, 0 } } },
        // Below depth 16 every point stays, even those within the tolerance.
        { "deep ranges keep every point", NestingZigzag(30), 0.35, NestingZigzag(30) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SimplifyPolyline edits its argument in place, so it works on a copy and the table stays
        // constant.
        std::vector<Point> points = c.points;
        SimplifyPolyline(points, c.tolerance);
        // Exact comparison is right here because the kept points are the input points themselves,
        // not averaged or moved.
        EXPECT_EQ(points, c.expected);
    }
    // The same zigzag, shallow enough, loses the points within the tolerance.
    std::vector<Point> shallow = NestingZigzag(30);
    // Removing 20 of the 31 points leaves 11, with nine between the ends. Each split uses up one
    // of them, so the nesting cannot reach depth 16 and the tolerance applies down to the last
    // range.
    shallow.erase(shallow.begin(), shallow.begin() + 20);
    SimplifyPolyline(shallow, 0.35);
    EXPECT_LT(shallow.size(), 11u);
}

TEST(InkStrokeGeometry, ArrowHeadsScaleWithWidthAndLength)
{
    struct Case {
        const char* name;
        Point from;
        Point tip;
        double width;
        double headLength;
    };
    // The head length is the larger of 12 and four widths, but no more than 0.45 of the arrow's
    // length. For the short arrow 4 * 4 = 16 is cut to 0.45 * 20 = 9, and for the thin one 4 * 1
    // is raised to 12. The thin arrow is vertical, so the wing angles are also checked away from
    // the x axis.
    const Case cases[] = {
        { "short arrow: 0.45 of its length", { 0, 0 }, { 20, 0 }, 4, 9 },
        { "long arrow: four widths", { 0, 0 }, { 200, 0 }, 4, 16 },
        { "thin arrow: at least 12", { 10, 10 }, { 10, 210 }, 1, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InkArrowHead head = ComputeArrowHead(c.from, c.tip, c.width);
        ASSERT_TRUE(head.valid);
        for (Point wing : { head.wing1, head.wing2 })
            EXPECT_NEAR(std::hypot(wing.x - c.tip.x, wing.y - c.tip.y), c.headLength, 1e-9);
        // The wings sit 0.55 rad either side of the shaft, behind the tip.
        const double shaft = std::atan2(c.tip.y - c.from.y, c.tip.x - c.from.x);
        // The difference is taken from wing to tip, so it points along the shaft rather than back.
        // With shaft angles of 0 and a quarter turn, adding or taking 0.55 does not cross the wrap
        // of atan2, and the angles can be compared directly.
        EXPECT_NEAR(std::atan2(c.tip.y - head.wing1.y, c.tip.x - head.wing1.x), shaft - 0.55, 1e-9);
        EXPECT_NEAR(std::atan2(c.tip.y - head.wing2.y, c.tip.x - head.wing2.x), shaft + 0.55, 1e-9);
    }
    // When both points coincide there is no direction to build wings from, so the head is marked
    // invalid and its wings must not be used.
    EXPECT_FALSE(ComputeArrowHead({ 3, 3 }, { 3, 3 }, 4).valid);

    InkStroke arrow = MakeInkStroke(InkTool::Arrow, { { 0, 0 }, { 100, 0 } });
    struct Placement {
        InkArrowHeadPlacement placement;
        bool atEnd;
        bool atStart;
    };
    for (const Placement p : { Placement { InkArrowHeadPlacement::End, true, false },
             Placement { InkArrowHeadPlacement::Start, false, true }, Placement { InkArrowHeadPlacement::Both, true, true } }) {
        arrow.arrowHeadPlacement = p.placement;
        const InkArrowHeads heads = ComputeArrowHeads(arrow, 4);
        EXPECT_EQ(heads.atEnd.valid, p.atEnd);
        EXPECT_EQ(heads.atStart.valid, p.atStart);
        // The shaft stops at the middle of each head's wings.
        const InkArrowShaft shaft = ArrowShaftEnds(arrow, heads);
        // Four widths give a head of 16, well below 0.45 * 100. The middle of the wings is 16 *
        // cos(0.55), about 13.64, behind the tip, so the shaft ends near x = 86.36. An end without
        // a head keeps the stroke's own point.
        EXPECT_NEAR(shaft.end.x, p.atEnd ? 100 - 16 * std::cos(0.55) : 100, 1e-9);
        EXPECT_NEAR(shaft.start.x, p.atStart ? 16 * std::cos(0.55) : 0, 1e-9);
    }
}

TEST(InkStrokeGeometry, StrokePenIsRoundAndAtLeastOneUnit)
{
    InkStroke stroke;
    stroke.thickness = 0.2;
    Tovalin::Pen pen = MakeStrokePen(stroke);
    EXPECT_EQ(pen.Thickness, 1.0);
    EXPECT_EQ(pen.StartLineCap, Tovalin::PenLineCap::Round);
    EXPECT_EQ(pen.EndLineCap, Tovalin::PenLineCap::Round);
    EXPECT_EQ(pen.DashCap, Tovalin::PenLineCap::Flat);
    EXPECT_EQ(pen.LineJoin, Tovalin::PenLineJoin::Round);
    EXPECT_TRUE(pen.DashArray.empty());
    // NaN compares false with every number, so a plain minimum check could let it through. It has
    // to end at 1 like a thickness that is too small.
    stroke.thickness = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(MakeStrokePen(stroke).Thickness, 1.0);
    stroke.thickness = 7.5;
    EXPECT_EQ(MakeStrokePen(stroke).Thickness, 7.5);
}

TEST(InkStrokeGeometry, BoundsOfEveryKind)
{
    // The point lies far from both cells, so a box that took it in would be plainly wrong.
    InkStroke mosaic = MakeInkStroke(InkTool::Mosaic, { { 500, 500 } });
    mosaic.mosaicCells = { { { 12, 24, 12, 12 }, {} }, { { 36, 0, 6, 12 }, {} } };
    InkStroke arrow = MakeInkStroke(InkTool::Arrow, { { 0, 0 }, { 100, 0 } });
    // The arrow is 100 long and 4 wide, so its head length is 16 and the wings reach about 8.36 to
    // either side of the shaft.
    const double wingY = 16 * std::sin(0.55);
    // The middle point would widen the box to x = 50 if it counted. The last point lies above and
    // to the left of the first, so the corners have to be swapped to give a positive size.
    InkStroke backwards = MakeInkStroke(InkTool::Rectangle, { { 30, 40 }, { 50, 45 }, { 10, 5 } });
    InkStroke text = MakeInkStroke(InkTool::Text, { { 5, 6 } });
    text.text = "abc";
    InkStroke thick = MakeInkStroke(InkTool::Pen, { { 0, 0 }, { 10, 20 }, { -5, 3 } });
    // Half of 20 plus 3 gives a padding of 13. The default thickness of 4 would give only 5, which
    // is raised to 6.
    thick.thickness = 20;
    struct Case {
        const char* name;
        InkStroke stroke;
        Rect content;
        Rect padded;
    };
    const Case cases[] = {
        { "no points", InkStroke {}, {}, { -6, -6, 12, 12 } },
        { "pen: box of its points, at least 6 of padding", MakeInkStroke(InkTool::Pen, { { 3, 4 }, { -2, 9 }, { 7, 1 } }),
            { -2, 1, 9, 8 }, { -8, -5, 21, 20 } },
        { "single point: zero-size box", MakeInkStroke(InkTool::Pen, { { 3, 4 } }), { 3, 4, 0, 0 }, { -3, -2, 12, 12 } },
        { "thick pen: half the thickness and 3", thick, { -5, 0, 15, 20 }, { -18, -13, 41, 46 } },
        { "rectangle: first and last point, normalised", backwards, { 10, 5, 20, 35 }, { 4, -1, 32, 47 } },
        { "mosaic: its cells", mosaic, { 12, 0, 30, 36 }, { 6, -6, 42, 48 } },
        { "arrow: with its wings", arrow, { 0, -wingY, 100, 2 * wingY }, { -6, -wingY - 6, 112, 2 * wingY + 12 } },
        { "text pads its note box", text, { 5, 6, 0, 0 }, { -1, 0, 50.4 + 12, 36.4 + 12 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRectNear(StrokeContentBounds(c.stroke), c.content);
        ExpectRectNear(PaddedBounds(c.stroke), c.padded);
    }
}

TEST(InkStrokeGeometry, TextBoxIsMeasuredOrEstimated)
{
    InkStroke text = MakeInkStroke(InkTool::Text, { { 10, 20 } });
    text.text = "abc";
    // The estimate takes 0.6 of the font size per byte and 1.3 font sizes for the height. For
    // three bytes at size 28 that is 50.4 by 36.4.
    ExpectRectNear(TextStrokeBounds(text), { 10, 20, 50.4, 36.4 });
    text.text = "a";
    text.fontSize = 10;
    // One byte would give a width of 6, but the box is at least one font size wide, hence 10.
    ExpectRectNear(TextStrokeBounds(text), { 10, 20, 10, 13 });
    // The estimate counts bytes, not characters.
    text.text = "\xc3\xa9";
    ExpectRectNear(TextStrokeBounds(text), { 10, 20, 12, 13 });
    EXPECT_EQ(TextStrokeBounds(InkStroke {}), Rect {});

    Tovalin::TextLayoutRequest request;
    request.text = "abc";
    request.fontSize = 20;
    // The stroke still holds other text at size 10, so a match with the measured size shows that
    // the layout wins over the estimate.
    text.textLayout = Tovalin::TextLayout::Create(request);
    const Tovalin::Size measured = text.textLayout->GetSize();
    ExpectRectNear(TextStrokeBounds(text), { 10, 20, measured.width, measured.height });
}

TEST(InkStrokeGeometry, PaddedBoundsTakeInTheMovedCut)
{
    InkStroke stroke = MakeInkStroke(InkTool::Pen, { { 0, 0 }, { 10, 0 } });
    // The cut spans 100 to 120 by 100 to 110, and the transform below moves it to 105 to 125. The
    // expected box ends at 126 and 111, one unit past the moved cut, while its left and top come
    // from the stroke's own padding.
    auto cut = std::make_shared<Tovalin::PathGeometry>(Tovalin::PathGeometry::ParseSvg("M100 100 H120 V110 H100 Z"));
    stroke.cut.geometry = cut;
    stroke.cut.transform = Tovalin::Matrix::Translation(5, 0);
    ExpectRectNear(PaddedBounds(stroke), { -6, -6, 132, 117 });
    // An empty cut adds nothing.
    stroke.cut.geometry = std::make_shared<Tovalin::PathGeometry>();
    ExpectRectNear(PaddedBounds(stroke), { -6, -6, 22, 12 });
}

TEST(InkStrokeGeometry, OutlinesCoverWhatIsDrawn)
{
    // Two sides of thickness 10 need 20 units but the box is only 15 wide, so no hole is left and
    // the area is 15 * 40 = 600.
    InkStroke narrow = MakeInkStroke(InkTool::Rectangle, { { 0, 0 }, { 15, 40 } });
    narrow.thickness = 10;
    InkStroke framed = MakeInkStroke(InkTool::Rectangle, { { 0, 0 }, { 30, 40 } });
    framed.thickness = 10;
    InkStroke filledBox = framed;
    filledBox.shapeMode = InkShapeMode::Fill;
    // The band is centred on the ellipse, so (0, 10) on its left edge is covered. The rectangle's
    // frame, in contrast, lies wholly inside its box.
    InkStroke ring = MakeInkStroke(InkTool::Ellipse, { { 0, 0 }, { 40, 20 } });
    ring.thickness = 2;
    InkStroke disc = ring;
    disc.shapeMode = InkShapeMode::Fill;
    InkStroke text = MakeInkStroke(InkTool::Text, { { 10, 10 } });
    text.text = "abc";
    InkStroke mosaic = MakeInkStroke(InkTool::Mosaic, { { 0, 0 } });
    mosaic.mosaicCells = { { { 0, 0, 12, 12 }, {} }, { { 24, 0, 6, 12 }, {} } };
    InkStroke dot = MakeInkStroke(InkTool::Pen, { { 5, 5 } });
    dot.thickness = 4;
    // The path is rebuilt here but not for the pen stroke below, so the outline has to be right
    // whether or not RebuildPath ran first.
    dot.RebuildPath();
    // The middle point is 3 units off the straight line and the half width is 2, so it falls
    // outside the outline once it is ignored.
    InkStroke line = MakeInkStroke(InkTool::Line, { { 0, 0 }, { 7, 3 }, { 30, 0 } });
    InkStroke pen = MakeInkStroke(InkTool::Pen, { { 0, 0 }, { 30, 0 } });
    struct Case {
        const char* name;
        InkStroke stroke;
        double area;
        std::vector<Point> inside;
        std::vector<Point> outside;
    };
    const Case cases[] = {
        { "narrow rectangle outline is the whole box", narrow, 600, { { 7.5, 20 } }, { { 16, 20 } } },
        { "rectangle outline is a frame inside the box", framed, 1200 - 10 * 20, { { 5, 5 } }, { { 15, 20 }, { 31, 5 } } },
        { "filled rectangle", filledBox, 1200, { { 15, 20 } }, { { 31, 5 } } },
        // A band of width 2 around the ellipse's perimeter (Ramanujan's estimate).
        { "ellipse outline is a ring", ring, 2 * Pi * (3 * 30 - std::sqrt(70.0 * 50.0)), { { 0, 10 } }, { { 20, 10 } } },
        { "filled ellipse", disc, Pi * 20 * 10, { { 20, 10 } }, { { 1, 1 } } },
        { "text is its box", text, 50.4 * 36.4, { { 11, 11 } }, { { 9, 11 } } },
        { "mosaic is its cells", mosaic, 144 + 72, { { 6, 6 }, { 27, 6 } }, { { 18, 6 } } },
        { "single point is a round dot", dot, 4 * Pi, { { 5, 5 } }, { { 7.2, 5 } } },
        { "line runs from the first to the last point", line, 30 * 4 + 4 * Pi, { { 15, 0 } }, { { 7, 3 } } },
        { "pen stroke", pen, 30 * 4 + 4 * Pi, { { 31.9, 0 } }, { { 32.1, 0 } } },
        { "shape with one point is empty", MakeInkStroke(InkTool::Ellipse, { { 1, 1 } }), 0, {}, { { 1, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tovalin::PathGeometry outline = StrokeOutlineGeometry(c.stroke);
        // Half a percent allows for flattened curves. The small constant keeps the row with zero
        // area from demanding an exact 0.
        EXPECT_NEAR(UnitedArea(outline), c.area, c.area * 0.005 + 1e-9);
        for (Point p : c.inside)
            EXPECT_TRUE(Contains(outline, p)) << p.x << "," << p.y;
        for (Point p : c.outside)
            EXPECT_FALSE(Contains(outline, p)) << p.x << "," << p.y;
    }
}

TEST(InkStrokeGeometry, ArrowOutlineUnitesShaftAndHeads)
{
    InkStroke arrow = MakeInkStroke(InkTool::Arrow, { { 0, 0 }, { 100, 0 } });
    arrow.thickness = 4;
    arrow.arrowHeadPlacement = InkArrowHeadPlacement::Both;
    arrow.arrowHeadStyle = InkArrowHeadStyle::Filled;
    const Tovalin::PathGeometry filled = StrokeOutlineGeometry(arrow);
    // Inside a filled head, beside the shaft.
    EXPECT_TRUE(Contains(filled, { 92, 4 }));
    // At 8 units from the tip a filled head reaches 8 * tan(0.55), about 4.9, to each side, while
    // the shaft reaches only 2. A point 4 units off the axis is therefore covered by the head
    // alone.
    EXPECT_TRUE(Contains(filled, { 8, -4 }));
    EXPECT_TRUE(Contains(filled, { 50, 1.9 }));
    EXPECT_FALSE(Contains(filled, { 50, 2.1 }));
    arrow.arrowHeadStyle = InkArrowHeadStyle::Open;
    const Tovalin::PathGeometry open = StrokeOutlineGeometry(arrow);
    // An open head is only its three sides, the shaft stopping at its base.
    EXPECT_TRUE(Contains(filled, { 91.5, 0 }));
    // The point is 8.5 behind the tip, about 4.4 from either slanted side and 5.1 in front of the
    // base line, so strokes with a half width of 2 leave it bare.
    EXPECT_FALSE(Contains(open, { 91.5, 0 }));
    EXPECT_TRUE(Contains(open, { 100, 0 }));
    // A zero-length arrow is a plain dot of the pen.
    InkStroke still = MakeInkStroke(InkTool::Arrow, { { 5, 5 }, { 5, 5 } });
    EXPECT_NEAR(UnitedArea(StrokeOutlineGeometry(still)), 4 * Pi, 0.05);
}

TEST(InkStrokeGeometry, OutlinesOfNonFiniteStrokesFailWithAStatus)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    InkStroke mosaic = MakeInkStroke(InkTool::Mosaic, { { 0, 0 } });
    mosaic.mosaicCells = { { { nan, 0, 12, 12 }, {} } };
    // These coordinates are finite, so the row shows that huge values are refused as well as
    // infinities and NaN.
    InkStroke filledArrow = MakeInkStroke(InkTool::Arrow, { { 0, 0 }, { 1e308, 1e308 } });
    filledArrow.arrowHeadStyle = InkArrowHeadStyle::Filled;
    InkStroke text = MakeInkStroke(InkTool::Text, { { nan, 5 } });
    text.text = "a";
    const InkStroke cases[] = {
        MakeInkStroke(InkTool::Pen, { { 0, 0 }, { inf, 0 } }),
        MakeInkStroke(InkTool::Line, { { 0, 0 }, { nan, 0 } }),
        MakeInkStroke(InkTool::Rectangle, { { 0, 0 }, { inf, 10 } }),
        MakeInkStroke(InkTool::Ellipse, { { nan, 0 }, { 10, 10 } }),
        mosaic,
        filledArrow,
        text,
    };
    for (const InkStroke& stroke : cases) {
        SCOPED_TRACE(static_cast<int>(stroke.kind));
        // The thrown type is the same status type that CombineGeometries returns, so that is what
        // a caller has to catch.
        EXPECT_THROW(StrokeOutlineGeometry(stroke), Tovalin::GeometryOperationStatus);
    }
}

TEST(InkStrokeGeometry, PathCacheIsForFreehandStrokesOnly)
{
    InkStroke pen = MakeInkStroke(InkTool::Pen, { { 1, 2 }, { 11, 2 }, { 11, 12 } });
    pen.RebuildPath();
    ASSERT_TRUE(pen.path);
    // The box is that of the bare centre line, with no thickness added.
    EXPECT_EQ(pen.path->Bounds(), (Rect { 1, 2, 10, 10 }));
    pen.kind = InkTool::Highlighter;
    pen.RebuildPath();
    EXPECT_TRUE(pen.path);
    // The stroke still carries the path from its freehand kind. RebuildPath has to drop it, not
    // merely skip the work, or a stale path would remain.
    pen.kind = InkTool::Line;
    pen.RebuildPath();
    EXPECT_FALSE(pen.path);
    InkStroke empty = MakeInkStroke(InkTool::Pen, {});
    empty.RebuildPath();
    EXPECT_FALSE(empty.path);
    InkStroke broken = MakeInkStroke(InkTool::Pen, { { 1, 2 }, { std::numeric_limits<double>::infinity(), 2 } });
    EXPECT_THROW(broken.RebuildPath(), Tovalin::GeometryOperationStatus);
}

TEST(InkStrokeGeometry, CutGeometryMapsThroughItsTransform)
{
    InkCutGeometry cut;
    EXPECT_FALSE(cut.TransformedGeometry());
    cut.geometry = std::make_shared<Tovalin::PathGeometry>(Tovalin::PathGeometry::ParseSvg("M10 10 H30 V20 H10 Z"));
    // The identity hands out the geometry itself.
    EXPECT_EQ(cut.TransformedGeometry().get(), cut.geometry.get());
    // The box is slightly larger than the geometry on purpose, so the checks ask for a strict
    // overshoot with a small limit.
    const Rect identityBounds = cut.Bounds();
    EXPECT_LT(identityBounds.x, 10);
    EXPECT_GT(identityBounds.x, 9.999);
    EXPECT_GT(identityBounds.Right(), 30);

    cut.transform = Tovalin::Matrix::Translation(100, -5);
    const auto moved = cut.TransformedGeometry();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(Tovalin::Testing::Contains(*moved, { 115, 10 }));
    // This point lies in the cut's original place, so it would still be found if the geometry were
    // returned unmoved.
    EXPECT_FALSE(Tovalin::Testing::Contains(*moved, { 15, 15 }));
    const Rect movedBounds = cut.Bounds();
    EXPECT_LT(movedBounds.x, 110);
    EXPECT_GT(movedBounds.x, 109.99);
    EXPECT_GT(movedBounds.Bottom(), 15);

    cut.transform = Tovalin::Matrix { std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0 };
    EXPECT_THROW(cut.TransformedGeometry(), Tovalin::GeometryOperationStatus);
}

TEST(InkStrokeGeometry, InflateByEpsilonScalesWithMagnitude)
{
    // The step is 2 to the power -20, so these products are exact in double and the tolerance can
    // be 0.
    const double step = 8.0 * std::ldexp(1.0, -23);
    // The largest coordinate is 0.5, yet the margin is a full step, because the magnitude does not
    // go below 1. In the next row the width of 1000 sets the margin for all four sides, and in the
    // last the second argument of 4096 outweighs the rectangle.
    ExpectRectNear(InflateByEpsilon({ 0, 0, 0.5, 0.5 }, 0), { -step, -step, 0.5 + 2 * step, 0.5 + 2 * step }, 0);
    ExpectRectNear(InflateByEpsilon({ 0, 0, 1000, 10 }, 0), { -1000 * step, -1000 * step, 1000 + 2000 * step, 10 + 2000 * step }, 0);
    ExpectRectNear(InflateByEpsilon({ 0, 0, 1, 1 }, 4096), { -4096 * step, -4096 * step, 1 + 8192 * step, 1 + 8192 * step }, 0);
}

TEST(InkStrokeGeometry, DocumentBoundsOnlyForVisibleStrokes)
{
    InkDocument document;
    // An index with no stroke behind it gives an empty result, so callers have to test before they
    // dereference.
    EXPECT_FALSE(document.StrokeBounds(0));
    ASSERT_TRUE(document.AddStroke(MakeInkStroke(InkTool::Line, { { 0, 0 }, { 10, 0 } }), InkFadeMode::Off, document.Now()));
    ASSERT_TRUE(document.StrokeBounds(0));
    ExpectRectNear(*document.StrokeBounds(0), { -6, -6, 22, 12 });
    const std::uint64_t deleted[] = { 0 };
    ASSERT_TRUE(document.DeleteStrokes(deleted));
    EXPECT_FALSE(document.StrokeBounds(0));
}

} // namespace
} // namespace Scrivlet
