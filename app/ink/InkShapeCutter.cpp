/*
 * Removes an eraser's swept area from an ink outline, running Clipper on the nearby figures alone
 * where the outline allows it. A cut first splits the shape into figures with a box and a turning
 * direction, then turns the swept area into m_clip and m_reach, and marks the figures near it.
 * Those go into m_subject, are intersected and subtracted, and end up in m_pieces, which Rebuild
 * joins to the untouched figures. The steps pass their results through members, so their order
 * matters, and one cutter cannot serve two cuts at once. An empty optional means the shape is
 * unchanged, while a returned path may hold no figures.
 */
#include "app/ink/InkShapeCutter.h"

#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/rendering/GeometryFlattening.h"
#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/PathGeometryBuilder.h"

#include <algorithm>

namespace Scrivlet {

using Tovalin::GeometryOperationStatus;
using Tovalin::PathGeometry;
using Tovalin::PathVerb;
using Tovalin::Point;
using Tovalin::Rect;

namespace {

// Clipper rounds to its integer grid; a figure this close to the swept area
// may already meet it there.
constexpr double InkShapeCutterSlack = 4.0 / Tovalin::GeometryFlattening::ClipperScale;

// Edges count as meeting, so a box of zero width or height can still be near. A false hit only
// costs Clipper work, but a false miss would leave ink uncut.
bool InkShapeCutterMeets(const Rect& a, const Rect& b) noexcept
{
    return a.x <= b.Right() && b.x <= a.Right() && a.y <= b.Bottom() && b.y <= a.Bottom();
}

// Shared edges count as enclosed. Boxes only approximate containment, so an unrelated figure may
// be taken along, which merely enlarges the subject.
bool InkShapeCutterEncloses(const Rect& outer, const Rect& inner) noexcept
{
    return outer.x <= inner.x && outer.y <= inner.y && inner.Right() <= outer.Right()
        && inner.Bottom() <= outer.Bottom();
}

// What a cut leaves is split in halves once it has more points than the
// first limit, until each part has at most the second: what a later step
// meets, and hands to Clipper, stays small however long a drag grows it, and
// splitting (a pass of Clipper over the whole per level) stays rare.
constexpr std::size_t InkShapeCutterSplitPoints = 2048;
// Lower than the first limit, so one split buys many cuts: 2000 points stay whole, while 3000
// spread evenly go to 1500, 750 and then 375 a part.
constexpr std::size_t InkShapeCutterPiecePoints = 512;
// Bounds the recursion where halving the box does not bring the point count down.
constexpr int InkShapeCutterMaxSplits = 24;
// Pieces narrower than this many units stay whole, however many points they hold.
constexpr ClipperLib::cInt InkShapeCutterNarrowest
    = static_cast<ClipperLib::cInt>(8.0 * Tovalin::GeometryFlattening::ClipperScale);

// Bounds in Clipper's integer units, with both ends belonging to the box.
struct InkShapeCutterBox {
    ClipperLib::cInt left = 0;
    ClipperLib::cInt top = 0;
    ClipperLib::cInt right = 0;
    ClipperLib::cInt bottom = 0;
};

// Reads polygons[0][0] at once, so the list and its first polygon must hold a point; SplitLarge
// returns early on an empty list.
InkShapeCutterBox InkShapeCutterBoxOf(const ClipperLib::Paths& polygons) noexcept
{
    InkShapeCutterBox box { polygons[0][0].X, polygons[0][0].Y, polygons[0][0].X, polygons[0][0].Y };
    for (const ClipperLib::Path& polygon : polygons) {
        for (const ClipperLib::IntPoint& p : polygon) {
            box.left = std::min(box.left, p.X);
            box.right = std::max(box.right, p.X);
            box.top = std::min(box.top, p.Y);
            box.bottom = std::max(box.bottom, p.Y);
        }
    }
    return box;
}

std::size_t InkShapeCutterPointCount(const ClipperLib::Paths& polygons) noexcept
{
    std::size_t count = 0;
    for (const ClipperLib::Path& polygon : polygons)
        count += polygon.size();
    return count;
}

// Converts back to canvas units. A polygon of n points becomes one move, n - 1 lines and a close,
// hence the n + 1 verbs Rebuild reserves for each.
void InkShapeCutterAppend(Tovalin::PathGeometryBuilder& builder, const ClipperLib::Path& polygon)
{
    constexpr double scale = Tovalin::GeometryFlattening::ClipperScale;
    builder.MoveTo({ polygon[0].X / scale, polygon[0].Y / scale });
    for (std::size_t i = 1; i < polygon.size(); ++i)
        builder.LineTo({ polygon[i].X / scale, polygon[i].Y / scale });
    builder.Close();
}

} // namespace

// The sign of the determinant tells. Scaling by (-1, 1) gives -1, a mirror, while (-1, -1) gives
// 1, a half turn that keeps the direction. A matrix that flattens everything gives 0 and counts as
// not keeping it.
bool InkKeepsTurning(const Tovalin::Matrix& matrix) noexcept
{
    return matrix.m11 * matrix.m22 - matrix.m12 * matrix.m21 > 0.0;
}

std::optional<PathGeometry> InkShapeCutter::CutWhole(const Tovalin::Geometry& shape, const PathGeometry& swept)
{
    // The difference alone could not tell a miss from a cut, so the intersection is tested first;
    // merely touching edges leave no area and count as a miss.
    if (PathFromCombination(shape, swept, Tovalin::GeometryCombineMode::Intersect).Bounds().IsEmpty())
        return std::nullopt;
    return PathFromCombination(shape, swept, Tovalin::GeometryCombineMode::Exclude);
}

std::optional<PathGeometry> InkShapeCutter::Cut(const Tovalin::Geometry& shape, const PathGeometry& swept, bool layered)
{
    const auto* path = dynamic_cast<const PathGeometry*>(&shape);
    // ReadFigures comes last because it needs a non-null path and walks all of it. If it gives up
    // halfway, the partial m_figures does no harm: CutWhole is static and the next read clears the
    // list.
    if (!layered || !path || path->GetFillRule() != Tovalin::FillRule::NonZero || !ReadFigures(*path))
        return CutWhole(shape, swept);
    if (!ReadSwept(swept))
        throw GeometryOperationStatus::OperationFailed;
    // The empty check must come first, since ReadSwept leaves m_reach from an earlier cut when
    // nothing is swept.
    if (m_clip.empty() || !MarkFiguresNear())
        return std::nullopt;
    if (!ReadNearFigures(*path))
        throw GeometryOperationStatus::OperationFailed;
    if (!CutNearFigures(swept))
        return std::nullopt;
    return Rebuild(*path);
}

std::optional<PathGeometry> InkShapeCutter::CutPolygons(const ClipperLib::Paths& shape, const PathGeometry& swept)
{
    // Fills m_figures with polygon indices instead of verb and point ranges, so only the Rebuild
    // overload taking polygons may follow.
    ReadPolygons(shape);
    if (!ReadSwept(swept))
        throw GeometryOperationStatus::OperationFailed;
    if (m_clip.empty() || !MarkFiguresNear())
        return std::nullopt;
    m_subject.clear();
    for (const Figure& figure : m_figures) {
        // Copied in Clipper's own integers, with no rounding through doubles. ReadPolygons has
        // already dropped polygons of fewer than three points.
        if (figure.near)
            m_subject.push_back(shape[figure.firstPoint]);
    }
    if (!CutNearFigures(swept))
        return std::nullopt;
    return Rebuild(shape);
}

// Leaves in m_pieces what the swept area leaves of the near figures; false
// when it misses them.
bool InkShapeCutter::CutNearFigures(const PathGeometry& swept)
{
    // Figures can be near and still give no subject, when each has fewer than three points.
    if (m_subject.empty())
        return false;
    const ClipperLib::PolyFillType sweptFill
        = swept.GetFillRule() == Tovalin::FillRule::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    // A piece whose area meets the figures' boxes may still miss their ink;
    // as with the whole shape, only a non-empty intersection makes a cut.
    if (!Execute(ClipperLib::ctIntersection, sweptFill))
        throw GeometryOperationStatus::OperationFailed;
    PathGeometry common;
    Tovalin::GeometryFlattening::BuildFromPolygons(m_result, common);
    if (common.Bounds().IsEmpty())
        return false;
    // Runs on the same m_subject and m_clip, and overwrites the intersection in m_result, which is
    // no longer needed.
    if (!Execute(ClipperLib::ctDifference, sweptFill))
        throw GeometryOperationStatus::OperationFailed;
    m_pieces.clear();
    // SplitLarge only appends, hence the clear before it. It reuses m_clipper but leaves m_result
    // alone, so passing that by reference is sound.
    if (!SplitLarge(m_result, InkShapeCutterSplitPoints, 0))
        throw GeometryOperationStatus::OperationFailed;
    // Also true when the difference left nothing; m_pieces is then empty and Rebuild returns just
    // the figures that were not near.
    return true;
}

// Records each figure as half-open ranges of verbs and points. Move, Line, Line, Close gives verbs
// 0 to 4 and points 0 to 3. False sends the shape to CutWhole.
bool InkShapeCutter::ReadFigures(const PathGeometry& path)
{
    m_figures.clear();
    const std::span<const PathVerb> verbs = path.Verbs();
    const std::span<const Point> points = path.Points();
    std::size_t pointIndex = 0;
    bool open = false;
    // Reads pointIndex by reference, so it has to run before the next Move's point is counted.
    const auto finish = [&](std::size_t verbEnd) {
        Figure& figure = m_figures.back();
        figure.verbEnd = verbEnd;
        figure.pointEnd = pointIndex;
        MeasureFigure(figure, points.subspan(figure.firstPoint, figure.pointEnd - figure.firstPoint));
    };
    for (std::size_t v = 0; v < verbs.size(); ++v) {
        switch (verbs[v]) {
        case PathVerb::Move:
            if (!m_figures.empty())
                finish(v);
            m_figures.push_back(Figure { v, v, pointIndex, pointIndex, {}, true, false });
            ++pointIndex;
            open = true;
            break;
        case PathVerb::Line:
            // A line after a Close has no Move of its own, so the figure's range would lack its
            // starting point.
            if (!open)
                return false;
            ++pointIndex;
            break;
        case PathVerb::Close:
            if (!open)
                return false;
            open = false;
            break;
        default:
            return false;
        }
    }
    // Leftover or lacking points mean the ranges cannot be trusted to match the verbs.
    if (pointIndex != points.size())
        return false;
    // No Move follows the last figure, so it is finished here.
    if (!m_figures.empty())
        finish(verbs.size());
    return true;
}

// The figure's box and which way it turns.
void InkShapeCutter::MeasureFigure(Figure& figure, std::span<const Point> points) noexcept
{
    // Needs at least one point: a path figure has its Move's, and ReadPolygons passes three or
    // more.
    const Point origin = points[0];
    double left = origin.x;
    double top = origin.y;
    double right = origin.x;
    double bottom = origin.y;
    double twiceArea = 0.0;
    // Measured from the first point, which keeps far coordinates from swamping the sum.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point p = points[i];
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        if (i + 1 < points.size()) {
            const Point q = points[i + 1];
            // Sums a fan of triangles around the first point. For (0,0), (2,0), (2,1), (0,1) it
            // adds 2 and 2, twice the area of 2, so the figure is forward; the reverse order gives
            // -4. Edges touching the first point add nothing, so no closing term is needed.
            twiceArea += (p.x - origin.x) * (q.y - origin.y) - (q.x - origin.x) * (p.y - origin.y);
        }
    }
    figure.box = Rect { left, top, right - left, bottom - top };
    // A figure without area counts as forward, so it never sets off the search for layers in
    // MarkFiguresNear.
    figure.forward = twiceArea >= 0.0;
}

