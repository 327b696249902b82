/*
 * Derives geometry from ink strokes: cached freehand paths, arrow heads, pens, bounds and filled
 * outlines. StrokeOutlineGeometry picks a builder by stroke kind, while PaddedBounds widens the
 * content or text box into the area used for culling and fading. MakeStrokePen and
 * ComputeArrowHeads serve both the drawing code and the outlines here, so a change to either moves
 * both together. Geometry failures leave as a thrown GeometryOperationStatus. A stroke's path is a
 * cache of its points, so RebuildPath has to run after the points change, or the path has to be
 * reset.
 */
#include "app/ink/InkStrokeGeometry.h"

#include "app/ink/InkDocument.h"
#include "app/ink/InkHitTesting.h"

#include "tovalin/rendering/Geometry.h"
#include "tovalin/rendering/GeometryFlattening.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Scrivlet {

using Tovalin::GeometryOperationStatus;
using Tovalin::Matrix;
using Tovalin::PathGeometry;
using Tovalin::Point;
using Tovalin::Rect;

namespace {

// Deeper ranges keep all their points: the reduction's stack stays small
// whatever the stroke.
constexpr int InkSimplifyMaxDepth = 16;
// In radians, the angle between the shaft and each wing, about 31.5 degrees.
constexpr double InkArrowWingAngle = 0.55;

// Grows the box to take in the point; the box starts as the zero-size box at the first point.
void InkGeometryExtend(double& left, double& top, double& right, double& bottom, Point p) noexcept
{
    // The argument order matters: a coordinate that is not a number compares false, so the edge
    // keeps its value.
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
}

// Throws the status value itself, so a handler has to catch GeometryOperationStatus; one for
// std::exception does not see it.
void InkGeometryThrowIfFailed(GeometryOperationStatus status)
{
    if (status != GeometryOperationStatus::Success)
        throw status;
}

bool InkGeometryIsFinite(Point p) noexcept
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A polyline over the points; views refuse non-finite points with their own exception.
Tovalin::PathView InkGeometryPolyline(const Point* points, std::size_t count)
{
    // Checking before the view is made lets callers here meet a single kind of failure, the status
    // InvalidInput.
    for (std::size_t i = 0; i < count; ++i) {
        if (!InkGeometryIsFinite(points[i]))
            throw GeometryOperationStatus::InvalidInput;
    }
    return Tovalin::PathView(points, count);
}

PathGeometry InkGeometryTriangle(Point tip, const InkArrowHead& head)
{
    // Path building refuses non-finite points with its own exception; geometry here fails with a status.
    if (!InkGeometryIsFinite(tip) || !InkGeometryIsFinite(head.wing1) || !InkGeometryIsFinite(head.wing2))
        throw GeometryOperationStatus::InvalidInput;
    Tovalin::PathGeometryBuilder builder;
    builder.MoveTo(tip);
    builder.LineTo(head.wing1);
    builder.LineTo(head.wing2);
    builder.Close();
    return builder.Build();
}

// Builds one outline by widening the shaft with the pen and then uniting each valid head with it.
// The caller must make sure that there are two points.
PathGeometry InkGeometryArrowOutline(const InkStroke& stroke, const Tovalin::Pen& pen)
{
    const InkArrowHeads heads = ComputeArrowHeads(stroke, pen.Thickness);
    const InkArrowShaft shaft = ArrowShaftEnds(stroke, heads);
    const Point shaftPoints[] = { shaft.start, shaft.end };
    PathGeometry outline = PathFromStroke(InkGeometryPolyline(shaftPoints, 2), pen);
    const auto uniteHead = [&](Point tip, const InkArrowHead& head) {
        if (!head.valid)
            return;
        const PathGeometry triangle = InkGeometryTriangle(tip, head);
        // A filled head adds the triangle itself. Any other style adds only the band the pen
        // leaves along its three edges, so the middle can stay open, as it does when drawn.
        if (stroke.arrowHeadStyle == InkArrowHeadStyle::Filled)
            outline = PathFromCombination(outline, triangle, Tovalin::GeometryCombineMode::Union);
        else
            outline = PathFromCombination(outline, PathFromStroke(triangle, pen), Tovalin::GeometryCombineMode::Union);
    };
    uniteHead(stroke.points.front(), heads.atStart);
    uniteHead(stroke.points.back(), heads.atEnd);
    return outline;
}

PathGeometry InkGeometryRectangleOutline(const Rect& box, double penThickness, InkShapeMode mode)
{
    const Tovalin::RectangleGeometry whole(box);
    // The pen's band lies wholly inside the box: 100 by 50 with thickness 4 loses an inner 92 by
    // 42. A box 8 high has no room for a hole, since the inner height would be 0, so it counts as
    // filled.
    if (mode == InkShapeMode::Fill || box.width <= 2.0 * penThickness || box.height <= 2.0 * penThickness)
        return PathFromGeometry(whole);
    const Tovalin::RectangleGeometry inner(GrowRect(box, -penThickness));
    return PathFromCombination(whole, inner, Tovalin::GeometryCombineMode::Exclude);
}

// Each cell becomes a closed figure of its own and neighbours are not united. No cells give an
// empty path.
PathGeometry InkGeometryMosaicOutline(const std::vector<InkMosaicCell>& cells)
{
    Tovalin::PathGeometryBuilder builder;
    builder.Reserve(cells.size() * 5, cells.size() * 4);
    for (const InkMosaicCell& cell : cells) {
        const Rect& r = cell.bounds;
        // Both corners are tested because a finite position and size can still add up to infinity.
        if (!InkGeometryIsFinite({ r.x, r.y }) || !InkGeometryIsFinite({ r.Right(), r.Bottom() }))
            throw GeometryOperationStatus::InvalidInput;
        builder.MoveTo({ r.x, r.y });
        builder.LineTo({ r.Right(), r.y });
        builder.LineTo({ r.Right(), r.Bottom() });
        builder.LineTo({ r.x, r.Bottom() });
        builder.Close();
    }
    return builder.Build();
}

} // namespace

