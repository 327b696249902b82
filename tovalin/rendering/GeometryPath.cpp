/*
 * Turns a rectangle, ellipse, path or bare view into one checked PathView, then replays such a
 * view into a PathSink as moves, lines, cubics and closes. GeometryToPath spells the two shapes
 * out into the path's own builder and puts paths and views through CheckView instead.
 * WalkPathAsCubics reads points by running index with no bounds test, so it must be given a view
 * that has passed GeometryToPath.
 */
#include "tovalin/rendering/GeometryPath.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace Tovalin {

namespace {

constexpr double MaxSinglePrecision = 3.4028234663852886e38;

bool PointInRange(Point p) noexcept
{
    return InSinglePrecisionRange(p.X) && InSinglePrecisionRange(p.Y);
}

// Clockwise on screen from the top left: { 10, 20, 30, 40 } gives (10,20), (40,20), (40,60),
// (10,60). A zero size still yields all four corners.
void AppendRectangle(PathGeometryBuilder& builder, const Rect& r)
{
    builder.MoveTo({ r.X, r.Y });
    builder.LineTo({ r.X + r.Width, r.Y });
    builder.LineTo({ r.X + r.Width, r.Y + r.Height });
    builder.LineTo({ r.X, r.Y + r.Height });
    builder.Close();
}

// Four quarter conics, clockwise on screen from the right-hand end.
void AppendEllipse(PathGeometryBuilder& builder, const Rect& r)
{
    // The cosine of 45 degrees, half of each quarter's turn: with this weight a conic whose
    // control point is the box corner traces the ellipse exactly.
    const double w = std::numbers::sqrt2 / 2.0;
    const double left = r.X;
    const double top = r.Y;
    const double right = r.X + r.Width;
    const double bottom = r.Y + r.Height;
    const double cx = r.X + r.Width / 2.0;
    const double cy = r.Y + r.Height / 2.0;
    builder.MoveTo({ right, cy });
    builder.ConicTo({ right, bottom }, { cx, bottom }, w);
    builder.ConicTo({ left, bottom }, { left, cy }, w);
    builder.ConicTo({ left, top }, { cx, top }, w);
    builder.ConicTo({ right, top }, { right, cy }, w);
    builder.Close();
}

GeometryOperationStatus CheckView(const PathView& view) noexcept
{
    // An enum can hold a number that has no enumerator, so the raw value is tested.
    if (static_cast<std::uint8_t>(view.GetFillRule()) > 1)
        return GeometryOperationStatus::InvalidInput;
    for (Point p : view.Points()) {
        if (!PointInRange(p))
            return GeometryOperationStatus::InvalidInput;
    }
    // A view made by hand must not send a walker past its points.
    std::size_t needed = 0;
    for (PathVerb verb : view.Verbs()) {
        // Unknown verbs are turned away before PathVerbPointCount is asked about them.
        if (static_cast<std::uint8_t>(verb) > static_cast<std::uint8_t>(PathVerb::Close))
            return GeometryOperationStatus::InvalidInput;
        needed += PathVerbPointCount(verb);
    }
    // A polyline is walked by its points alone, so its verbs set no demand on their number.
    if (!view.IsPolyline() && needed > view.Points().size())
        return GeometryOperationStatus::InvalidInput;
    // Runs after the count check because it indexes the points. A conic keeps its weight in the X
    // of its third point; zero or less is refused, which keeps 1 + w above zero in the conversion.
    for (std::size_t verb = 0, point = 0; verb < view.Verbs().size(); ++verb) {
        const PathVerb v = view.Verbs()[verb];
        if (v == PathVerb::Conic) {
            const double weight = view.Points()[point + 2].X;
            if (!(weight > 0.0))
                return GeometryOperationStatus::InvalidInput;
        }
        point += PathVerbPointCount(v);
    }
    return GeometryOperationStatus::Success;
}

// A rational quadratic in standard form: ends p0 and p2 weigh 1, and w belongs to the control
// point p1.
struct ConicPiece {
    Point p0;
    Point p1;
    Point p2;
    double w;
};

// The sink must already stand at p0, since only controls and end are sent. The first half goes out
// before the second, so the pieces join end to end.
void EmitConicAsCubics(const ConicPiece& conic, PathSink& sink, int depth)
{
    // Weights approach 1 with each halving: 0.7071 becomes 0.9239, then 0.9808, so an ellipse's
    // quarter ends as four cubics. The depth limit caps one conic at 256.
    if (depth < 8 && std::abs(conic.w - 1.0) > 0.02) {
        // Halve at t = 0.5 in homogeneous form; both halves share the weight.
        const double w = conic.w;
        const double scale = 1.0 / (1.0 + w);
        const Point a { (conic.p0.X + w * conic.p1.X) * scale, (conic.p0.Y + w * conic.p1.Y) * scale };
        const Point b { (w * conic.p1.X + conic.p2.X) * scale, (w * conic.p1.Y + conic.p2.Y) * scale };
        const Point m { (conic.p0.X + 2.0 * w * conic.p1.X + conic.p2.X) * scale * 0.5,
            (conic.p0.Y + 2.0 * w * conic.p1.Y + conic.p2.Y) * scale * 0.5 };
        const double half = std::sqrt((1.0 + w) / 2.0);
        EmitConicAsCubics({ conic.p0, a, m, half }, sink, depth + 1);
        EmitConicAsCubics({ m, b, conic.p2, half }, sink, depth + 1);
        return;
    }
    // Exact for weight 1 (a quad); the circular-arc fit otherwise.
    const double k = 4.0 * conic.w / (3.0 * (1.0 + conic.w));
    const Point c1 { conic.p0.X + k * (conic.p1.X - conic.p0.X), conic.p0.Y + k * (conic.p1.Y - conic.p0.Y) };
    const Point c2 { conic.p2.X + k * (conic.p1.X - conic.p2.X), conic.p2.Y + k * (conic.p1.Y - conic.p2.Y) };
    sink.CubicTo(c1, c2, conic.p2);
}

} // namespace

