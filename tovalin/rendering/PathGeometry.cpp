/*
 * Supplies the path storage behind a non-owning view and an owning geometry. A view either borrows
 * ready arrays with known bounds or wraps bare points as a polyline, which it scans once for its
 * bounds. The owning type passes its arrays and identity on by move, and its View method lends
 * them out again as a view.
 */
#include "tovalin/rendering/PathGeometry.h"

#include "tovalin/rendering/GeometryMessages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tovalin {

PathView::PathView(const PathVerb* verbs, std::size_t verbCount, const Point* points, std::size_t pointCount,
    const Rect& bounds, FillRule fillRule) noexcept
    : m_verbs(verbs)
    , m_verbCount(verbCount)
    , m_points(points)
    , m_pointCount(pointCount)
    , m_bounds(bounds)
    , m_fillRule(fillRule)
{
}

PathView::PathView(const Point* points, std::size_t count)
{
    // Checked before the pointer, so a null pointer with a count of zero gives an empty view
    // instead of an exception.
    if (count == 0)
        return;
    if (points == nullptr)
        throw std::invalid_argument(GeometryMessages::NullPolyline);
    double minX = points[0].x;
    double minY = points[0].y;
    double maxX = minX;
    double maxY = minY;
    for (std::size_t i = 0; i < count; ++i) {
        const Point& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw std::invalid_argument(GeometryMessages::NonFiniteCoordinates);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Points (1, 5) and (4, 2) give the bounds {1, 2, 3, 3}.
    m_points = points;
    m_pointCount = count;
    m_bounds = Rect { minX, minY, maxX - minX, maxY - minY };
}

PathGeometry::PathGeometry(PathGeometry&& other) noexcept
{
    TakeFrom(other);
}

PathGeometry& PathGeometry::operator=(PathGeometry&& other) noexcept
{
    // Without this test a self-move would end with TakeFrom clearing the path it had just kept.
    if (this != &other)
        TakeFrom(other);
    return *this;
}

PathGeometry::~PathGeometry() = default;

void PathGeometry::TakeFrom(PathGeometry& other) noexcept
{
    m_verbs = std::move(other.m_verbs);
    m_points = std::move(other.m_points);
    m_bounds = other.m_bounds;
    m_viewport = other.m_viewport;
    // The id follows the contents.
    m_id = other.m_id;
    m_fillRule = other.m_fillRule;
    // Moved-from vectors are only "valid"; the source must read as empty.
    other.m_verbs.clear();
    other.m_points.clear();
    other.m_bounds = Rect {};
    other.m_viewport.reset();
    other.m_id = 0;
    other.m_fillRule = FillRule::NonZero;
}

PathView PathGeometry::View() const noexcept
{
    return PathView(m_verbs.data(), m_verbs.size(), m_points.data(), m_points.size(), m_bounds, m_fillRule);
}

} // namespace Tovalin
