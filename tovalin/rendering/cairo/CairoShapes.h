#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Color.h"

#include <cairo.h>

namespace Tovalin {
struct CornerRadius;
}

namespace Tovalin::Rendering::Cairo {

struct CornerRadii {
    double x;
    double y;
};

// Corner radii clockwise from the top left, each with its own x and y.
struct RoundedRectRadii {
    CornerRadii corners[4] {};

    static RoundedRectRadii Uniform(const CornerRadius& radii) noexcept;
    bool IsZero() const noexcept;
};

cairo_matrix_t ToCairoMatrix(const Matrix& matrix) noexcept;
// Finite with a finite, non-zero determinant: what Cairo accepts as a transform.
bool IsUsableMatrix(const cairo_matrix_t& matrix) noexcept;
bool IsFiniteRect(const Rect& rect) noexcept;

void SetSourceColor(cairo_t* cairo, Color color) noexcept;

// Appends a clockwise rounded rectangle as its own contour. Radii that are
// negative or not finite count as 0, a corner with one radius 0 is square,
// and radii too large for the sides are scaled down together, keeping
// their proportions.
void AppendRoundedRect(cairo_t* cairo, const Rect& rect, RoundedRectRadii radii) noexcept;
// The ellipse inscribed in the rectangle, clockwise, without touching the transform.
void AppendOval(cairo_t* cairo, const Rect& rect) noexcept;

} // namespace Tovalin::Rendering::Cairo
