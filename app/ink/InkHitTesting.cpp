/*
 * Decides by distance whether an eraser's polyline touches a stroke, and whether a click lands on
 * one. EraserHits chooses a test by the target's kind; outlines and lines are broken into segments
 * for EraserNearSegment, while text and filled rectangles go through EraserTouchesRect.
 * StrokeContainsPoint turns a click into a one-point eraser and reuses EraserHits, except for cut
 * geometry and text, which it tests directly. The box and segment helpers hold no state and also
 * serve the eraser probe.
 */
#include "app/ink/InkHitTesting.h"

#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/rendering/GeometryOperations.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace Scrivlet {

using Tovalin::Point;
using Tovalin::Rect;

namespace {

// Serves both as the limit on a cross product, which is an area, and as the slack on coordinates.
constexpr double HitTestingCollinearEpsilon = 1e-9;

// Gives twice the signed area of the triangle: zero when the three points are in line, otherwise a
// sign telling on which side of origin-a the point b lies.
double HitTestingCross(Point origin, Point a, Point b) noexcept
{
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

// Places p on the segment only if p is already known to be in line with it, so callers check the
// cross product first.
bool HitTestingOnSegmentBox(Point p, Point a, Point b) noexcept
{
    return p.x >= std::min(a.x, b.x) - HitTestingCollinearEpsilon
        && p.x <= std::max(a.x, b.x) + HitTestingCollinearEpsilon
        && p.y >= std::min(a.y, b.y) - HitTestingCollinearEpsilon
        && p.y <= std::max(a.y, b.y) + HitTestingCollinearEpsilon;
}

// Returns -1, 0 or 1. NaN gives 0 and so cannot pass for a crossing.
int HitTestingSign(double value) noexcept
{
    return (value > 0.0) - (value < 0.0);
}

bool HitTestingContainsInclusive(const Rect& rect, Point p) noexcept
{
    return p.x >= rect.x && p.x <= rect.Right() && p.y >= rect.y && p.y <= rect.Bottom();
}

// Measures the four sides only: an eraser deep inside the box misses, as an unfilled rectangle
// needs. EraserTouchesRect adds the interior test.
bool HitTestingNearRectEdges(const InkStroke& eraser, const Rect& box, double radius)
{
    const Point topLeft { box.x, box.y };
    const Point topRight { box.Right(), box.y };
    const Point bottomLeft { box.x, box.Bottom() };
    const Point bottomRight { box.Right(), box.Bottom() };
    return eraser.EraserNearSegment(topLeft, topRight, radius) || eraser.EraserNearSegment(topRight, bottomRight, radius)
        || eraser.EraserNearSegment(bottomRight, bottomLeft, radius)
        || eraser.EraserNearSegment(bottomLeft, topLeft, radius);
}

// Counts touching edges, unlike InkBoxesOverlap, so the early rejection does not drop a stroke
// that just meets the eraser's box.
bool HitTestingBoxesMeet(const Rect& a, const Rect& b) noexcept
{
    return a.x <= b.Right() && b.x <= a.Right() && a.y <= b.Bottom() && b.y <= a.Bottom();
}

bool HitTestingPolyline(const InkStroke& eraser, const std::vector<Point>& points, double radius)
{
    // Long freehand strokes are rejected by their boxes before any segment
    // is measured; the unit of slack keeps rounding on the safe side.
    const double reach = std::max(eraser.thickness * 0.5, 0.5) + radius + 1.0;
    // The whole reach goes on the eraser's box, so the target's is not grown. An eraser 20 thick
    // and a radius of 2 give 10 + 2 + 1 = 13. Short strokes go straight to the segment loop.
    if (points.size() > 8
        && !HitTestingBoxesMeet(InkPointsBox(eraser.points, reach), InkPointsBox(points, 0.0)))
        return false;
    // A single point has no segment for the loop below, so it is measured as one of zero length.
    if (points.size() == 1)
        return eraser.EraserNearSegment(points[0], points[0], radius);
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (eraser.EraserNearSegment(points[i - 1], points[i], radius))
            return true;
    }
    return false;
}

bool HitTestingEllipse(const InkStroke& eraser, const InkStroke& target, double radius)
{
    const Rect box = InkBoxOf(target.points.front(), target.points.back());
    // A box flat in either direction is not hit, which also keeps the divisions below away from
    // zero.
    if (!(box.width > 0.0) || !(box.height > 0.0))
        return false;
    if (target.shapeMode == InkShapeMode::Fill) {
        const double cx = box.x + box.width / 2.0;
        const double cy = box.y + box.height / 2.0;
        for (Point p : eraser.points) {
            // Scales the ellipse to a unit circle. In a 40 by 20 box at the origin, the point
            // (30,10) becomes (0.5, 0), and 0.25 <= 1 puts it inside.
            const double nx = (p.x - cx) / (box.width / 2.0);
            const double ny = (p.y - cy) / (box.height / 2.0);
            if (nx * nx + ny * ny <= 1.0)
                return true;
        }
    }
    // Filled ellipses need this too: an eraser with all its points outside can still cross the
    // shape or come within reach of its edge.
    const std::array<Point, 49> outline = EllipseOutlinePoints(box);
    for (std::size_t i = 1; i < outline.size(); ++i) {
        if (eraser.EraserNearSegment(outline[i - 1], outline[i], radius))
            return true;
    }
    return false;
}

bool HitTestingArrow(const InkStroke& eraser, const InkStroke& target, double radius)
{
    const Point first = target.points.front();
    const Point last = target.points.back();
    if (eraser.EraserNearSegment(first, last, radius))
        return true;
    // Each test excludes just the opposite placement, so a value other than Start and End has both
    // heads tested.
    if (target.arrowHeadPlacement != InkArrowHeadPlacement::Start
        && EraserHitsArrowHead(eraser, target, first, last, radius))
        return true;
    return target.arrowHeadPlacement != InkArrowHeadPlacement::End
        && EraserHitsArrowHead(eraser, target, last, first, radius);
}

} // namespace