// Thins a polyline in place with the Ramer-Douglas-Peucker method, using an explicit stack instead
// of recursion. The first and last points always stay. Fewer than three points, or a tolerance
// that is zero, negative or not a number, leave the list unchanged.
void SimplifyPolyline(std::vector<Point>& points, double tolerance)
{
    const std::size_t count = points.size();
    if (count < 3 || !(tolerance > 0.0))
        return;
    struct Range {
        std::size_t first;
        std::size_t last;
        int depth;
    };
    // Distances are compared squared, which avoids a square root per point.
    const double limit = tolerance * tolerance;
    std::vector<bool> keep(count, false);
    keep.front() = true;
    keep.back() = true;
    std::vector<Range> ranges { Range { 0, count - 1, 0 } };
    while (!ranges.empty()) {
        const Range range = ranges.back();
        ranges.pop_back();
        if (range.depth >= InkSimplifyMaxDepth) {
            std::fill(keep.begin() + static_cast<std::ptrdiff_t>(range.first),
                keep.begin() + static_cast<std::ptrdiff_t>(range.last) + 1, true);
            continue;
        }
        const Point a = points[range.first];
        const Point b = points[range.last];
        // Starting at the limit means only a point beyond the tolerance can be chosen. For (0,0),
        // (5,3), (10,0) the middle point has squared distance 9: tolerance 2 keeps it, since 9 >
        // 4, and tolerance 3 drops it, since 9 > 9 is false.
        double farthestDistance = limit;
        std::size_t farthest = range.first;
        for (std::size_t i = range.first + 1; i < range.last; ++i) {
            const double distance = DistanceSquaredToSegment(points[i], a, b);
            if (distance > farthestDistance) {
                farthestDistance = distance;
                farthest = i;
            }
        }
        // No point was far enough out, so everything between the two ends is dropped.
        if (farthest == range.first)
            continue;
        keep[farthest] = true;
        // A range is pushed only if it has a point between its ends; neighbouring points have
        // nothing left to decide.
        if (farthest - range.first > 1)
            ranges.push_back(Range { range.first, farthest, range.depth + 1 });
        if (range.last - farthest > 1)
            ranges.push_back(Range { farthest, range.last, range.depth + 1 });
    }
    // Compacts in place. The write position never passes the read position, so no point is
    // overwritten before it is read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (keep[i])
            points[kept++] = points[i];
    }
    points.resize(kept);
}