// The polygons as figures, measured in the units a path of them would have;
// a polygon of fewer than three points, which such a path leaves out, is skipped.
void InkShapeCutter::ReadPolygons(const ClipperLib::Paths& shape)
{
    constexpr double scale = Tovalin::GeometryFlattening::ClipperScale;
    m_figures.clear();
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const ClipperLib::Path& polygon = shape[i];
        if (polygon.size() < 3)
            continue;
        m_points.clear();
        for (const ClipperLib::IntPoint& p : polygon)
            m_points.push_back({ p.X / scale, p.Y / scale });
        Figure& figure = m_figures.emplace_back();
        // The index in the shape, not in m_figures: the two drift apart once a small polygon is
        // skipped.
        figure.firstPoint = i;
        MeasureFigure(figure, m_points);
    }
}

// False only when a contour cannot be converted. A swept area that encloses nothing is a success
// with an empty m_clip.
bool InkShapeCutter::ReadSwept(const PathGeometry& swept)
{
    m_clip.clear();
    for (const Tovalin::GeometryFlattening::Contour& contour : Tovalin::GeometryFlattening::Flatten(swept.View())) {
        if (!Tovalin::GeometryFlattening::ToClipper(contour.points, m_polygon))
            return false;
        if (m_polygon.size() >= 3)
            m_clip.push_back(m_polygon);
    }
    if (m_clip.empty())
        return true;
    ClipperLib::cInt left = m_clip[0][0].X;
    ClipperLib::cInt right = left;
    ClipperLib::cInt top = m_clip[0][0].Y;
    ClipperLib::cInt bottom = top;
    for (const ClipperLib::Path& polygon : m_clip) {
        for (const ClipperLib::IntPoint& p : polygon) {
            left = std::min(left, p.X);
            right = std::max(right, p.X);
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
        }
    }
    constexpr double scale = Tovalin::GeometryFlattening::ClipperScale;
    // Back in canvas units, to compare with the figures' boxes.
    m_reach = GrowRect(Rect { left / scale, top / scale, (right - left) / scale, (bottom - top) / scale },
        InkShapeCutterSlack);
    return true;
}

