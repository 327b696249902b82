#pragma once

#include "tovalin/properties/Rect.h"

namespace Tovalin {

// The base of every geometry. Geometries are immutable once made and shared
// as std::shared_ptr<const Geometry>; code that draws or converts them tells
// the kinds apart by dynamic type.
class Geometry {
public:
    virtual ~Geometry();

    // The tight bounds of what the geometry covers.
    virtual Rect Bounds() const = 0;
    // The box layout measures and stretches; a path with a viewport answers the viewport.
    virtual Rect LayoutBounds() const { return Bounds(); }

protected:
    Geometry() = default;
    Geometry(const Geometry&) = default;
    Geometry& operator=(const Geometry&) = default;
};

class RectangleGeometry final : public Geometry {
public:
    explicit RectangleGeometry(const Rect& rect) noexcept : m_rect(rect) { }

    const Rect& GetRect() const noexcept { return m_rect; }
    Rect Bounds() const override { return m_rect; }

private:
    Rect m_rect;
};

// The ellipse inscribed in a rectangle.
class EllipseGeometry final : public Geometry {
public:
    explicit EllipseGeometry(const Rect& rect) noexcept : m_rect(rect) { }

    const Rect& GetRect() const noexcept { return m_rect; }
    Rect Bounds() const override { return m_rect; }

private:
    Rect m_rect;
};

} // namespace Tovalin