// Only pen and highlighter strokes keep a path; for other kinds, or with no points, it is cleared.
// A non-finite point throws before the path is assigned, so the old path is still there
// afterwards.
void InkStroke::RebuildPath()
{
    if ((kind != InkTool::Pen && kind != InkTool::Highlighter) || points.empty()) {
        path.reset();
        return;
    }
    for (const Point& p : points) {
        if (!InkGeometryIsFinite(p))
            throw GeometryOperationStatus::InvalidInput;
    }
    Tovalin::PathGeometryBuilder builder;
    builder.Reserve(points.size() + 1, points.size() + 1);
    builder.MoveTo(points.front());
    // A lone point gets a line to itself, so the round caps draw a dot.
    if (points.size() == 1)
        builder.LineTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        builder.LineTo(points[i]);
    // A new object replaces the old one instead of changing it, so other holders of the old
    // pointer keep the path they had.
    path = std::make_shared<const PathGeometry>(builder.Build());
}

InkArrowHead ComputeArrowHead(Point from, Point tip, double width) noexcept
{
    const double dx = tip.x - from.x;
    const double dy = tip.y - from.y;
    const double length = std::hypot(dx, dy);
    // Points that coincide give no direction, so the default head is returned; callers test valid
    // before using the wings.
    if (!(length > 0.0))
        return {};
    const double angle = std::atan2(dy, dx);
    // Four widths long, but at least 12 and at most 45% of the arrow. The last limit wins, so
    // heads at both ends of a short arrow cannot meet: at length 20 each is 9 long.
    const double headLength = std::min(std::max(4.0 * width, 12.0), 0.45 * length);
    InkArrowHead head;
    // The wings lie headLength back from the tip, turned to either side of the shaft. From (0,0)
    // to (100,0) with width 2 the length is 12, and the wings land near (89.8, 6.3) and (89.8,
    // -6.3).
    head.wing1 = { tip.x - headLength * std::cos(angle - InkArrowWingAngle),
        tip.y - headLength * std::sin(angle - InkArrowWingAngle) };
    head.wing2 = { tip.x - headLength * std::cos(angle + InkArrowWingAngle),
        tip.y - headLength * std::sin(angle + InkArrowWingAngle) };
    head.valid = true;
    return head;
}

InkArrowHeads ComputeArrowHeads(const InkStroke& stroke, double width) noexcept
{
    InkArrowHeads heads;
    if (stroke.kind != InkTool::Arrow || stroke.points.size() < 2)
        return heads;
    const Point first = stroke.points.front();
    const Point last = stroke.points.back();
    // Each test excludes only the opposite placement, so a value that is neither Start nor End
    // gives both heads.
    if (stroke.arrowHeadPlacement != InkArrowHeadPlacement::Start)
        heads.atEnd = ComputeArrowHead(first, last, width);
    if (stroke.arrowHeadPlacement != InkArrowHeadPlacement::End)
        heads.atStart = ComputeArrowHead(last, first, width);
    return heads;
}

