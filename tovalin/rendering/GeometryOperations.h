#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/rendering/PathGeometry.h"

#include <cstdint>

namespace Tovalin {

struct Pen;

// Geometry operations never throw for bad data: they answer a status and
// write their output only on Success.
enum class GeometryOperationStatus : std::int32_t {
    Success = 0,
    // A geometry kind that cannot be converted, or a pen whose start and end caps differ.
    Unsupported = 1,
    // A coordinate, size, pen value, matrix component, fill rule or mode out of range.
    InvalidInput = 2,
    OperationFailed = 3,
};

enum class GeometryCombineMode : std::int32_t {
    Union = 0,
    Intersect = 1,
    Xor = 2,
    // The first geometry minus the second.
    Exclude = 3,
};

// A rectangle whose edges all fit single precision and whose size is not negative.
bool IsRectConvertible(const Rect& rect) noexcept;

// The output may be one of the inputs: both are read before it is written.
GeometryOperationStatus CombineGeometries(
    const Geometry& first, const Geometry& second, GeometryCombineMode mode, PathGeometry& out) noexcept;
// Inside or outside by the geometry's fill rule.
GeometryOperationStatus GeometryFillContains(const Geometry& geometry, Point point, bool& contains) noexcept;
GeometryOperationStatus TransformGeometry(const Geometry& geometry, PathGeometry& out, const Matrix& matrix) noexcept;
// The filled outline of the geometry stroked with the pen.
GeometryOperationStatus WidenGeometry(const Geometry& geometry, const Pen& pen, PathGeometry& out) noexcept;

} // namespace Tovalin
