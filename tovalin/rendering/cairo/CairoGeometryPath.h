#pragma once

#include "tovalin/rendering/GeometryOperations.h"

#include <cairo.h>

#include <vector>

namespace Tovalin::Rendering::Cairo {

// Replaces the context's current path with the geometry and sets the fill
// rule from it. On any status but Success the current path is left empty.
GeometryOperationStatus AppendGeometryToCairo(cairo_t* cr, const Geometry& geometry) noexcept;

// The same path as cairo_path_t records in double precision (header then
// points), for replay with cairo_append_path under any transform; cairo's own
// copies are in fixed-point device units. The data is cleared first and
// filled only on Success.
GeometryOperationStatus BuildCairoPathData(
    const Geometry& geometry, std::vector<cairo_path_data_t>& data, cairo_fill_rule_t& fillRule) noexcept;

} // namespace Tovalin::Rendering::Cairo
