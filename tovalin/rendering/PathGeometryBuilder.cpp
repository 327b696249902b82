/*
 * Builds a path as a verb list plus a point list while widening a bounding box to the places where
 * its curves really turn. A segment call checks its input, makes room in both arrays, pushes,
 * updates the bounds from the current point and only then moves that point. Elliptical arcs are
 * stored as conics. A curve or arc needs a started figure, and the same started flag tells whether
 * the box holds a point yet. Build hands the arrays to a geometry with a fresh id and resets the
 * builder.
 */
#include "tovalin/rendering/PathGeometryBuilder.h"

#include "tovalin/rendering/GeometryMessages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Tovalin {

namespace {

// Starts at 1 because 0 marks a geometry that was never built.
std::atomic<std::uint64_t> s_nextGeometryId { 1 };

bool IsFinitePoint(Point p) noexcept
{
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

void RequireFinite(std::initializer_list<Point> points)
{
    for (Point p : points) {
        if (!IsFinitePoint(p))
            throw std::invalid_argument(GeometryMessages::NonFiniteCoordinates);
    }
}

// The negated comparison also rejects NaN, which would pass a plain test for weight <= 0.
void RequireWeight(double weight)
{
    if (!(weight > 0.0) || !std::isfinite(weight))
        throw std::invalid_argument(GeometryMessages::BadConicWeight);
}

// Roots of a*t^2 + b*t + c, normalised first so that large coefficients
// neither overflow nor lose the discriminant.
int SolveQuadratic(double a, double b, double c, std::array<double, 2>& roots) noexcept
{
    // A linear equation has one root. With b zero as well the derivative is constant, so there is
    // no single turning point to report.
    if (a == 0.0) {
        if (b == 0.0)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    // The scale cannot be zero here because a is not.
    const double scale = std::max({ std::abs(a), std::abs(b), std::abs(c) });
    a /= scale;
    b /= scale;
    c /= scale;
    const double d = b * b - 4.0 * a * c;
    if (d < 0.0)
        return 0;
    // Giving the square root the sign of b makes the two add up rather than cancel, and the second
    // root then follows from the product c / a. For t^2 - 3t + 2 the scaled values are 1/3, -1 and
    // 2/3, so d is 1/9, q is 2/3 and the roots are 2 and 1.
    const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
    if (q != 0.0) {
        roots[0] = q / a;
        roots[1] = c / q;
        return 2;
    }
    roots[0] = -b / (2.0 * a);
    return 1;
}

// Parameters strictly inside (0, 1) where one coordinate of a conic (weight 1: a quad) turns.
int ConicExtrema(double p0, double p1, double p2, double w, std::array<double, 2>& roots) noexcept
{
    // The coordinate is N/D with N = f*t^2 + k*t + p0 and D = 1 - g*t + g*t^2. In N'D - ND' the
    // cubic terms cancel, which leaves the quadratic solved here. With weight 1, g is 0 and the
    // linear case applies: coordinates 0, 10, 0 give f = -20, k = 20 and a turn at t = 0.5.
    const double f = p0 - 2.0 * w * p1 + p2;
    const double g = 2.0 * (1.0 - w);
    const double k = 2.0 * (w * p1 - p0);
    return SolveQuadratic(-g * (f + k), 2.0 * (f - g * p0), k + g * p0, roots);
}

// Solves the cubic's derivative divided by three. Roots outside the curve's range can come back,
// so the caller filters them.
int CubicExtrema(double p0, double p1, double p2, double p3, std::array<double, 2>& roots) noexcept
{
    return SolveQuadratic(-p0 + 3.0 * p1 - 3.0 * p2 + p3, 2.0 * (p0 - 2.0 * p1 + p2), p1 - p0, roots);
}

Point EvaluateConic(Point p0, Point p1, Point p2, double w, double t) noexcept
{
    const double u = 1.0 - t;
    const double a = u * u;
    const double b = 2.0 * w * u * t;
    const double c = t * t;
    // The weights sum to 1 only when w is 1, so a true conic needs this division.
    const double d = a + b + c;
    return Point { (a * p0.X + b * p1.X + c * p2.X) / d, (a * p0.Y + b * p1.Y + c * p2.Y) / d };
}

Point EvaluateCubic(Point p0, Point p1, Point p2, Point p3, double t) noexcept
{
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3.0 * u * u * t;
    const double c = 3.0 * u * t * t;
    const double d = t * t * t;
    return Point { a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y };
}

// The curve's ends are left out because they enter the bounds on their own.
bool InOpenUnitInterval(double t) noexcept
{
    return t > 0.0 && t < 1.0;
}

// One conic of a split arc. Its start is not stored: it is the end of the segment before, or the
// current point for the first.
struct ArcSegment {
    Point control;
    Point end;
    double weight = 1.0;
};

} // namespace

void PathGeometryBuilder::GrowVerbs(std::size_t extra)
{
    const std::size_t needed = m_verbs.size() + extra;
    if (needed <= m_verbs.capacity())
        return;
    // Doubling keeps repeated small appends from reallocating each time, since reserve may
    // allocate just what is asked. A full capacity of 16 with one extra verb becomes 32, not 17.
    m_verbs.reserve(std::max({ std::size_t { 16 }, m_verbs.capacity() * 2, needed }));
}

void PathGeometryBuilder::GrowPoints(std::size_t extra)
{
    const std::size_t needed = m_points.size() + extra;
    if (needed <= m_points.capacity())
        return;
    m_points.reserve(std::max({ std::size_t { 32 }, m_points.capacity() * 2, needed }));
}

// The first point sets an empty box at its own position, so the origin is not pulled into the
// bounds. This is also the place where the builder becomes started.
void PathGeometryBuilder::AddToBounds(Point p) noexcept
{
    if (!m_started) {
        m_bounds = Rect { p.X, p.Y, 0.0, 0.0 };
        m_started = true;
        return;
    }
    const double x = std::min(m_bounds.X, p.X);
    const double y = std::min(m_bounds.Y, p.Y);
    const double right = std::max(p.X, m_bounds.X + m_bounds.Width);
    const double bottom = std::max(p.Y, m_bounds.Y + m_bounds.Height);
    m_bounds = Rect { x, y, right - x, bottom - y };
}

// Control points may lie well outside the curve, so only the turning points in x and y and the end
// are added. The start p0 has to be in the box already, which holds for the current point.
void PathGeometryBuilder::AddCurveToBounds(Point p0, Point control, Point end, double weight) noexcept
{
    std::array<double, 2> roots {};
    int count = ConicExtrema(p0.X, control.X, end.X, weight, roots);
    for (int i = 0; i < count; ++i) {
        if (InOpenUnitInterval(roots[i]))
            AddToBounds(EvaluateConic(p0, control, end, weight, roots[i]));
    }
    count = ConicExtrema(p0.Y, control.Y, end.Y, weight, roots);
    for (int i = 0; i < count; ++i) {
        if (InOpenUnitInterval(roots[i]))
            AddToBounds(EvaluateConic(p0, control, end, weight, roots[i]));
    }
    AddToBounds(end);
}

void PathGeometryBuilder::AddCubicToBounds(Point p0, Point control1, Point control2, Point end) noexcept
{
    std::array<double, 2> roots {};
    int count = CubicExtrema(p0.X, control1.X, control2.X, end.X, roots);
    for (int i = 0; i < count; ++i) {
        if (InOpenUnitInterval(roots[i]))
            AddToBounds(EvaluateCubic(p0, control1, control2, end, roots[i]));
    }
    count = CubicExtrema(p0.Y, control1.Y, control2.Y, end.Y, roots);
    for (int i = 0; i < count; ++i) {
        if (InOpenUnitInterval(roots[i]))
            AddToBounds(EvaluateCubic(p0, control1, control2, end, roots[i]));
    }
    AddToBounds(end);
}

// Starts a new figure and remembers its first point for Close. The point counts towards the bounds
// even when no segment follows.
void PathGeometryBuilder::MoveTo(Point p)
{
    RequireFinite({ p });
    GrowVerbs(1);
    GrowPoints(1);
    m_verbs.push_back(PathVerb::Move);
    m_points.push_back(p);
    AddToBounds(p);
    m_currentPoint = p;
    m_figureStart = p;
}

void PathGeometryBuilder::LineTo(Point p)
{
    if (!m_started) {
        MoveTo(p);
        return;
    }
    RequireFinite({ p });
    GrowVerbs(1);
    GrowPoints(1);
    m_verbs.push_back(PathVerb::Line);
    m_points.push_back(p);
    AddToBounds(p);
    m_currentPoint = p;
}

void PathGeometryBuilder::QuadTo(Point control, Point end)
{
    RequireFinite({ control, end });
    if (!m_started)
        throw std::logic_error(GeometryMessages::CurveWithoutMove);
    // Room in both arrays is made before the first push, so a failed allocation cannot leave a
    // verb without its points.
    GrowVerbs(1);
    GrowPoints(2);
    m_verbs.push_back(PathVerb::Quad);
    m_points.push_back(control);
    m_points.push_back(end);
    AddCurveToBounds(m_currentPoint, control, end, 1.0);
    m_currentPoint = end;
}

void PathGeometryBuilder::CubicTo(Point control1, Point control2, Point end)
{
    RequireFinite({ control1, control2, end });
    if (!m_started)
        throw std::logic_error(GeometryMessages::CurveWithoutMove);
    GrowVerbs(1);
    GrowPoints(3);
    m_verbs.push_back(PathVerb::Cubic);
    m_points.push_back(control1);
    m_points.push_back(control2);
    m_points.push_back(end);
    AddCubicToBounds(m_currentPoint, control1, control2, end);
    m_currentPoint = end;
}

void PathGeometryBuilder::ConicTo(Point control, Point end, double weight)
{
    if (!m_started)
        throw std::logic_error(GeometryMessages::CurveWithoutMove);
    RequireWeight(weight);
    RequireFinite({ control, end });
    GrowVerbs(1);
    GrowPoints(3);
    AppendConic(control, end, weight);
}

// Expects checked input and room for one verb and three points, which ConicTo and ArcTo arrange
// beforehand.
void PathGeometryBuilder::AppendConic(Point control, Point end, double weight)
{
    m_verbs.push_back(PathVerb::Conic);
    m_points.push_back(control);
    m_points.push_back(end);
    m_points.push_back(Point { weight, 0.0 });
    AddCurveToBounds(m_currentPoint, control, end, weight);
    m_currentPoint = end;
}

// Finds the ellipse's centre and its start and end angles from the two end points, then cuts the
// sweep into conics. Zero radii give a straight line, and an end equal to the current point adds
// nothing.
void PathGeometryBuilder::ArcTo(Size radii, double xAxisRotationDegrees, bool largeArc, bool sweep, Point end)
{
    if (!IsFinitePoint(end) || !std::isfinite(radii.Width) || !std::isfinite(radii.Height)
        || !std::isfinite(xAxisRotationDegrees))
        throw std::invalid_argument(GeometryMessages::NonFiniteCoordinates);
    if (!m_started)
        throw std::logic_error(GeometryMessages::ArcWithoutMove);

    double rx = std::abs(radii.Width);
    double ry = std::abs(radii.Height);
    if (rx == 0.0 || ry == 0.0) {
        LineTo(end);
        return;
    }
    const Point p0 = m_currentPoint;
    if (end == p0)
        return;

    // Endpoint to centre parameterisation of an SVG arc.
    const double phi = std::fmod(xAxisRotationDegrees, 360.0) * std::numbers::pi / 180.0;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double u = (p0.X - end.X) / 2.0;
    const double v = (p0.Y - end.Y) / 2.0;
    // Half the chord, turned into the ellipse's own axes. The start lies at (x1, y1) and the end
    // at (-x1, -y1) around the chord's midpoint.
    const double x1 = c * u + s * v;
    const double y1 = c * v - s * u;

    // Radii too small to span the chord are enlarged evenly until they just reach. Radii of 1 from
    // (0, 0) to (4, 0) give lambda 2, so both become 2 and the centre falls on (2, 0).
    const double lambda = std::hypot(x1 / rx, y1 / ry);
    if (lambda > 1.0) {
        rx *= lambda;
        ry *= lambda;
    }
    if (!std::isfinite(rx) || !std::isfinite(ry))
        throw std::invalid_argument(GeometryMessages::ArcOutOfRange);
    const double e = (y1 / ry) * (y1 / ry) + (x1 / rx) * (x1 / rx);
    if (!std::isfinite(e) || e <= 0.0)
        throw std::invalid_argument(GeometryMessages::ArcOutOfRange);
    // Rounding can put e slightly above 1 after the enlargement, and the max keeps the square root
    // real.
    double k = std::sqrt(std::max(0.0, (1.0 - e) / e));
    // Two ellipses pass through both points, with centres on opposite sides of the chord. The two
    // flags together choose one.
    if (largeArc == sweep)
        k = -k;
    const double cx1 = k * rx * y1 / ry;
    const double cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (end.X + p0.X) / 2.0;
    const double cy = s * cx1 + c * cy1 + (end.Y + p0.Y) / 2.0;
    if (!std::isfinite(cx) || !std::isfinite(cy))
        throw std::invalid_argument(GeometryMessages::NonFiniteCoordinates);

    const double theta1 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    const double theta2 = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
    double delta = theta2 - theta1;
    if (!std::isfinite(theta1) || !std::isfinite(delta))
        throw std::invalid_argument(GeometryMessages::ArcOutOfRange);
    // atan2 gives the angles only up to a full turn, so the difference is shifted until its sign
    // matches the sweep direction.
    if (sweep && delta < 0.0)
        delta += 2.0 * std::numbers::pi;
    else if (!sweep && delta > 0.0)
        delta -= 2.0 * std::numbers::pi;

    // A half turn gives two segments and a quarter turn one. Keeping each near a quarter turn or
    // less keeps the cosine used as its weight well above zero.
    const std::size_t count
        = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::abs(delta) / (std::numbers::pi / 2.0))));

    // Every segment is computed and checked before the first is appended, so
    // a failing arc leaves the path as it was.
    // A full turn needs four segments; one more absorbs rounding in the count.
    std::array<ArcSegment, 5> segments {};
    const std::size_t segmentCount = std::min(count, segments.size());
    for (std::size_t i = 0; i < segmentCount; ++i) {
        const double a = theta1 + delta * static_cast<double>(i) / static_cast<double>(segmentCount);
        const double b = theta1 + delta * static_cast<double>(i + 1) / static_cast<double>(segmentCount);
        const double w = std::cos((b - a) / 2.0);
        const double m = (a + b) / 2.0;
        ArcSegment& segment = segments[i];
        segment.weight = w;
        // The last segment ends on the caller's exact point, so rounding in the angles cannot
        // leave a gap before the next segment.
        segment.end = i + 1 == segmentCount
            ? end
            : Point { cx + c * rx * std::cos(b) - s * ry * std::sin(b), cy + s * rx * std::cos(b) + c * ry * std::sin(b) };
        // The control point is where the tangents at both ends meet: the point at the middle
        // angle, pushed out from the centre by 1 / w.
        segment.control = Point { cx + c * rx * std::cos(m) / w - s * ry * std::sin(m) / w,
            cy + s * rx * std::cos(m) / w + c * ry * std::sin(m) / w };
        RequireWeight(w);
        RequireFinite({ segment.control, segment.end });
    }
    GrowVerbs(segmentCount);
    GrowPoints(3 * segmentCount);
    for (std::size_t i = 0; i < segmentCount; ++i)
        AppendConic(segments[i].control, segments[i].end, segments[i].weight);
}

