#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/PathGeometry.h"

#include <polyclipping/clipper.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace Scrivlet {

// Cuts the area an eraser piece sweeps out of a shape.
//
// A layered shape is a pile of Clipper results laid over one another: in
// each, an outer figure turns forward (positive area) and its holes, turning
// back, lie inside it. Stroke outlines are such piles (widening merges a long
// stroke in overlapping runs) and so is what a cut of one leaves. A figure
// adds winding only inside its own box and every layer's winding is 0 or 1,
// so the figures whose boxes miss the swept area, taken with their holes or
// outers, can be carried over as they are: the difference runs on the few
// figures near the eraser, and a step over a long stroke costs what is near
// it rather than the stroke's length. The fill is the same as that of one
// difference of the whole shape; only the figures differ, as they may overlap.
// What a cut leaves is split into parts once it grows large, so that a long
// drag along the ink keeps meeting small parts.
//
// Keeps its Clipper buffers from one cut to the next. Throws the
// framework's GeometryOperationStatus when an operation fails.
class InkShapeCutter {
public:
    // What the swept area leaves of the shape, or nothing when the two do
    // not meet. A shape that is not layered, not a non-zero polygon path, or
    // not made of closed line figures is cut whole.
    std::optional<Tovalin::PathGeometry> Cut(
        const Tovalin::Geometry& shape, const Tovalin::PathGeometry& swept, bool layered);

    // The same for a layered shape given as Clipper polygons, each a figure,
    // as widening gives a stroke's outline before it becomes a path: the
    // first cut of a stroke then reads and copies no path of its outline.
    std::optional<Tovalin::PathGeometry> CutPolygons(
        const ClipperLib::Paths& shape, const Tovalin::PathGeometry& swept);

    // The same by one intersection and one difference of the whole shape.
    static std::optional<Tovalin::PathGeometry> CutWhole(
        const Tovalin::Geometry& shape, const Tovalin::PathGeometry& swept);

private:
    struct Figure {
        std::size_t firstVerb = 0;
        std::size_t verbEnd = 0;
        // Read from Clipper polygons, the figure is the polygon at firstPoint.
        std::size_t firstPoint = 0;
        std::size_t pointEnd = 0;
        Tovalin::Rect box;
        bool forward = true;
        bool near = false;
    };

    bool ReadFigures(const Tovalin::PathGeometry& path);
    void ReadPolygons(const ClipperLib::Paths& shape);
    static void MeasureFigure(Figure& figure, std::span<const Tovalin::Point> points) noexcept;
    bool ReadSwept(const Tovalin::PathGeometry& swept);
    bool MarkFiguresNear();
    bool ReadNearFigures(const Tovalin::PathGeometry& path);
    bool CutNearFigures(const Tovalin::PathGeometry& swept);
    bool Execute(ClipperLib::ClipType operation, ClipperLib::PolyFillType sweptFill);
    bool SplitLarge(const ClipperLib::Paths& polygons, std::size_t limit, int depth);
    Tovalin::PathGeometry Rebuild(const Tovalin::PathGeometry& path) const;
    Tovalin::PathGeometry Rebuild(const ClipperLib::Paths& shape) const;

    std::vector<Figure> m_figures;
    std::vector<std::size_t> m_pending;
    ClipperLib::Clipper m_clipper;
    ClipperLib::Paths m_subject;
    ClipperLib::Paths m_clip;
    ClipperLib::Paths m_result;
    ClipperLib::Paths m_pieces;
    ClipperLib::Path m_polygon;
    std::vector<Tovalin::Point> m_points;
    Tovalin::Rect m_reach;
};

// Whether a cut geometry drawn through the matrix keeps its figures' turning:
// a mirror would make outers turn back and holes forward.
bool InkKeepsTurning(const Tovalin::Matrix& matrix) noexcept;

} // namespace Scrivlet
