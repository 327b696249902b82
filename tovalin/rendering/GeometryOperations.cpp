/*
 * Combines, hit-tests and transforms geometries, reporting every outcome as a status. Each
 * operation first converts its input to a path. Combining flattens both paths into integer
 * polygons, drops those that cannot matter and lets Clipper do the boolean work; hit testing
 * counts windings on the flattened contours; transforming keeps the curves and maps their points.
 * Results are built in locals and handed to the caller only on success, so a failed call leaves
 * the output as it was.
 */
#include "tovalin/rendering/GeometryOperations.h"

#include "tovalin/rendering/GeometryFlattening.h"

#include <algorithm>
#include <vector>

namespace Tovalin {

namespace {

// Appends to the output, which may already hold some polygons when this returns false.
bool ToClipperPolygons(const PathView& view, ClipperLib::Paths& out)
{
    for (const GeometryFlattening::Contour& contour : GeometryFlattening::Flatten(view)) {
        ClipperLib::Path polygon;
        if (!GeometryFlattening::ToClipper(contour.points, polygon))
            return false;
        // A fill closes every figure; fewer than three points enclose nothing.
        if (polygon.size() >= 3)
            out.push_back(std::move(polygon));
    }
    return true;
}

// The box of a polygon set, as [left, right] × [top, bottom]; left > right when empty.
struct PolygonBox {
    ClipperLib::cInt left = 0;
    ClipperLib::cInt top = 0;
    ClipperLib::cInt right = -1;
    ClipperLib::cInt bottom = -1;

