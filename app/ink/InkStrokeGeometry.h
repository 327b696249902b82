#pragma once

#include "app/ink/InkStroke.h"

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Pen.h"

#include <polyclipping/clipper.hpp>

#include <vector>

// What a stroke covers: its reduced points, outlines, arrow heads and the
// boxes used for layout, selection frames and invalidation. Building a
// geometry throws the framework's GeometryOperationStatus when an operation fails.
namespace Scrivlet {

// Douglas-Peucker reduction in place; fewer than three points, or a
// tolerance that is not positive, are left alone.
void SimplifyPolyline(std::vector<Tovalin::Point>& points, double tolerance);

// Added strokes are reduced to within this distance of what was drawn.
inline constexpr double InkSimplifyTolerance = 0.35;

// The tip is the end point the head belongs to.
struct InkArrowHead {
    Tovalin::Point wing1;
    Tovalin::Point wing2;
    bool valid = false;
};

// Invalid for an arrow of zero length.
InkArrowHead ComputeArrowHead(Tovalin::Point from, Tovalin::Point tip, double width) noexcept;

// The heads an arrow's placement asks for; a head not asked for is invalid.
struct InkArrowHeads {
    InkArrowHead atEnd;
    InkArrowHead atStart;
};

// For an Arrow with at least two points; anything else has no heads.
InkArrowHeads ComputeArrowHeads(const InkStroke& stroke, double width) noexcept;

// The shaft runs between the midpoints of the heads' wings, or the end
// points where a head is missing.
struct InkArrowShaft {
    Tovalin::Point start;
    Tovalin::Point end;
};
InkArrowShaft ArrowShaftEnds(const InkStroke& stroke, const InkArrowHeads& heads) noexcept;

// The pen of every outline: round caps and joins, at least one unit thick.
Tovalin::Pen MakeStrokePen(const InkStroke& stroke);
double StrokePenThickness(const InkStroke& stroke) noexcept;

Tovalin::Rect StrokeContentBounds(const InkStroke& stroke);
// The note's box: the layout's size, or an estimate without a layout.
Tovalin::Rect TextStrokeBounds(const InkStroke& stroke);
// The box invalidation, selection frames and handles use.
Tovalin::Rect PaddedBounds(const InkStroke& stroke);

// The fillable area the stroke covers, in canvas coordinates.
Tovalin::PathGeometry StrokeOutlineGeometry(const InkStroke& stroke);
// For a Pen or Highlighter stroke, the same area as the widening's Clipper
// polygons, before they become that path.
ClipperLib::Paths FreehandOutlinePolygons(const InkStroke& stroke);

inline Tovalin::Rect TransformBounds(const Tovalin::Rect& rect, const Tovalin::Matrix& matrix) noexcept
{
    return matrix.TransformBounds(rect);
}

// Grows the rectangle by a few single-precision steps of its largest
// coordinate (or of the floor), so that rounding in later path operations
// cannot push a covered point outside.
Tovalin::Rect InflateByEpsilon(const Tovalin::Rect& rect, double floor) noexcept;

// The geometry as a path under the identity transform.
Tovalin::PathGeometry PathFromGeometry(const Tovalin::Geometry& geometry);
// The geometry widened by the pen.
Tovalin::PathGeometry PathFromStroke(const Tovalin::Geometry& geometry, const Tovalin::Pen& pen);
// The two geometries combined.
Tovalin::PathGeometry PathFromCombination(
    const Tovalin::Geometry& first, const Tovalin::Geometry& second, Tovalin::GeometryCombineMode mode);

// The rectangle grown by `by` on every side; a negative value shrinks it.
Tovalin::Rect GrowRect(const Tovalin::Rect& rect, double by) noexcept;

} // namespace Scrivlet
