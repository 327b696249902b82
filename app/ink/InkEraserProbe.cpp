/*
 * Tests one short piece of an eraser's path against strokes, going from the cheapest check to the
 * dearest. A stroke without cut geometry goes straight to InkStroke's distance test. A cut one
 * must pass a box overlap, then an edge scan in MayMeet, before it is intersected with the swept
 * outline. The constructor checks and stores the points that the later steps use unchecked, and
 * Geometry caches the outline for the next stroke.
 */
#include "app/ink/InkEraserProbe.h"

#include "app/ink/InkHitTesting.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/GeometryPath.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/rendering/Pen.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Scrivlet {

using Tovalin::GeometryOperationStatus;
using Tovalin::Point;
using Tovalin::Rect;

InkEraserProbe::InkEraserProbe(double thickness, std::span<const Point> points)
{
    // The negated comparison also rejects a NaN thickness, which a plain test for less than zero
    // would let through. Refusing an empty span here is what allows the later front() calls.
    if (!(thickness >= 0.0) || !Tovalin::InSinglePrecisionRange(thickness) || points.empty())
        throw GeometryOperationStatus::InvalidInput;
    for (Point p : points) {
        if (!Tovalin::InSinglePrecisionRange(p.x) || !Tovalin::InSinglePrecisionRange(p.y))
            throw GeometryOperationStatus::InvalidInput;
    }
    m_eraser.kind = InkTool::Eraser;
    m_eraser.thickness = thickness;
    m_eraser.points.assign(points.begin(), points.end());

    // A thickness of 10 over (0,0) and (20,0) gives a box from (-5,-5) to (25,5), before the
    // rounding margin.
    const Rect box = InkPointsBox(points, thickness / 2.0);
    m_bounds = InflateByEpsilon(box, 0.0);
}

bool InkEraserProbe::Hits(const InkStroke& stroke)
{
    if (!stroke.cut.geometry)
        return m_eraser.EraserHits(stroke);
    if (stroke.points.empty() || stroke.cut.geometry->Bounds().IsEmpty())
        return false;
    if (!InkBoxesOverlap(stroke.cut.Bounds(), m_bounds))
        return false;
    const std::shared_ptr<const Tovalin::Geometry> shape = stroke.cut.TransformedGeometry();
    if (!MayMeet(*shape))
        return false;
    return !PathFromCombination(*shape, Geometry(), Tovalin::GeometryCombineMode::Intersect).Bounds().IsEmpty();
}

bool InkEraserProbe::MayMeet(const Tovalin::Geometry& shape) const
{
    // Curves are left to the exact test.
    const auto* path = dynamic_cast<const Tovalin::PathGeometry*>(&shape);
    // True means undecided here, not hit: Hits then goes on to the exact intersection.
    if (!path)
        return true;
    for (Tovalin::PathVerb verb : path->Verbs()) {
        if (verb != Tovalin::PathVerb::Move && verb != Tovalin::PathVerb::Line && verb != Tovalin::PathVerb::Close)
            return true;
    }
    // A unit of slack keeps the flattened round caps of the swept area inside.
    const Rect box = GrowRect(m_bounds, 1.0);
    // Compares the edge's own box, so a diagonal that only passes a corner may count as near. That
    // costs an exact test but loses no hit.
    const auto edgeNear = [&box](Point a, Point b) {
        return std::min(a.x, b.x) <= box.Right() && std::max(a.x, b.x) >= box.x && std::min(a.y, b.y) <= box.Bottom()
            && std::max(a.y, b.y) >= box.y;
    };
    const std::span<const Point> points = path->Points();
    std::size_t figureStart = 0;
    // Counts the points used by earlier verbs, so points[index - 1] is the current position and
    // points[index] a line's target.
    std::size_t index = 0;
    // A fill closes every figure, so each figure's closing edge counts too.
    const auto closeFigure = [&] { return index > figureStart && edgeNear(points[index - 1], points[figureStart]); };
    for (Tovalin::PathVerb verb : path->Verbs()) {
        if (verb == Tovalin::PathVerb::Move) {
            if (closeFigure())
                return true;
            figureStart = index;
        } else if (verb == Tovalin::PathVerb::Line && index > 0 && edgeNear(points[index - 1], points[index])) {
            return true;
        }
        index += Tovalin::PathVerbPointCount(verb);
    }
    // The last figure has no Move after it to trigger this check in the loop.
    if (closeFigure())
        return true;
    // No edge comes into the box: all of it is inside the fill or none is.
    bool inside = true;
    // One eraser point can therefore answer for the whole box. A failed query returns true and
    // leaves the decision to the intersection.
    if (Tovalin::GeometryFillContains(shape, m_eraser.points.front(), inside) != GeometryOperationStatus::Success)
        return true;
    return inside;
}

const Tovalin::PathGeometry& InkEraserProbe::Geometry()
{
    if (m_geometry)
        return *m_geometry;
    Tovalin::PathGeometryBuilder builder;
    builder.MoveTo(m_eraser.points.front());
    for (std::size_t i = 1; i < m_eraser.points.size(); ++i)
        builder.LineTo(m_eraser.points[i]);
    // A lone point still sweeps a disc: the round caps of a zero-length line.
    if (m_eraser.points.size() == 1)
        builder.LineTo(m_eraser.points.front());
    const Tovalin::PathGeometry centre = builder.Build();
    Tovalin::Pen pen = MakeStrokePen(m_eraser);
    // Keeps the swept width equal to the one m_bounds was grown for, whatever MakeStrokePen chose.
    pen.Thickness = m_eraser.thickness;
    m_geometry = PathFromStroke(centre, pen);
    return *m_geometry;
}

} // namespace Scrivlet