// NaN and infinities fail; the limit itself passes.
bool InSinglePrecisionRange(double value) noexcept
{
    return std::isfinite(value) && std::abs(value) <= MaxSinglePrecision;
}

// The view is meaningful only after Success. For a path or view it refers to the caller's points,
// so that geometry must outlive its use.
GeometryOperationStatus GeometryToPath(const Geometry& geometry, GeometryPath& out) noexcept
{
    out.m_storage.Clear();
    try {
        if (const auto* rectangle = dynamic_cast<const RectangleGeometry*>(&geometry)) {
            // With both edges in range every corner and midpoint is too, so the built shapes skip
            // CheckView.
            if (!IsRectConvertible(rectangle->GetRect()))
                return GeometryOperationStatus::InvalidInput;
            AppendRectangle(out.m_storage, rectangle->GetRect());
            out.m_view = out.m_storage.View();
            return GeometryOperationStatus::Success;
        }
        if (const auto* ellipse = dynamic_cast<const EllipseGeometry*>(&geometry)) {
            if (!IsRectConvertible(ellipse->GetRect()))
                return GeometryOperationStatus::InvalidInput;
            AppendEllipse(out.m_storage, ellipse->GetRect());
            out.m_view = out.m_storage.View();
            return GeometryOperationStatus::Success;
        }
    } catch (...) {
        // Only an allocation can fail once the rectangle is in range.
        return GeometryOperationStatus::OperationFailed;
    }
    PathView view;
    if (const auto* path = dynamic_cast<const PathGeometry*>(&geometry))
        view = path->View();
    else if (const auto* given = dynamic_cast<const PathView*>(&geometry))
        view = *given;
    else
        return GeometryOperationStatus::Unsupported;
    const GeometryOperationStatus status = CheckView(view);
    if (status != GeometryOperationStatus::Success)
        return status;
    out.m_view = view;
    return GeometryOperationStatus::Success;
}

void WalkPathAsCubics(const PathView& view, PathSink& sink)
{
    const auto points = view.Points();
    if (view.IsPolyline()) {
        if (points.empty())
            return;
        sink.MoveTo(points[0]);
        if (points.size() == 1)
            sink.LineTo(points[0]);
        // No Close follows: a polyline stays open.
        for (std::size_t i = 1; i < points.size(); ++i)
            sink.LineTo(points[i]);
        return;
    }
    Point current;
    Point figureStart;
    bool inFigure = false;
    std::size_t index = 0;
    // A segment with no figure open starts one at the last figure's start, as
    // a path that begins without a move implies.
    const auto ensureFigure = [&] {
        if (!inFigure) {
            sink.MoveTo(figureStart);
            current = figureStart;
            inFigure = true;
        }
    };
    for (PathVerb verb : view.Verbs()) {
        switch (verb) {
        case PathVerb::Move:
            current = figureStart = points[index];
            sink.MoveTo(current);
            inFigure = true;
            break;
        case PathVerb::Line:
            ensureFigure();
            current = points[index];
            sink.LineTo(current);
            break;
        case PathVerb::Quad:
            ensureFigure();
            // A quad is a conic of weight 1, so it is never halved and gives a single cubic.
            EmitConicAsCubics({ current, points[index], points[index + 1], 1.0 }, sink, 0);
            current = points[index + 1];
            break;
        case PathVerb::Cubic:
            ensureFigure();
            sink.CubicTo(points[index], points[index + 1], points[index + 2]);
            current = points[index + 2];
            break;
        case PathVerb::Conic:
            ensureFigure();
            EmitConicAsCubics({ current, points[index], points[index + 1], points[index + 2].X }, sink, 0);
            current = points[index + 1];
            break;
        case PathVerb::Close:
            // A Close with no open figure sends nothing. figureStart is kept, so Move A, Line B,
            // Close, Line C sends a second move to A before the line to C.
            if (inFigure)
                sink.Close();
            inFigure = false;
            current = figureStart;
            break;
        }
        // Advances only after the case has read its points from index.
        index += PathVerbPointCount(verb);
    }
}

bool IsRectConvertible(const Rect& rect) noexcept
{
    // The sums are tested as well as the parts: X = 3e38 and Width = 1e38 each fit, but the right
    // edge at 4e38 does not.
    return InSinglePrecisionRange(rect.X) && InSinglePrecisionRange(rect.Y) && InSinglePrecisionRange(rect.Width)
        && InSinglePrecisionRange(rect.Height) && InSinglePrecisionRange(rect.X + rect.Width)
        && InSinglePrecisionRange(rect.Y + rect.Height) && rect.Width >= 0.0 && rect.Height >= 0.0;
}

} // namespace Tovalin
