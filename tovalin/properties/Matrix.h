#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {

// An affine transform of row vectors: (x, y) maps to
// (x*M11 + y*M21 + OffsetX, x*M12 + y*M22 + OffsetY). A * B applies A first.
struct Matrix {
    double M11 = 1.0;
    double M12 = 0.0;
    double M21 = 0.0;
    double M22 = 1.0;
    double OffsetX = 0.0;
    double OffsetY = 0.0;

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
        return std::isfinite(M11) && std::isfinite(M12) && std::isfinite(M21) && std::isfinite(M22)
            && std::isfinite(OffsetX) && std::isfinite(OffsetY);
    }

    double Determinant() const noexcept { return M11 * M22 - M12 * M21; }

    // Fails, leaving the output alone, for a non-finite matrix, a determinant
    // that is not finite or within 1e-12 of zero, or a non-finite inverse.
    bool TryInvert(Matrix& inverse) const noexcept
    {
        if (!IsFinite())
            return false;
        const double det = Determinant();
        if (!std::isfinite(det) || std::abs(det) <= 1e-12)
            return false;
        const Matrix result { M22 / det, -M12 / det, -M21 / det, M11 / det, (M21 * OffsetY - M22 * OffsetX) / det,
            (M12 * OffsetX - M11 * OffsetY) / det };
        if (!result.IsFinite())
            return false;
        inverse = result;
        return true;
    }

    Point Transform(Point point) const noexcept
    {
        return Point { point.x * M11 + point.y * M21 + OffsetX, point.x * M12 + point.y * M22 + OffsetY };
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
        return Matrix { a.M11 * b.M11 + a.M12 * b.M21, a.M11 * b.M12 + a.M12 * b.M22, a.M21 * b.M11 + a.M22 * b.M21,
            a.M21 * b.M12 + a.M22 * b.M22, a.OffsetX * b.M11 + a.OffsetY * b.M21 + b.OffsetX,
            a.OffsetX * b.M12 + a.OffsetY * b.M22 + b.OffsetY };
    }

    // Exact, so a NaN component never compares equal.
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

} // namespace Tovalin