    // Boxes that only touch count as meeting. The two left-right tests are needed because an empty
    // box, 0 to −1, would otherwise pass the horizontal overlap test against a box from −5 to 5.
    bool Meets(const PolygonBox& other) const noexcept
    {
        return left <= right && other.left <= other.right && left <= other.right && other.left <= right
            && top <= other.bottom && other.top <= bottom;
    }
};

PolygonBox BoxOf(const ClipperLib::Path& polygon) noexcept
{
    PolygonBox box;
    for (const ClipperLib::IntPoint& p : polygon) {
        // An inverted box means no point has been seen yet, so the first point sets all four sides
        // instead of being merged with the default zeros.
        if (box.left > box.right) {
            box = PolygonBox { p.X, p.Y, p.X, p.Y };
            continue;
        }
        box.left = std::min(box.left, p.X);
        box.right = std::max(box.right, p.X);
        box.top = std::min(box.top, p.Y);
        box.bottom = std::max(box.bottom, p.Y);
    }
    return box;
}

PolygonBox BoxOf(const ClipperLib::Paths& polygons) noexcept
{
    PolygonBox box;
    for (const ClipperLib::Path& polygon : polygons) {
        const PolygonBox one = BoxOf(polygon);
        // Merging an empty polygon's default box would stretch the result to the origin.
        if (one.left > one.right)
            continue;
        if (box.left > box.right) {
            box = one;
            continue;
        }
        box.left = std::min(box.left, one.left);
        box.right = std::max(box.right, one.right);
        box.top = std::min(box.top, one.top);
        box.bottom = std::max(box.bottom, one.bottom);
    }
    return box;
}

// A polygon adds winding only inside its box, so one whose box misses the
// other operand cannot change an intersection, nor a difference when it is
// the one subtracted. Leaving such polygons out of the sweep keeps
// cutting a small piece from a long outline in proportion to what is near it.
void KeepPolygonsMeeting(ClipperLib::Paths& polygons, const PolygonBox& other)
{
    std::erase_if(polygons, [&](const ClipperLib::Path& polygon) { return !BoxOf(polygon).Meets(other); });
}

ClipperLib::PolyFillType ToClipperFill(FillRule rule) noexcept
{
    return rule == FillRule::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

// Counts the edges that cross the horizontal line through the point at a larger x: plus one where
// y increases, minus one where it decreases. For the square (0,0), (10,0), (10,10), (0,10) and the
// point (5,5), the edge at x = 10 has side 50 and adds one, while the edge at x = 0 also has side
// 50 but runs the other way and adds nothing. The winding is 1, so the point is inside under
// either rule.
bool WindingContains(const std::vector<GeometryFlattening::Contour>& contours, Point point, FillRule rule) noexcept
{
    int winding = 0;
    for (const GeometryFlattening::Contour& contour : contours) {
        const std::size_t count = contour.points.size();
        if (count < 2)
            continue;
        for (std::size_t i = 0; i < count; ++i) {
            const Point a = contour.points[i];
            // The index wraps round, so an open contour is closed by an edge from its last point
            // to its first, as a fill requires.
            const Point b = contour.points[(i + 1) % count];
            const double side = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
            // One end of the y range is included and the other is not. A vertex level with the
            // point is thus counted for one of two edges passing through it, not both, and
            // horizontal edges never count.
            if (a.y <= point.y) {
                if (b.y > point.y && side > 0.0)
                    ++winding;
            } else if (b.y <= point.y && side < 0.0) {
                --winding;
            }
        }
    }
    // Every crossing changes the winding by one, so its lowest bit is also the parity of the
    // crossings, even when the winding is negative.
    return rule == FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0;
}

Point Apply(const Matrix& m, Point p) noexcept
{
    return m.Transform(p);
}

// Rebuilds the view's verbs with every point mapped; conic weights stay.
GeometryOperationStatus BuildTransformed(const PathView& view, const Matrix& m, PathGeometry& out)
{
    PathGeometryBuilder builder;
    builder.fillRule = view.GetFillRule();
    const auto points = view.Points();
    std::vector<Point> mapped(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        mapped[i] = Apply(m, points[i]);
    const auto inRange = [](Point p) { return InSinglePrecisionRange(p.x) && InSinglePrecisionRange(p.y); };
    if (view.IsPolyline()) {
        for (Point p : mapped) {
            if (!inRange(p))
                return GeometryOperationStatus::InvalidInput;
        }
        builder.Reserve(mapped.size() + 1, mapped.size() + 1);
        for (Point p : mapped)
            builder.LineTo(p);
        // A lone point stays a dot: a move and a line back to itself.
        if (mapped.size() == 1)
            builder.LineTo(mapped[0]);
        out = builder.Build();
        return GeometryOperationStatus::Success;
    }
    builder.Reserve(view.Verbs().size(), points.size());
    std::size_t index = 0;
    for (PathVerb verb : view.Verbs()) {
        const std::size_t used = PathVerbPointCount(verb);
        for (std::size_t i = 0; i < used; ++i) {
            // The third point slot of a conic carries its weight in x and is no position. Its
            // mapped copy means nothing, so it is not range-checked, and the weight is later read
            // from the unmapped points.
            if (verb == PathVerb::Conic && i == 2)
                continue;
            if (!inRange(mapped[index + i]))
                return GeometryOperationStatus::InvalidInput;
        }
        switch (verb) {
        case PathVerb::Move:
            builder.MoveTo(mapped[index]);
            break;
        case PathVerb::Line:
            builder.LineTo(mapped[index]);
            break;
        case PathVerb::Quad:
            // A curve without a preceding move starts at the local origin. That origin must be
            // mapped like the other points: under a translation by (5, 7) the curve starts at (5,
            // 7).
            if (!builder.IsStarted())
                builder.MoveTo(Apply(m, {}));
            builder.QuadTo(mapped[index], mapped[index + 1]);
            break;
        case PathVerb::Cubic:
            if (!builder.IsStarted())
                builder.MoveTo(Apply(m, {}));
            builder.CubicTo(mapped[index], mapped[index + 1], mapped[index + 2]);
            break;
        case PathVerb::Conic:
            if (!builder.IsStarted())
                builder.MoveTo(Apply(m, {}));
            builder.ConicTo(mapped[index], mapped[index + 1], points[index + 2].x);
            break;
        case PathVerb::Close:
            builder.Close();
            break;
        }
        // Verbs and points are separate sequences, so the index has to advance by exactly what
        // this verb consumed, the conic's weight slot included.
        index += used;
    }
    out = builder.Build();
    return GeometryOperationStatus::Success;
}

} // namespace

GeometryOperationStatus CombineGeometries(
    const Geometry& first, const Geometry& second, GeometryCombineMode mode, PathGeometry& out) noexcept
{
    ClipperLib::ClipType operation;
    switch (mode) {
    case GeometryCombineMode::Union:
        operation = ClipperLib::ctUnion;
        break;
    case GeometryCombineMode::Intersect:
        operation = ClipperLib::ctIntersection;
        break;
    case GeometryCombineMode::Xor:
        operation = ClipperLib::ctXor;
        break;
    case GeometryCombineMode::Exclude:
        operation = ClipperLib::ctDifference;
        break;
    default:
        return GeometryOperationStatus::InvalidInput;
    }
    GeometryPath firstPath;
    GeometryOperationStatus status = GeometryToPath(first, firstPath);
    if (status != GeometryOperationStatus::Success)
        return status;
    GeometryPath secondPath;
    status = GeometryToPath(second, secondPath);
    if (status != GeometryOperationStatus::Success)
        return status;
    try {
        ClipperLib::Paths subject;
        ClipperLib::Paths clip;
        if (!ToClipperPolygons(firstPath.View(), subject) || !ToClipperPolygons(secondPath.View(), clip))
            return GeometryOperationStatus::OperationFailed;
        // Union and Xor keep areas that lie far from the other operand, so only these two modes
        // can be pruned. Exclude prunes just the subtracted side, because distant subject polygons
        // belong to the result.
        if (mode == GeometryCombineMode::Intersect || mode == GeometryCombineMode::Exclude) {
            const PolygonBox subjectBox = BoxOf(subject);
            KeepPolygonsMeeting(clip, subjectBox);
            // The clip side was pruned first, so this box covers only the survivors. If none are
            // left, the box is empty and every subject polygon goes too, which leads to the empty
            // result below.
            if (mode == GeometryCombineMode::Intersect)
                KeepPolygonsMeeting(subject, BoxOf(clip));
        }
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
        ClipperLib::Paths result;
        // Clipper reports failure when it was given no edges at all; two
        // empty fills combine to an empty one.
        const bool nothingToClip = subject.empty() && clip.empty();
        // Each operand is filled by its own rule, so an even-odd shape can be combined with a
        // non-zero one.
        if (!nothingToClip && !clipper.Execute(operation, result, ToClipperFill(firstPath.GetFillRule()), ToClipperFill(secondPath.GetFillRule())))
            return GeometryOperationStatus::OperationFailed;
        // Both inputs are read; the output may be one of them.
        PathGeometry combined;
        GeometryFlattening::BuildFromPolygons(result, combined);
        out = std::move(combined);
        return GeometryOperationStatus::Success;
    } catch (...) {
        // The function is noexcept, so an exception that got past this point, such as a failed
        // allocation, would end the program.
        return GeometryOperationStatus::OperationFailed;
    }
}

// Curves are tested as polylines, so the answer close to a curved edge is only as exact as the
// flattening tolerance. The contains flag is written only on success.
GeometryOperationStatus GeometryFillContains(const Geometry& geometry, Point point, bool& contains) noexcept
{
    if (!InSinglePrecisionRange(point.x) || !InSinglePrecisionRange(point.y))
        return GeometryOperationStatus::InvalidInput;
    GeometryPath path;
    const GeometryOperationStatus status = GeometryToPath(geometry, path);
    if (status != GeometryOperationStatus::Success)
        return status;
    try {
        contains = WindingContains(GeometryFlattening::Flatten(path.View()), point, path.GetFillRule());
        return GeometryOperationStatus::Success;
    } catch (...) {
        return GeometryOperationStatus::OperationFailed;
    }
}

GeometryOperationStatus TransformGeometry(const Geometry& geometry, PathGeometry& out, const Matrix& matrix) noexcept
{
    // Checking the matrix alone is not enough, as a scale of 1e30 applied to a coordinate of 1e30
    // gives 1e60. The mapped points are therefore checked again while the path is rebuilt.
    for (double component : { matrix.m11, matrix.m12, matrix.m21, matrix.m22, matrix.offsetX, matrix.offsetY }) {
        if (!InSinglePrecisionRange(component))
            return GeometryOperationStatus::InvalidInput;
    }
    GeometryPath path;
    const GeometryOperationStatus status = GeometryToPath(geometry, path);
    if (status != GeometryOperationStatus::Success)
        return status;
    try {
        // Building into a local lets the output be the same object as the input geometry, and a
        // point found out of range halfway through leaves no partial path behind.
        PathGeometry transformed;
        const GeometryOperationStatus built = BuildTransformed(path.View(), matrix, transformed);
        if (built == GeometryOperationStatus::Success)
            out = std::move(transformed);
        return built;
    } catch (...) {
        return GeometryOperationStatus::OperationFailed;
    }
}

} // namespace Tovalin
