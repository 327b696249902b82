#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {

// An affine transform of row vectors: (x, y) maps to
// (x*m11 + y*m21 + offsetX, x*m12 + y*m22 + offsetY). A * B applies A first.
struct Matrix {
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;

    static constexpr Matrix Identity() noexcept { return Matrix {}; }
    static constexpr Matrix Translation(double x, double y) noexcept { return Matrix { 1.0, 0.0, 0.0, 1.0, x, y }; }
    static constexpr Matrix Scale(double x, double y) noexcept { return Matrix { x, 0.0, 0.0, y, 0.0, 0.0 }; }
    // Counter-clockwise in a y-up space, which is clockwise on screen.
    static Matrix Rotation(double radians) noexcept
    {
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        return Matrix { c, s, -s, c, 0.0, 0.0 };
    }

    bool IsIdentity() const noexcept { return *this == Identity(); }

    bool IsFinite() const noexcept
    {
        return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22)
            && std::isfinite(offsetX) && std::isfinite(offsetY);
    }

    double Determinant() const noexcept { return m11 * m22 - m12 * m21; }

    // Fails, leaving the output alone, for a non-finite matrix, a determinant
    // that is not finite or within 1e-12 of zero, or a non-finite inverse.
    bool TryInvert(Matrix& inverse) const noexcept
    {
        if (!IsFinite())
            return false;
        const double det = Determinant();
        if (!std::isfinite(det) || std::abs(det) <= 1e-12)
            return false;
        const Matrix result { m22 / det, -m12 / det, -m21 / det, m11 / det, (m21 * offsetY - m22 * offsetX) / det,
            (m12 * offsetX - m11 * offsetY) / det };
        if (!result.IsFinite())
            return false;
        inverse = result;
        return true;
    }

    Point Transform(Point point) const noexcept
    {
        return Point { point.x * m11 + point.y * m21 + offsetX, point.x * m12 + point.y * m22 + offsetY };
    }

    // The bounding box of the four mapped corners.
    Rect TransformBounds(const Rect& rect) const noexcept
    {
        const Point corners[4] = { Transform(Point { rect.x, rect.y }), Transform(Point { rect.Right(), rect.y }),
            Transform(Point { rect.x, rect.Bottom() }), Transform(Point { rect.Right(), rect.Bottom() }) };
        double left = corners[0].x;
        double top = corners[0].y;
        double right = corners[0].x;
        double bottom = corners[0].y;
        for (const Point& corner : corners) {
            left = std::min(left, corner.x);
            top = std::min(top, corner.y);
            right = std::max(right, corner.x);
            bottom = std::max(bottom, corner.y);
        }
        return Rect { left, top, right - left, bottom - top };
    }

    // a followed by b.
    friend constexpr Matrix operator*(const Matrix& a, const Matrix& b) noexcept
    {
        return Matrix { a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
            a.m21 * b.m12 + a.m22 * b.m22, a.offsetX * b.m11 + a.offsetY * b.m21 + b.offsetX,
            a.offsetX * b.m12 + a.offsetY * b.m22 + b.offsetY };
    }

    // Exact, so a NaN component never compares equal.
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

} // namespace Tovalin
