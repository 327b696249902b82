#pragma once

#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/rendering/GeometryPath.h"

#include <polyclipping/clipper.hpp>

#include <vector>

namespace Tovalin::GeometryFlattening {

// One figure of a path as a polyline. Corner marks the points where the
// path's own segments meet, as opposed to points inside a flattened curve.
struct Contour {
    std::vector<Point> points;
    std::vector<bool> corners;
    bool closed = false;
    // A move alone draws nothing; a move followed by any segment (even of
    // zero length) or a close can still show a cap.
    bool hasSegment = false;
};

// Flattening keeps every point within this distance of the true curve.
inline constexpr double Tolerance = 0.02;

std::vector<Contour> Flatten(const PathView& view);

// Clipper works in integers; this many steps to a unit keeps sub-pixel detail.
inline constexpr double ClipperScale = 1024.0;

// False when a coordinate is beyond what Clipper's integers can hold.
bool ToClipper(const std::vector<Point>& points, ClipperLib::Path& out);
// Fills the output with the polygons as closed figures (non-zero rule).
void BuildFromPolygons(const ClipperLib::Paths& polygons, PathGeometry& out);

// What WidenGeometry builds its path from: the outline as Clipper polygons,
// each run of the stroke merged on its own (outers turning forward, their
// holes back), the runs overlapping where they meet. Cleared for a pen of
// no thickness; written only on Success.
GeometryOperationStatus WidenToPolygons(const Geometry& geometry, const Pen& pen, ClipperLib::Paths& out) noexcept;

} // namespace Tovalin::GeometryFlattening
