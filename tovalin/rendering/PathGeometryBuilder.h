#pragma once

#include "tovalin/properties/Size.h"
#include "tovalin/rendering/PathGeometry.h"

#include <cstddef>
#include <vector>

namespace Tovalin {

// Appends validated segments and keeps the path's tight bounds current, so a
// built geometry's bounds cost nothing to read. Every appending call checks
// all of its coordinates first and appends nothing when it throws.
class PathGeometryBuilder {
public:
    PathGeometryBuilder() = default;

    void MoveTo(Point p);
    // Starts a figure at p when nothing was started yet.
    void LineTo(Point p);
    void QuadTo(Point control, Point end);
    void CubicTo(Point control1, Point control2, Point end);
    void ConicTo(Point control, Point end, double weight);
    // An SVG elliptical arc to end, as one conic per started quarter turn.
    void ArcTo(Size radii, double xAxisRotationDegrees, bool largeArc, bool sweep, Point end);
    void Close();

    // Empties the arrays (keeping their capacity) and resets every field.
    void Clear() noexcept;
    void Reserve(std::size_t verbCount, std::size_t pointCount);

    // Moves the arrays into a new geometry with the next id and leaves the
    // builder empty, ready for reuse.
    PathGeometry Build();
    PathView View() const noexcept;

    bool IsStarted() const noexcept { return m_started; }
    Point CurrentPoint() const noexcept { return m_currentPoint; }
    Rect Bounds() const noexcept { return m_bounds; }

    // Handed on by Build and View.
    FillRule fillRule = FillRule::NonZero;

private:
    void GrowVerbs(std::size_t extra);
    void GrowPoints(std::size_t extra);
    void AddToBounds(Point p) noexcept;
    void AddCurveToBounds(Point p0, Point control, Point end, double weight) noexcept;
    void AddCubicToBounds(Point p0, Point control1, Point control2, Point end) noexcept;
    void AppendConic(Point control, Point end, double weight);

    std::vector<PathVerb> m_verbs;
    std::vector<Point> m_points;
    Point m_currentPoint;
    Point m_figureStart;
    Rect m_bounds;
    bool m_started = false;
};

} // namespace Tovalin