// The figures whose boxes meet the swept area, with the holes inside any of
// them and the outers around any hole among them: a layer is never split, so
// what is carried over and what is cut each wind 0 or more everywhere.
bool InkShapeCutter::MarkFiguresNear()
{
    m_pending.clear();
    bool anyBackward = false;
    for (std::size_t i = 0; i < m_figures.size(); ++i) {
        Figure& figure = m_figures[i];
        anyBackward = anyBackward || !figure.forward;
        figure.near = InkShapeCutterMeets(figure.box, m_reach);
        if (figure.near)
            m_pending.push_back(i);
    }
    if (m_pending.empty())
        return false;
    // Without holes no layer has more than one figure to keep together, so the search can be
    // skipped.
    if (!anyBackward)
        return true;
    // Spreads through layers until nothing new is found: an outer brings its holes, and a hole
    // brings the outers around it. Setting near before pushing queues each figure at most once, so
    // the loop ends.
    while (!m_pending.empty()) {
        const Figure figure = m_figures[m_pending.back()];
        m_pending.pop_back();
        for (std::size_t j = 0; j < m_figures.size(); ++j) {
            Figure& other = m_figures[j];
            if (other.near || other.forward == figure.forward)
                continue;
            const bool layered = figure.forward ? InkShapeCutterEncloses(figure.box, other.box)
                                                : InkShapeCutterEncloses(other.box, figure.box);
            if (!layered)
                continue;
            other.near = true;
            m_pending.push_back(j);
        }
    }
    return true;
}