// Does nothing before the first figure. Afterwards the builder stays started, so a following
// LineTo continues from the figure's first point without a new move.
void PathGeometryBuilder::Close()
{
    if (!m_started)
        return;
    GrowVerbs(1);
    m_verbs.push_back(PathVerb::Close);
    m_currentPoint = m_figureStart;
}

void PathGeometryBuilder::Clear() noexcept
{
    m_verbs.clear();
    m_points.clear();
    m_currentPoint = Point {};
    m_figureStart = Point {};
    m_bounds = Rect {};
    m_started = false;
    // The fill rule is reset too, so it must be set again for each path after Clear or Build.
    fillRule = FillRule::NonZero;
}

// Both counts are totals for the whole path, not additions to what is stored.
void PathGeometryBuilder::Reserve(std::size_t verbCount, std::size_t pointCount)
{
    m_verbs.reserve(verbCount);
    m_points.reserve(pointCount);
}

PathGeometry PathGeometryBuilder::Build()
{
    PathGeometry geometry;
    geometry.m_verbs = std::move(m_verbs);
    geometry.m_points = std::move(m_points);
    geometry.m_bounds = m_bounds;
    geometry.m_fillRule = fillRule;
    // Relaxed order is enough because the ids only have to differ; no other data is published
    // through the counter.
    geometry.m_id = s_nextGeometryId.fetch_add(1, std::memory_order_relaxed);
    m_verbs = {};
    m_points = {};
    Clear();
    return geometry;
}

// Borrows the live arrays, so the view is good only until the next append, Clear or Build.
PathView PathGeometryBuilder::View() const noexcept
{
    return PathView(m_verbs.data(), m_verbs.size(), m_points.data(), m_points.size(), m_bounds, fillRule);
}

} // namespace Tovalin