Point InkHandlePosition(InkHandle handle, const Rect& bounds) noexcept
{
    const double left = bounds.x;
    const double right = bounds.x + bounds.width;
    const double top = bounds.y;
    const double bottom = bounds.y + bounds.height;
    const double middleX = bounds.x + bounds.width / 2.0;
    const double middleY = bounds.y + bounds.height / 2.0;
    switch (handle) {
    case InkHandle::Left:
        return { left, middleY };
    case InkHandle::Right:
        return { right, middleY };
    case InkHandle::Top:
        return { middleX, top };
    case InkHandle::Bottom:
        return { middleX, bottom };
    case InkHandle::TopLeft:
        return { left, top };
    case InkHandle::TopRight:
        return { right, top };
    case InkHandle::BottomLeft:
        return { left, bottom };
    case InkHandle::BottomRight:
        return { right, bottom };
    // Leaves the switch for the centre of the box, which is only a fallback value.
    case InkHandle::Start:
    case InkHandle::End:
        break;
    }
    return { middleX, middleY };
}

Rect InkBoxOf(Point a, Point b) noexcept
{
    return Rect { std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y) };
}

Rect InkPointsBox(std::span<const Point> points, double grow) noexcept
{
    if (points.empty())
        return Rect {};
    double left = points[0].x;
    double top = points[0].y;
    double right = left;
    double bottom = top;
    for (Point p : points) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    // Growth applies to both sides, hence twice in the size: the lone point (5,5) grown by 2 gives
    // a box at (3,3) with sides of 4.
    return Rect { left - grow, top - grow, right - left + 2.0 * grow, bottom - top + 2.0 * grow };
}

bool InkBoxesOverlap(const Rect& a, const Rect& b) noexcept
{
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

double DistanceSquaredToSegment(Point p, Point a, Point b) noexcept
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    // Clamping makes a point beyond an end measure to that end: for (3,4) and the segment
    // (0,0)-(2,0), t drops from 1.5 to 1 and the result is 1 + 16 = 17. A zero-length segment
    // keeps t at 0 and measures to a, avoiding a division by zero.
    if (lengthSquared > 0.0)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx);
    const double ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

bool SegmentsIntersect(Point p1, Point p2, Point q1, Point q2) noexcept
{
    const double d1 = HitTestingCross(q1, q2, p1);
    const double d2 = HitTestingCross(q1, q2, p2);
    const double d3 = HitTestingCross(p1, p2, q1);
    const double d4 = HitTestingCross(p1, p2, q2);
    // The segments cross properly when each has its ends strictly on opposite sides of the other.
    if (HitTestingSign(d1) * HitTestingSign(d2) < 0 && HitTestingSign(d3) * HitTestingSign(d4) < 0)
        return true;
    // An end lying on the other line makes a product zero, so the test above misses T-shaped
    // touches and overlaps along one line. These are found here.
    return (std::abs(d1) <= HitTestingCollinearEpsilon && HitTestingOnSegmentBox(p1, q1, q2))
        || (std::abs(d2) <= HitTestingCollinearEpsilon && HitTestingOnSegmentBox(p2, q1, q2))
        || (std::abs(d3) <= HitTestingCollinearEpsilon && HitTestingOnSegmentBox(q1, p1, p2))
        || (std::abs(d4) <= HitTestingCollinearEpsilon && HitTestingOnSegmentBox(q2, p1, p2));
}

std::array<Point, 49> EllipseOutlinePoints(const Rect& rect) noexcept
{
    const double cx = rect.x + rect.width / 2.0;
    const double cy = rect.y + rect.height / 2.0;
    std::array<Point, 49> points;
    for (std::size_t k = 0; k < points.size(); ++k) {
        // Starts at the rightmost point and steps by 7.5 degrees. Index 48 completes the turn, so
        // walking neighbouring pairs covers the closed outline.
        const double theta = static_cast<double>(k) * 2.0 * std::numbers::pi / 48.0;
        points[k] = Point { cx + rect.width / 2.0 * std::cos(theta), cy + rect.height / 2.0 * std::sin(theta) };
    }
    return points;
}