// An end with a valid head moves to the midpoint between its wings, and an end without one stays
// on the stroke's point. For the arrow from (0,0) to (100,0) with width 2 the shaft ends near
// (89.8, 0), leaving the tip to the head.
InkArrowShaft ArrowShaftEnds(const InkStroke& stroke, const InkArrowHeads& heads) noexcept
{
    if (stroke.points.empty())
        return {};
    const auto middle = [](const InkArrowHead& head) {
        return Point { (head.wing1.x + head.wing2.x) / 2.0, (head.wing1.y + head.wing2.y) / 2.0 };
    };
    InkArrowShaft shaft { stroke.points.front(), stroke.points.back() };
    if (heads.atStart.valid)
        shaft.start = middle(heads.atStart);
    if (heads.atEnd.valid)
        shaft.end = middle(heads.atEnd);
    return shaft;
}

// A stroke 0.3 thick is drawn and outlined at 1, because both take their pen from MakeStrokePen.
double StrokePenThickness(const InkStroke& stroke) noexcept
{
    // Written so that a thickness that is not a number also gives 1.
    return stroke.thickness > 1.0 ? stroke.thickness : 1.0;
}

// The round caps are needed for more than looks: they turn the zero-length line of a one-point
// path into a dot.
Tovalin::Pen MakeStrokePen(const InkStroke& stroke)
{
    Tovalin::Pen pen;
    pen.Brush = stroke.brush;
    pen.Thickness = StrokePenThickness(stroke);
    pen.StartLineCap = Tovalin::PenLineCap::Round;
    pen.EndLineCap = Tovalin::PenLineCap::Round;
    pen.DashCap = Tovalin::PenLineCap::Flat;
    pen.LineJoin = Tovalin::PenLineJoin::Round;
    pen.MiterLimit = 10.0;
    return pen;
}

// Bounds of the points, cells or arrow wings without the pen's width, which PaddedBounds adds. A
// mosaic without cells falls back to its points.
Rect StrokeContentBounds(const InkStroke& stroke)
{
    if (stroke.points.empty())
        return {};
    const Point first = stroke.points.front();
    if (stroke.kind == InkTool::Rectangle || stroke.kind == InkTool::Ellipse)
        return InkBoxOf(first, stroke.points.back());
    if (stroke.kind == InkTool::Mosaic && !stroke.mosaicCells.empty()) {
        const Rect& seed = stroke.mosaicCells.front().bounds;
        double left = seed.x;
        double top = seed.y;
        double right = seed.Right();
        double bottom = seed.Bottom();
        for (const InkMosaicCell& cell : stroke.mosaicCells) {
            InkGeometryExtend(left, top, right, bottom, { cell.bounds.x, cell.bounds.y });
            InkGeometryExtend(left, top, right, bottom, { cell.bounds.Right(), cell.bounds.Bottom() });
        }
        return Rect { left, top, right - left, bottom - top };
    }
    double left = first.x;
    double top = first.y;
    double right = first.x;
    double bottom = first.y;
    for (const Point& p : stroke.points)
        InkGeometryExtend(left, top, right, bottom, p);
    // The unclamped thickness gives the same heads as the pen's: up to width 3, four widths do not
    // exceed the minimum of 12, so raising 0.3 to 1 changes nothing.
    const InkArrowHeads heads = ComputeArrowHeads(stroke, stroke.thickness);
    for (const InkArrowHead* head : { &heads.atEnd, &heads.atStart }) {
        if (!head->valid)
            continue;
        InkGeometryExtend(left, top, right, bottom, head->wing1);
        InkGeometryExtend(left, top, right, bottom, head->wing2);
    }
    return Rect { left, top, right - left, bottom - top };
}

Rect TextStrokeBounds(const InkStroke& stroke)
{
    if (stroke.points.empty())
        return {};
    const Point origin = stroke.points.front();
    if (stroke.textLayout) {
        const Tovalin::Size size = stroke.textLayout->GetSize();
        // The layout's own size is used as it is, placed with its top left corner at the first
        // point.
        return Rect { origin.x, origin.y, size.width, size.height };
    }
    // Without a layout the box is estimated from the byte length of the text.
    const double width = std::max(static_cast<double>(stroke.text.size()) * stroke.fontSize * 0.6, stroke.fontSize);
    return Rect { origin.x, origin.y, width, stroke.fontSize * 1.3 };
}

