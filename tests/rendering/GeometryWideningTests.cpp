/*
 * Checks the outlines that WidenGeometry produces for strokes with various caps, joins and dashes.
 * Short strokes have areas that can be worked out by hand and are measured with FilledArea. Long
 * strokes may come back as overlapping pieces, so they are either united first or probed point by
 * point with Contains, with DistanceToPolyline as an independent answer. That comparison holds
 * because a stroke with round caps and joins covers just the points within half the pen's
 * thickness of its line.
 */
#include "tests/rendering/GeometryTestSupport.h"
#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/Pen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace Tovalin {
namespace {

using Testing::Contains;
using Testing::FilledArea;
using Status = GeometryOperationStatus;

constexpr double Pi = std::numbers::pi;

// Gives start, end and dashes the same cap, because a pen whose start and end caps differ is
// refused as Unsupported. Tests that need other settings change the returned pen.
Pen MakePen(double thickness, PenLineCap cap = PenLineCap::Flat, PenLineJoin join = PenLineJoin::Miter)
{
    Pen pen;
    pen.Thickness = thickness;
    pen.StartLineCap = pen.EndLineCap = pen.DashCap = cap;
    pen.LineJoin = join;
    return pen;
}

// A wrong status does not stop the test; the output is returned as it is and the checks after it
// still run.
PathGeometry Widen(const Geometry& geometry, const Pen& pen)
{
    PathGeometry out;
    EXPECT_EQ(WidenGeometry(geometry, pen, out), Status::Success);
    return out;
}

const Point HorizontalLine[] = { { 0, 0 }, { 10, 0 } };
const Point RightAngle[] = { { 0, 0 }, { 10, 0 }, { 10, 10 } };

TEST(GeometryWidening, RefusesBadPensWithoutOutput)
{
    const PathView line(HorizontalLine, 2);
    struct Case {
        const char* name;
        Pen pen;
        Status status;
    };
    std::vector<Case> cases;
    // Each case changes one thing on an otherwise valid pen of thickness 2, so the expected status
    // can only come from that change.
    const auto add = [&](const char* name, Status status, auto change) {
        Pen pen = MakePen(2);
        change(pen);
        cases.push_back({ name, pen, status });
    };
    add("negative thickness", Status::InvalidInput, [](Pen& p) { p.Thickness = -1; });
    add("NaN miter limit", Status::InvalidInput, [](Pen& p) { p.MiterLimit = std::numeric_limits<double>::quiet_NaN(); });
    add("offset beyond float", Status::InvalidInput, [](Pen& p) { p.DashOffset = -1e39; });
    add("join 3", Status::InvalidInput, [](Pen& p) { p.LineJoin = static_cast<PenLineJoin>(3); });
    add("dash cap -1", Status::InvalidInput, [](Pen& p) { p.DashCap = static_cast<PenLineCap>(-1); });
    add("negative dash", Status::InvalidInput, [](Pen& p) { p.DashArray = { 1, -1 }; });
    // Each dash fits a float, but their sum of 6e38 does not.
    add("dash sum beyond float", Status::InvalidInput, [](Pen& p) { p.DashArray = { 3e38, 3e38 }; });
    add("caps differ", Status::Unsupported, [](Pen& p) { p.StartLineCap = PenLineCap::Round; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathGeometry out = PathGeometry::ParseSvg("M0 0");
        // Taken before the call, so that an output replaced by a refused call is noticed.
        const std::uint64_t id = out.Id();
        EXPECT_EQ(WidenGeometry(line, c.pen, out), c.status);
        EXPECT_EQ(out.Id(), id);
    }
}

TEST(GeometryWidening, ZeroThicknessGivesEmptyGeometry)
{
    // Starts with content to show that zero thickness is a success that clears the output, unlike
    // a refusal, which leaves it as it was.
    PathGeometry out = PathGeometry::ParseSvg("M0 0 L5 5");
    ASSERT_EQ(WidenGeometry(PathView(HorizontalLine, 2), MakePen(0), out), Status::Success);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.Id(), 0u);
}

TEST(GeometryWidening, CapsAndJoinsCoverTheirDesignedArea)
{
    struct Case {
        const char* name;
        const Point* points;
        std::size_t count;
        Pen pen;
        double area;
    };
    // At a right angle the miter reaches sqrt(2), about 1.41 times the half width, which is above
    // this limit, so the corner must fall back to a bevel.
    Pen tightMiter = MakePen(2, PenLineCap::Flat, PenLineJoin::Miter);
    tightMiter.MiterLimit = 1.2;
    // The plain band is 10 * 2 = 20. Square caps lengthen it by 1 at each end, 12 * 2 = 24, and
    // round caps add two half discs of radius 1, which is pi. The bent line starts from 20 + 20 -
    // 1 = 39, to which the corner adds 0.5, 1 or pi / 4.
    const Case cases[] = {
        { "flat", HorizontalLine, 2, MakePen(2, PenLineCap::Flat), 20 },
        { "square", HorizontalLine, 2, MakePen(2, PenLineCap::Square), 24 },
        { "round", HorizontalLine, 2, MakePen(2, PenLineCap::Round), 20 + Pi },
        // Two bands of 20 overlap in a unit square; the outer corner adds
        // a triangle, a full square or a quarter disc.
        { "bevel", RightAngle, 3, MakePen(2, PenLineCap::Flat, PenLineJoin::Bevel), 39.5 },
        { "miter", RightAngle, 3, MakePen(2, PenLineCap::Flat, PenLineJoin::Miter), 40 },
        { "round join", RightAngle, 3, MakePen(2, PenLineCap::Flat, PenLineJoin::Round), 39 + Pi / 4 },
        { "miter beyond limit bevels", RightAngle, 3, tightMiter, 39.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(FilledArea(Widen(PathView(c.points, c.count), c.pen)), c.area, 0.03);
    }
    const PathGeometry bevel = Widen(PathView(RightAngle, 3), MakePen(2, PenLineCap::Flat, PenLineJoin::Bevel));
    // The bevel cuts the outer corner square along the line from (10, -1) to (11, 0). The first
    // point lies on the inner side of that line; the second is beyond it, where only a miter would
    // reach.
    EXPECT_TRUE(Contains(bevel, { 10.2, -0.2 }));
    EXPECT_FALSE(Contains(bevel, { 10.8, -0.8 }));
}

TEST(GeometryWidening, DashesFollowThePatternAndPhase)
{
    const PathView line(HorizontalLine, 2);
    struct Case {
        const char* name;
        std::vector<double> dashes;
        double offset;
        double area;
        std::vector<double> on;
        std::vector<double> off;
    };
    // With phase 1 the line is on at 0 to 1, 3 to 5 and 7 to 9, which sums to 5. Phase -1 swaps
    // the two halves of the pattern, giving 1 to 3, 5 to 7 and 9 to 10, so its probe points are
    // those of the phase case exchanged.
    const Case cases[] = {
        // An odd pattern repeats once: 2 on, 1 off, 2 on, 2 off, 1 on, 2 off.
        { "odd pattern", { 2, 1, 2 }, 0, 5, { 1, 4, 7.5 }, { 2.5, 6, 9 } },
        { "phase", { 2, 2 }, 1, 5, { 0.5, 4, 8 }, { 2, 6, 9.5 } },
        { "negative phase", { 2, 2 }, -1, 5, { 2, 6, 9.5 }, { 0.5, 4, 8 } },
        { "zero sum does not dash", { 0, 0 }, 0, 10, { 5 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pen pen = MakePen(1);
        pen.DashArray = c.dashes;
        pen.DashOffset = c.offset;
        const PathGeometry dashed = Widen(line, pen);
        // The pen has thickness 1, so the area equals the total length that is switched on.
        EXPECT_NEAR(FilledArea(dashed), c.area, 0.01);
        for (double x : c.on)
            EXPECT_TRUE(Contains(dashed, { x, 0.1 })) << x;
        for (double x : c.off)
            EXPECT_FALSE(Contains(dashed, { x, 0.1 })) << x;
    }

    // A single entry does not dash, but the dash cap still applies.
    Pen single = MakePen(2, PenLineCap::Flat);
    single.DashArray = { 3 };
    single.DashCap = PenLineCap::Round;
    // The other caps stay flat, so the extra pi can only come from the dash cap.
    EXPECT_NEAR(FilledArea(Widen(line, single)), 20 + Pi, 0.03);

    // Dashing far too finely is refused rather than exhausting memory.
    const Point longLine[] = { { 0, 0 }, { 1e6, 0 } };
    // A period of 0.002 over a length of 1e6 would make 500 million dashes.
    Pen fine = MakePen(1);
    fine.DashArray = { 0.001, 0.001 };
    PathGeometry out;
    EXPECT_EQ(WidenGeometry(PathView(longLine, 2), fine, out), Status::OperationFailed);
}

TEST(GeometryWidening, ClosedFiguresRingsAndDots)
{
    const PathGeometry frame = Widen(RectangleGeometry({ 0, 0, 10, 10 }), MakePen(2));
    // The stroke reaches 1 to either side of the edge: 12 * 12 outside less 8 * 8 inside.
    EXPECT_NEAR(FilledArea(frame), 144 - 64, 0.01);
    EXPECT_TRUE(Contains(frame, { 0, 5 }));
    // Lies in the mitred corner where the figure starts and ends. Two flat ends instead of a join
    // would leave that spot open.
    EXPECT_TRUE(Contains(frame, { -0.9, -0.9 }));
    EXPECT_FALSE(Contains(frame, { 5, 5 }));

    const PathGeometry ring = Widen(EllipseGeometry({ 0, 0, 20, 20 }), MakePen(2));
    // Radii 11 and 9 give pi * (121 - 81) = 40 pi.
    EXPECT_NEAR(FilledArea(ring), 4 * Pi * 10, 0.5);
    EXPECT_FALSE(Contains(ring, { 10, 10 }));
    EXPECT_TRUE(Contains(ring, { 0, 10 }));

    const Point lone[] = { { 5, 5 } };
    // A single point has no direction but still shows its caps: a disc of radius 2, a square of
    // side 4, or nothing when the cap is flat.
    EXPECT_NEAR(FilledArea(Widen(PathView(lone, 1), MakePen(4, PenLineCap::Round))), 4 * Pi, 0.05);
    EXPECT_NEAR(FilledArea(Widen(PathView(lone, 1), MakePen(4, PenLineCap::Square))), 16, 0.01);
    EXPECT_TRUE(Widen(PathView(lone, 1), MakePen(4, PenLineCap::Flat)).IsEmpty());
    // An outline too large to clip is refused, not thrown.
    PathGeometry huge;
    EXPECT_EQ(WidenGeometry(PathView(HorizontalLine, 2), MakePen(1e30, PenLineCap::Round), huge), Status::OperationFailed);
    // A move alone draws nothing, whatever the cap.
    EXPECT_TRUE(Widen(PathGeometry::ParseSvg("M5 5"), MakePen(4, PenLineCap::Round)).IsEmpty());
    // A line that doubles back on itself keeps its full length.
    EXPECT_NEAR(FilledArea(Widen(PathGeometry::ParseSvg("M0 0 L10 0 L5 0"), MakePen(2))), 20, 0.01);
}

// The distance from a point to the polyline.
double DistanceToPolyline(const std::vector<Point>& points, Point p)
{
    // Stays infinite when there are fewer than two points, as there is no segment to measure.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[i + 1];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double lengthSquared = dx * dx + dy * dy;
        // Projects the point onto the segment and clamps to its ends: for (0, 0) to (10, 0) and
        // the point (12, 0), 1.2 becomes 1 and the distance is 2. A segment of zero length counts
        // as its start point, which avoids a division by zero.
        const double t = lengthSquared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + dx * t - p.x, a.y + dy * t - p.y));
    }
    return best;
}

// Long strokes are merged in runs that overlap where they meet; together
// they must still cover exactly the stroke, seams included.
TEST(GeometryWidening, LongRoundStrokesCoverTheirWholeLength)
{
    const Pen pen = MakePen(4, PenLineCap::Round, PenLineJoin::Round);

    std::vector<Point> straight;
    for (int i = 0; i <= 1000; ++i)
        straight.push_back({ i * 0.5, 7 });
    // Overlapping runs would be counted twice by FilledArea, so a union with an empty geometry
    // merges them before measuring.
    PathGeometry united;
    ASSERT_EQ(CombineGeometries(Widen(PathView(straight.data(), straight.size()), pen), PathGeometry {},
                  GeometryCombineMode::Union, united),
        Status::Success);
    // A band 500 long and 4 wide, plus two half discs of radius 2.
    EXPECT_NEAR(FilledArea(united), 500 * 4 + 4 * Pi, 0.1);

    std::vector<Point> wave;
    for (int i = 0; i < 1500; ++i)
        wave.push_back({ i * 0.5, 100 + 40 * std::sin(i * 0.02) + 3 * std::sin(i * 0.31) });
    const PathGeometry outline = Widen(PathView(wave.data(), wave.size()), pen);
    // Across the stroke along every segment, the seams between runs among them.
    for (std::size_t i = 0; i + 1 < wave.size(); ++i) {
        const Point a = wave[i];
        const Point b = wave[i + 1];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const Point normal { -(b.y - a.y) / length, (b.x - a.x) / length };
        // Away from the segment's middle and ends, so that the probes do not sit on a joint.
        const Point along { a.x + (b.x - a.x) * 0.3, a.y + (b.y - a.y) * 0.3 };
        for (double offset : { -2.3, -1.8, 0.0, 1.8, 2.3 }) {
            const Point p { along.x + normal.x * offset, along.y + normal.y * offset };
            // The expected value comes from the distance to the whole line, not from the offset:
            // on the inner side of a bend, a point 2.3 from this segment can be within 2 of
            // another.
            EXPECT_EQ(Contains(outline, p), DistanceToPolyline(wave, p) < 2.0) << "segment " << i << " offset " << offset;
        }
    }
}

// A shaky hand: steps from a twentieth of a unit to three units, turning
// anywhere up to doubling back, so that bands overlap well past their
// neighbours and joins meet joins. Long enough that its runs are merged on
// several threads. Round joins and caps reach exactly the pen's half width
// from the line, which every run, seam and inner corner must keep.
TEST(GeometryWidening, ShakyRoundStrokesCoverExactlyTheirReach)
{
    const Pen pen = MakePen(6, PenLineCap::Round, PenLineJoin::Round);
    // The fixed seed repeats the same sequence from run to run, but the distributions may map it
    // to other values in another standard library, so no check may depend on exact coordinates.
    std::mt19937 random(62);
    std::uniform_real_distribution<double> stepLength(0.05, 3.0);
    std::uniform_real_distribution<double> turn(-Pi, Pi);
    std::vector<Point> shaky { { 100, 100 } };
    double heading = 0;
    for (int i = 0; i < 600; ++i) {
        // Every seventh step may turn by up to half a circle, the others by a fifth of that, about
        // 36 degrees either way.
        heading += i % 7 == 0 ? turn(random) : turn(random) * 0.2;
        // At least 0.05, so neighbouring points stay apart and the divisions by segment length
        // below are defined.
        const double length = stepLength(random);
        shaky.push_back({ shaky.back().x + length * std::cos(heading), shaky.back().y + length * std::sin(heading) });
    }
    const PathGeometry outline = Widen(PathView(shaky.data(), shaky.size()), pen);
    // Up to 4 along each axis around a reach of 3, so the probes fall on both sides of the
    // outline.
    std::uniform_real_distribution<double> offset(-4.0, 4.0);
    int tested = 0;
    for (std::size_t i = 0; i < shaky.size(); ++i) {
        std::vector<Point> near;
        for (int k = 0; k < 6; ++k)
            near.push_back({ shaky[i].x + offset(random), shaky[i].y + offset(random) });
        // Into the inside of each turn, where the bands overlap.
        if (i > 0 && i + 1 < shaky.size()) {
            const Point a = shaky[i - 1];
            const Point b = shaky[i];
            const Point c = shaky[i + 1];
            const double ab = std::hypot(b.x - a.x, b.y - a.y);
            const double bc = std::hypot(c.x - b.x, c.y - b.y);
            // The outgoing unit direction minus the incoming one points into the turn: (1, 0)
            // followed by (0, 1) gives (-1, 1).
            const Point inward { (c.x - b.x) / bc - (b.x - a.x) / ab, (c.y - b.y) / bc - (b.y - a.y) / ab };
            const double length = std::hypot(inward.x, inward.y);
            // A straight continuation gives a zero vector, which has no inside to probe.
            if (length > 1e-6) {
                for (double reach : { 0.5, 1.2, 2.0, 2.9 })
                    near.push_back({ b.x + inward.x / length * reach, b.y + inward.y / length * reach });
            }
        }
        for (const Point p : near) {
            const double distance = DistanceToPolyline(shaky, p);
            // Arcs are flattened to within a fiftieth of a unit.
            if (std::abs(distance - 3.0) < 0.03)
                continue;
            ++tested;
            EXPECT_EQ(Contains(outline, p), distance < 3.0) << "near point " << i << " at " << p.x << ", " << p.y;
        }
    }
    // There are at most 601 * 6 + 599 * 4 = 6002 probes. This floor makes sure that skipping those
    // close to the edge does not hollow out the test.
    EXPECT_GT(tested, 5000);
}

} // namespace
} // namespace Tovalin
