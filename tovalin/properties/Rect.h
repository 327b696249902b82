#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"

namespace Tovalin {

// An axis-aligned rectangle. It is empty when its width or height is not
// above 0 (a NaN dimension included).
struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    double Left() const noexcept { return x; }
    double Top() const noexcept { return y; }
    double Right() const noexcept { return x + width; }
    double Bottom() const noexcept { return y + height; }
    Point Position() const noexcept { return Point { x, y }; }
    Size GetSize() const noexcept { return Size { width, height }; }

    bool IsEmpty() const noexcept { return !(width > 0.0) || !(height > 0.0); }

    // Half-open on the right and bottom, so adjacent rectangles never share a point.
    bool Contains(Point point) const noexcept
    {
        return !IsEmpty() && point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }

    // Damage arithmetic. A rectangle has area when its width and height are
    // above 0; an intersection is never negative in size; a union ignores an
    // operand without area.
    static bool HasArea(const Rect& rect) noexcept { return rect.width > 0.0 && rect.height > 0.0; }
    // The rectangle at the origin with this size.
    static constexpr Rect AtOrigin(Size size) noexcept { return Rect { 0.0, 0.0, size.width, size.height }; }
    static Rect Intersect(const Rect& a, const Rect& b) noexcept;
    static Rect Union(const Rect& a, const Rect& b) noexcept;

    // Exact, so a NaN component never compares equal.
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Rect::Intersect(const Rect& a, const Rect& b) noexcept
{
    const double x = a.x > b.x ? a.x : b.x;
    const double y = a.y > b.y ? a.y : b.y;
    const double right = a.Right() < b.Right() ? a.Right() : b.Right();
    const double bottom = a.Bottom() < b.Bottom() ? a.Bottom() : b.Bottom();
    const double width = right - x;
    const double height = bottom - y;
    return Rect { x, y, width > 0.0 ? width : 0.0, height > 0.0 ? height : 0.0 };
}

inline Rect Rect::Union(const Rect& a, const Rect& b) noexcept
{
    if (!HasArea(a))
        return b;
    if (!HasArea(b))
        return a;
    const double x = a.x < b.x ? a.x : b.x;
    const double y = a.y < b.y ? a.y : b.y;
    const double right = a.Right() > b.Right() ? a.Right() : b.Right();
    const double bottom = a.Bottom() > b.Bottom() ? a.Bottom() : b.Bottom();
    return Rect { x, y, right - x, bottom - y };
}

} // namespace Tovalin