bool EraserHitsArrowHead(const InkStroke& eraser, const InkStroke& target, Point from, Point tip, double radius)
{
    const InkArrowHead head = ComputeArrowHead(from, tip, target.thickness);
    if (!head.valid)
        return false;
    // Includes the side joining the wings, so the head is tested as a closed triangle.
    return eraser.EraserNearSegment(tip, head.wing1, radius) || eraser.EraserNearSegment(tip, head.wing2, radius)
        || eraser.EraserNearSegment(head.wing1, head.wing2, radius);
}

bool InkStroke::EraserNearSegment(Point a, Point b, double radius) const
{
    // The eraser's half thickness, at least 0.5, is added to the target's radius. A thickness of
    // 10 and a radius of 1.5 reach 6.5, compared as 42.25 to spare square roots.
    const double reach = std::max(thickness * 0.5, 0.5) + radius;
    const double reachSquared = reach * reach;
    if (points.empty())
        return false;
    if (points.size() == 1)
        return DistanceSquaredToSegment(points[0], a, b) <= reachSquared;
    // Two segments that do not cross are closest at an end of one of them, so the crossing test
    // and four end distances cover every case.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point p0 = points[i - 1];
        const Point p1 = points[i];
        if (SegmentsIntersect(p0, p1, a, b) || DistanceSquaredToSegment(p0, a, b) <= reachSquared
            || DistanceSquaredToSegment(p1, a, b) <= reachSquared || DistanceSquaredToSegment(a, p0, p1) <= reachSquared
            || DistanceSquaredToSegment(b, p0, p1) <= reachSquared)
            return true;
    }
    return false;
}

bool InkStroke::EraserTouchesRect(const Rect& rect) const
{
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return false;
    // Catches an eraser lying wholly inside, which the sides alone would miss. The side test then
    // catches one that crosses with all its points outside.
    for (Point p : points) {
        if (HitTestingContainsInclusive(rect, p))
            return true;
    }
    return HitTestingNearRectEdges(*this, rect, 0.5);
}

bool InkStroke::EraserHits(const InkStroke& target) const
{
    // Must come before front() and back() below, which need at least one point. Eraser strokes are
    // not targets themselves.
    if (points.empty() || target.points.empty() || target.kind == InkTool::Eraser)
        return false;
    // Text is measured by its laid-out bounds rather than its points, and empty text cannot be
    // hit.
    if (target.kind == InkTool::Text)
        return !target.text.empty() && EraserTouchesRect(TextStrokeBounds(target));
    const double radius = std::max(target.thickness * 0.5, 0.5);
    const Point first = target.points.front();
    const Point last = target.points.back();
    switch (target.kind) {
    case InkTool::Pen:
    case InkTool::Highlighter:
    case InkTool::Mosaic:
        return HitTestingPolyline(*this, target.points, radius);
    case InkTool::Arrow:
        return HitTestingArrow(*this, target, radius);
    case InkTool::Ellipse:
        return HitTestingEllipse(*this, target, radius);
    case InkTool::Rectangle:
        if (target.shapeMode == InkShapeMode::Fill)
            return EraserTouchesRect(InkBoxOf(first, last));
        return HitTestingNearRectEdges(*this, InkBoxOf(first, last), radius);
    // Other kinds count as the straight line between their end points; a one-point stroke becomes
    // a zero-length segment.
    default:
        return EraserNearSegment(first, last, radius);
    }
}

bool StrokeContainsPoint(Point point, const InkStroke& stroke)
{
    if (stroke.points.empty() || stroke.kind == InkTool::Eraser)
        return false;
    if (stroke.cut.geometry) {
        // The geometry is stored untransformed, so the click is mapped back into its space
        // instead. A transform without an inverse gives no hit.
        Tovalin::Matrix inverse;
        if (!stroke.cut.transform.TryInvert(inverse))
            return false;
        const Point mapped = inverse.Transform(point);
        const Rect bounds = stroke.cut.geometry->Bounds();
        // Spares the fill query for clicks outside the box.
        if (!HitTestingContainsInclusive(InflateByEpsilon(bounds, 0.0), mapped))
            return false;
        bool contains = false;
        // A failed query counts as a miss here, whereas MayMeet in the eraser probe answers true.
        if (Tovalin::GeometryFillContains(*stroke.cut.geometry, mapped, contains)
            != Tovalin::GeometryOperationStatus::Success)
            return false;
        return contains;
    }
    if (stroke.kind == InkTool::Text) {
        return HitTestingContainsInclusive(GrowRect(TextStrokeBounds(stroke), 6.0), point);
    }
    InkStroke click;
    click.kind = InkTool::Eraser;
    click.points.push_back(point);
    // Doubled because EraserNearSegment halves it again. A stroke 4 thick gives max(8, 10) = 10,
    // so a thickness of 20; one 20 thick gives 16, so 32. EraserHits still adds the stroke's own
    // radius where it measures segments of the stroke.
    click.thickness = 2.0 * std::max(stroke.thickness * 0.5 + 6.0, 10.0);
    return click.EraserHits(stroke);
}

} // namespace Scrivlet
