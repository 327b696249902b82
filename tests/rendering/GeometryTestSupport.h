#pragma once

#include "tovalin/rendering/GeometryOperations.h"

#include <cmath>

namespace Tovalin::Testing {

// The area a polygon-only geometry encloses. Combined outlines, and widened
// outlines of one short figure, are closed polygons whose holes run against
// their outers, so the signed areas sum to the filled area; longer widened
// outlines overlap themselves and are united first.
inline double FilledArea(const PathGeometry& geometry)
{
    double twice = 0.0;
    const auto points = geometry.Points();
    std::size_t index = 0;
    std::size_t figureStart = 0;
    std::size_t figureEnd = 0;
    const auto closeFigure = [&] {
        for (std::size_t i = figureStart; i + 1 < figureEnd; ++i)
            twice += points[i].x * points[i + 1].y - points[i + 1].x * points[i].y;
        if (figureEnd > figureStart)
            twice += points[figureEnd - 1].x * points[figureStart].y - points[figureStart].x * points[figureEnd - 1].y;
    };
    for (PathVerb verb : geometry.Verbs()) {
        if (verb == PathVerb::Move) {
            closeFigure();
            figureStart = index;
        }
        index += PathVerbPointCount(verb);
        figureEnd = index;
    }
    closeFigure();
    return std::abs(twice) / 2.0;
}

inline bool Contains(const Geometry& geometry, Point point)
{
    bool inside = false;
    if (GeometryFillContains(geometry, point, inside) != GeometryOperationStatus::Success)
        return false;
    return inside;
}

} // namespace Tovalin::Testing