// RenderRange skips strokes whose padded bounds miss the cull and uses the same box for its
// opacity layer, so a box that is too small would lose ink on screen.
Rect PaddedBounds(const InkStroke& stroke)
{
    const Rect base = stroke.kind == InkTool::Text ? TextStrokeBounds(stroke) : StrokeContentBounds(stroke);
    // Half the pen lies outside the points, and 3 more is added, with 6 as the least: thickness 4
    // gives 5, raised to 6, and thickness 20 gives 13.
    const double halfPlus = stroke.thickness * 0.5 + 3.0;
    Rect padded = GrowRect(base, halfPlus > 6.0 ? halfPlus : 6.0);
    // The cut has its own transform, so its ink is joined in separately in case it reaches past
    // the box of the points.
    if (stroke.cut.geometry) {
        const Rect cutBounds = stroke.cut.geometry->Bounds();
        if (!cutBounds.IsEmpty())
            padded = Rect::Union(padded, GrowRect(TransformBounds(cutBounds, stroke.cut.transform), 1.0));
    }
    return padded;
}

// Gives the area a stroke covers as a path. The first switch takes the kinds that do not need two
// points; the rest return an empty path when they have fewer. Text is outlined as its box and not
// glyph by glyph, which fits DrawStroke, where a text's cut only clips.
PathGeometry StrokeOutlineGeometry(const InkStroke& stroke)
{
    switch (stroke.kind) {
    case InkTool::Text:
        return PathFromGeometry(Tovalin::RectangleGeometry(TextStrokeBounds(stroke)));
    case InkTool::Mosaic:
        return InkGeometryMosaicOutline(stroke.mosaicCells);
    case InkTool::Pen:
    case InkTool::Highlighter: {
        PathGeometry outline;
        Tovalin::GeometryFlattening::BuildFromPolygons(FreehandOutlinePolygons(stroke), outline);
        return outline;
    }
    default:
        break;
    }
    if (stroke.points.size() < 2)
        return {};
    const Tovalin::Pen pen = MakeStrokePen(stroke);
    const Point first = stroke.points.front();
    const Point last = stroke.points.back();
    switch (stroke.kind) {
    case InkTool::Rectangle:
        return InkGeometryRectangleOutline(InkBoxOf(first, last), pen.Thickness, stroke.shapeMode);
    case InkTool::Ellipse: {
        const Tovalin::EllipseGeometry ellipse(InkBoxOf(first, last));
        return stroke.shapeMode == InkShapeMode::Fill ? PathFromGeometry(ellipse) : PathFromStroke(ellipse, pen);
    }
    case InkTool::Arrow:
        return InkGeometryArrowOutline(stroke, pen);
    // A line, and any kind without a case of its own, becomes the pen's band along the segment
    // from first to last point.
    default: {
        const Point segment[] = { first, last };
        return PathFromStroke(InkGeometryPolyline(segment, 2), pen);
    }
    }
}

// The cached path is preferred, so one left over from older points would give an outline that no
// longer matches them. Without a path the raw points are widened.
ClipperLib::Paths FreehandOutlinePolygons(const InkStroke& stroke)
{
    const Tovalin::Pen pen = MakeStrokePen(stroke);
    ClipperLib::Paths outline;
    if (stroke.path) {
        InkGeometryThrowIfFailed(Tovalin::GeometryFlattening::WidenToPolygons(*stroke.path, pen, outline));
        return outline;
    }
    const Tovalin::PathView polyline = InkGeometryPolyline(stroke.points.data(), stroke.points.size());
    InkGeometryThrowIfFailed(Tovalin::GeometryFlattening::WidenToPolygons(polyline, pen, outline));
    return outline;
}

