#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/Color.h"

namespace Tovalin {

// What every brush is constructed with.
struct BrushProperties {
    double Opacity = 1.0;
    Matrix Transform = Matrix::Identity();
    // Fractions of the painted area's width and height, from its top-left corner.
    Point TransformOrigin { 0.5, 0.5 };
};

// The immutable paint value of brush-valued properties. Shared through
// std::shared_ptr and never changed after construction, so any number of
// elements on any thread may use one instance.
class Brush {
public:
    explicit Brush(const BrushProperties& properties);
    virtual ~Brush();

    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    // Lets the renderer skip the type tests for plain colours; a brush that
    // answers false leaves the colour untouched.
    virtual bool TryGetSolidColor(Color& color) const;

    double GetOpacity() const noexcept { return m_opacity; }
    const Matrix& GetTransform() const noexcept { return m_transform; }
    Point GetTransformOrigin() const noexcept { return m_transformOrigin; }

private:
    double m_opacity;
    Matrix m_transform;
    Point m_transformOrigin;
};

} // namespace Tovalin