bool InkShapeCutter::ReadNearFigures(const PathGeometry& path)
{
    m_subject.clear();
    const std::span<const Point> points = path.Points();
    for (const Figure& figure : m_figures) {
        if (!figure.near)
            continue;
        m_points.assign(points.begin() + static_cast<std::ptrdiff_t>(figure.firstPoint),
            points.begin() + static_cast<std::ptrdiff_t>(figure.pointEnd));
        if (!Tovalin::GeometryFlattening::ToClipper(m_points, m_polygon))
            return false;
        // A fill closes every figure; fewer than three points enclose nothing.
        if (m_polygon.size() >= 3)
            m_subject.push_back(m_polygon);
    }
    return true;
}

bool InkShapeCutter::Execute(ClipperLib::ClipType operation, ClipperLib::PolyFillType sweptFill)
{
    try {
        m_result.clear();
        // Clipper accumulates paths, so the previous operation's input has to go first.
        m_clipper.Clear();
        m_clipper.AddPaths(m_subject, ClipperLib::ptSubject, true);
        m_clipper.AddPaths(m_clip, ClipperLib::ptClip, true);
        return m_clipper.Execute(operation, m_result, ClipperLib::pftNonZero, sweptFill);
    } catch (...) {
        // Clipper throws on coordinates outside its range, for instance. Callers turn false into
        // the one status they throw.
        return false;
    }
}

