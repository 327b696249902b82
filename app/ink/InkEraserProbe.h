#pragma once

#include "app/ink/InkStroke.h"

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/PathGeometry.h"

#include <optional>
#include <span>

namespace Scrivlet {

// The eraser test of one short piece of an eraser's path: its first point
// alone, or one segment. The swept area is built only when a stroke passes
// the cheap box test and is then kept for the other strokes.
class InkEraserProbe {
public:
    // Throws GeometryOperationStatus::InvalidInput for a thickness that is
    // negative or beyond single precision, no points, or a point beyond it.
    InkEraserProbe(double thickness, std::span<const Tovalin::Point> points);

    // The points' box grown by half the thickness and a rounding margin.
    const Tovalin::Rect& Bounds() const noexcept { return m_bounds; }

    // Whether the piece touches what the stroke shows; throws the status of
    // a failing geometry operation.
    bool Hits(const InkStroke& stroke);

    // False only when the shape cannot meet the piece: no edge of it comes
    // near the piece's box and the box lies outside its fill. Spares the
    // boolean operations on long shapes the piece passes by.
    bool MayMeet(const Tovalin::Geometry& shape) const;

    // The area the piece sweeps, built on first use.
    const Tovalin::PathGeometry& Geometry();

private:
    InkStroke m_eraser;
    Tovalin::Rect m_bounds;
    std::optional<Tovalin::PathGeometry> m_geometry;
};

} // namespace Scrivlet