// The margin grows with the coordinates because rounding error does: a box reaching to 1000 grows
// by about 0.00095 on each side. The floor lets a caller name a larger magnitude than the box
// itself shows.
Rect InflateByEpsilon(const Rect& rect, double floor) noexcept
{
    const double largest = std::max({ 1.0, floor, std::abs(rect.x), std::abs(rect.y), std::abs(rect.x + rect.width),
        std::abs(rect.y + rect.height) });
    // Eight steps of single precision at that magnitude.
    return GrowRect(rect, 8.0 * std::ldexp(1.0, -23) * largest);
}

Rect InkCutGeometry::Bounds() const
{
    if (!geometry)
        return {};
    const Rect bounds = geometry->Bounds();
    if (transform.IsIdentity())
        return InflateByEpsilon(bounds, 0.0);
    const double reachX = std::max(std::abs(bounds.x + bounds.width), std::abs(bounds.x));
    // Large terms can cancel in the transform while their rounding error remains, so the floor
    // sums their magnitudes. A box reaching to x = 10000 and shifted by -10000 ends near 0, yet
    // its floor is 20000 and its margin about 0.019.
    const double reachY = std::max(std::abs(bounds.y + bounds.height), std::abs(bounds.y));
    const Matrix& m = transform;
    const double floor = std::max(std::abs(m.m11) * reachX + std::abs(m.m21) * reachY + std::abs(m.offsetX),
        std::abs(m.m12) * reachX + std::abs(m.m22) * reachY + std::abs(m.offsetY));
    return InflateByEpsilon(TransformBounds(bounds, transform), floor);
}

// With no geometry or an identity transform the shared pointer itself is returned, without copying
// the shape. Otherwise each call builds a new path.
std::shared_ptr<const Tovalin::Geometry> InkCutGeometry::TransformedGeometry() const
{
    if (!geometry || transform.IsIdentity())
        return geometry;
    PathGeometry transformed;
    InkGeometryThrowIfFailed(Tovalin::TransformGeometry(*geometry, transformed, transform));
    return std::make_shared<const PathGeometry>(std::move(transformed));
}

// Transforming by the identity is what turns a rectangle or ellipse into a path with the same
// shape.
PathGeometry PathFromGeometry(const Tovalin::Geometry& geometry)
{
    PathGeometry out;
    InkGeometryThrowIfFailed(Tovalin::TransformGeometry(geometry, out, Matrix::Identity()));
    return out;
}

PathGeometry PathFromStroke(const Tovalin::Geometry& geometry, const Tovalin::Pen& pen)
{
    PathGeometry out;
    InkGeometryThrowIfFailed(Tovalin::WidenGeometry(geometry, pen, out));
    return out;
}

// The order matters for Exclude, where the second geometry is taken out of the first, as the
// rectangle outline does with its inner box.
PathGeometry PathFromCombination(
    const Tovalin::Geometry& first, const Tovalin::Geometry& second, Tovalin::GeometryCombineMode mode)
{
    PathGeometry out;
    InkGeometryThrowIfFailed(Tovalin::CombineGeometries(first, second, mode, out));
    return out;
}

// A negative amount shrinks the box, and nothing here stops a size from passing below zero;
// InkGeometryRectangleOutline tests for that before it calls.
Rect GrowRect(const Rect& rect, double by) noexcept
{
    return Rect { rect.x - by, rect.y - by, rect.width + 2.0 * by, rect.height + 2.0 * by };
}

std::optional<Rect> InkDocument::StrokeBounds(std::uint64_t index) const
{
    if (!IsVisible(index))
        return std::nullopt;
    return PaddedBounds(m_strokes[index]);
}

// An index past the end is ignored, but a stroke with a non-finite point still throws from
// RebuildPath.
void InkDocument::RebuildStrokePath(std::uint64_t index)
{
    if (index < m_strokes.size())
        m_strokes[index].RebuildPath();
}

} // namespace Scrivlet
