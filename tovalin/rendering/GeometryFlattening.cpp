/*
 * Turns paths into polylines and converts between those and Clipper's integer polygons. A path
 * walk feeds lines and cubics to a sink, which collects one contour per move and marks the points
 * where segments meet. The conversion to integers scales up and rounds, and the way back divides
 * by the same scale, so both directions must share one factor.
 */
#include "tovalin/rendering/GeometryFlattening.h"

#include <algorithm>
#include <cmath>

namespace Tovalin::GeometryFlattening {

namespace {

// Beyond this a coordinate times the scale no longer fits Clipper's range.
constexpr double MaxClipperCoordinate = 1.0e15;
// Bounds the points one curve can produce; the cap takes effect once the second difference passes
// about 26,667 units.
constexpr int MaxCurveSteps = 1000;

// The contour list belongs to the caller and must outlive the sink. A move has to come first,
// since the other calls all write to the last contour.
class FlatteningSink final : public PathSink {
public:
    explicit FlatteningSink(std::vector<Contour>& contours) noexcept : m_contours(contours) { }

    void MoveTo(Point p) override
    {
        m_contours.emplace_back();
        Append(p, true);
        m_current = p;
    }
    void LineTo(Point p) override
    {
        m_contours.back().hasSegment = true;
        Append(p, true);
        m_current = p;
    }
    void CubicTo(Point c1, Point c2, Point end) override
    {
        m_contours.back().hasSegment = true;
        const Point p0 = m_current;
        // The second differences bound how far the chords stray from the curve.
        const double ddx = std::max(std::abs(p0.X - 2.0 * c1.X + c2.X), std::abs(c1.X - 2.0 * c2.X + end.X));
        const double ddy = std::max(std::abs(p0.Y - 2.0 * c1.Y + c2.Y), std::abs(c1.Y - 2.0 * c2.Y + end.Y));
        const double dd = std::hypot(ddx, ddy);
        // A cubic split into n equal steps strays at most 0.75 × dd / n² from its chords, solved
        // here for n. For (0,0), (0,10), (10,10), (10,0), dd is about 14.14, which gives 23.03 and
        // so 24 steps. A straight, evenly spaced curve gives 0 and is raised to 1.
        const double wanted = std::ceil(std::sqrt(0.75 * dd / Tolerance));
        // The value is limited before the cast because converting a double too large for an int is
        // undefined. Infinity and NaN take the full step count.
        const int steps = std::isfinite(wanted) ? std::clamp(static_cast<int>(std::min(wanted, 1.0e6)), 1, MaxCurveSteps)
                                                : MaxCurveSteps;
        for (int i = 1; i < steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double u = 1.0 - t;
            const double a = u * u * u;
            const double b = 3.0 * u * u * t;
            const double c = 3.0 * u * t * t;
            const double d = t * t * t;
            Append({ a * p0.X + b * c1.X + c * c2.X + d * end.X, a * p0.Y + b * c1.Y + c * c2.Y + d * end.Y }, false);
        }
        // The end point is stored as given, not evaluated, so the next segment joins without
        // rounding error.
        Append(end, true);
        m_current = end;
    }
    void Close() override
    {
        m_contours.back().hasSegment = true;
        m_contours.back().closed = true;
    }

private:
    // Keeps points and corners the same length, index for index.
    void Append(Point p, bool corner)
    {
        m_contours.back().points.push_back(p);
        m_contours.back().corners.push_back(corner);
    }

    std::vector<Contour>& m_contours;
    Point m_current;
};

} // namespace

std::vector<Contour> Flatten(const PathView& view)
{
    std::vector<Contour> contours;
    FlatteningSink sink(contours);
    WalkPathAsCubics(view, sink);
    return contours;
}

bool ToClipper(const std::vector<Point>& points, ClipperLib::Path& out)
{
    out.clear();
    out.reserve(points.size());
    for (Point p : points) {
        // The negated comparison also refuses NaN, for which a plain greater-than test would be
        // false. On refusal the output may hold the points converted so far.
        if (!(std::abs(p.X) <= MaxClipperCoordinate) || !(std::abs(p.Y) <= MaxClipperCoordinate))
            return false;
        const ClipperLib::IntPoint q { static_cast<ClipperLib::cInt>(std::llround(p.X * ClipperScale)),
            static_cast<ClipperLib::cInt>(std::llround(p.Y * ClipperScale)) };
        // Neighbours that round to the same integer point are merged: 1.0 and 1.0004 both become
        // 1024.
        if (out.empty() || !(out.back() == q))
            out.push_back(q);
    }
    return true;
}

void BuildFromPolygons(const ClipperLib::Paths& polygons, PathGeometry& out)
{
    PathGeometryBuilder builder;
    std::size_t pointCount = 0;
    for (const ClipperLib::Path& polygon : polygons)
        pointCount += polygon.size();
    // A polygon of n points takes one move, n − 1 lines and a close, hence one verb more than its
    // points.
    builder.Reserve(pointCount + polygons.size(), pointCount);
    for (const ClipperLib::Path& polygon : polygons) {
        if (polygon.size() < 3)
            continue;
        builder.MoveTo({ polygon[0].X / ClipperScale, polygon[0].Y / ClipperScale });
        for (std::size_t i = 1; i < polygon.size(); ++i)
            builder.LineTo({ polygon[i].X / ClipperScale, polygon[i].Y / ClipperScale });
        builder.Close();
    }
    out = builder.Build();
}

} // namespace Tovalin::GeometryFlattening