// Halves of a Clipper result are Clipper results of their own (outers with
// their holes inside), and they do not overlap, so the pieces fill what the
// whole did.
bool InkShapeCutter::SplitLarge(const ClipperLib::Paths& polygons, std::size_t limit, int depth)
{
    // A half may contain no ink, and the box below needs a point.
    if (polygons.empty())
        return true;
    const InkShapeCutterBox box = InkShapeCutterBoxOf(polygons);
    const bool wide = box.right - box.left >= box.bottom - box.top;
    const ClipperLib::cInt extent = wide ? box.right - box.left : box.bottom - box.top;
    if (InkShapeCutterPointCount(polygons) <= limit || depth >= InkShapeCutterMaxSplits
        || extent < InkShapeCutterNarrowest) {
        m_pieces.insert(m_pieces.end(), polygons.begin(), polygons.end());
        return true;
    }
    // Splits across the longer side. From 100 to 1101 the extent is 1001 and the middle 600.
    const ClipperLib::cInt middle = wide ? box.left + extent / 2 : box.top + extent / 2;
    for (int half = 0; half < 2; ++half) {
        // One unit of margin keeps the rectangle's outer sides off the ink's own edges; only the
        // side set to middle cuts. Both halves use the same middle, so they leave no gap and share
        // no area.
        InkShapeCutterBox part { box.left - 1, box.top - 1, box.right + 1, box.bottom + 1 };
        ClipperLib::cInt& edge = wide ? (half == 0 ? part.right : part.left) : (half == 0 ? part.bottom : part.top);
        edge = middle;
        const ClipperLib::Path rectangle { { part.left, part.top }, { part.right, part.top },
            { part.right, part.bottom }, { part.left, part.bottom } };
        // Local to each half, because the recursion below reuses m_clipper before the second half
        // is cut from polygons.
        ClipperLib::Paths piece;
        try {
            m_clipper.Clear();
            m_clipper.AddPaths(polygons, ClipperLib::ptSubject, true);
            m_clipper.AddPath(rectangle, ClipperLib::ptClip, true);
            if (!m_clipper.Execute(ClipperLib::ctIntersection, piece, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
                return false;
        } catch (...) {
            return false;
        }
        if (!SplitLarge(piece, InkShapeCutterPiecePoints, depth + 1))
            return false;
    }
    return true;
}

PathGeometry InkShapeCutter::Rebuild(const PathGeometry& path) const
{
    const std::span<const PathVerb> verbs = path.Verbs();
    const std::span<const Point> points = path.Points();
    std::size_t verbCount = 0;
    std::size_t pointCount = 0;
    for (const Figure& figure : m_figures) {
        if (figure.near)
            continue;
        verbCount += figure.verbEnd - figure.firstVerb;
        pointCount += figure.pointEnd - figure.firstPoint;
    }
    for (const ClipperLib::Path& polygon : m_pieces) {
        // One verb a point plus the close. Pieces too small to be written are counted too, which
        // only reserves a little more.
        verbCount += polygon.size() + 1;
        pointCount += polygon.size();
    }
    Tovalin::PathGeometryBuilder builder;
    builder.Reserve(verbCount, pointCount);
    for (const Figure& figure : m_figures) {
        if (figure.near)
            continue;
        std::size_t p = figure.firstPoint;
        for (std::size_t v = figure.firstVerb; v < figure.verbEnd; ++v) {
            // Move and Line each consume one point. ReadFigures let no other verb but Close
            // through, so the last branch needs no test.
            if (verbs[v] == PathVerb::Move)
                builder.MoveTo(points[p++]);
            else if (verbs[v] == PathVerb::Line)
                builder.LineTo(points[p++]);
            else
                builder.Close();
        }
    }
    for (const ClipperLib::Path& polygon : m_pieces) {
        if (polygon.size() >= 3)
            InkShapeCutterAppend(builder, polygon);
    }
    return builder.Build();
}

PathGeometry InkShapeCutter::Rebuild(const ClipperLib::Paths& shape) const
{
    std::size_t pointCount = 0;
    std::size_t figureCount = 0;
    for (const Figure& figure : m_figures) {
        if (!figure.near) {
            pointCount += shape[figure.firstPoint].size();
            ++figureCount;
        }
    }
    for (const ClipperLib::Path& polygon : m_pieces) {
        pointCount += polygon.size();
        ++figureCount;
    }
    Tovalin::PathGeometryBuilder builder;
    // Each figure adds one close: polygons of 4 and 3 points need 7 points and 9 verbs.
    builder.Reserve(pointCount + figureCount, pointCount);
    for (const Figure& figure : m_figures) {
        if (!figure.near)
            InkShapeCutterAppend(builder, shape[figure.firstPoint]);
    }
    for (const ClipperLib::Path& polygon : m_pieces) {
        if (polygon.size() >= 3)
            InkShapeCutterAppend(builder, polygon);
    }
    return builder.Build();
}

} // namespace Scrivlet
