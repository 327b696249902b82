#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/tree/Brush.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

struct GradientStop {
    double offset = 0.0; // in [0, 1]
    Color stopColor;
};

enum class GradientSpreadMethod : std::int32_t {
    Pad = 0,
    Reflect = 1,
    Repeat = 2,
};

// Absolute: points in drawing coordinates; RelativeToBounds: fractions of
// the painted bounds. The renderer reads every non-zero value as relative.
enum class BrushMappingMode : std::int32_t {
    Absolute = 0,
    RelativeToBounds = 1,
};

// Colours varying along a gradient: stops sorted by offset (stably, so two
// stops at one offset make a hard edge).
class GradientBrush : public Brush {
public:
    ~GradientBrush() override;

    // True when every stop has the same colour: that colour, its alpha
    // scaled by the opacity.
    bool TryGetSolidColor(Color& color) const override;

    const std::vector<GradientStop>& GetStops() const noexcept { return m_stops; }
    GradientSpreadMethod GetSpreadMethod() const noexcept { return m_spread; }
    BrushMappingMode GetMappingMode() const noexcept { return m_mapping; }

protected:
    GradientBrush(std::vector<GradientStop>&& stops, GradientSpreadMethod spread, BrushMappingMode mapping,
        const BrushProperties& properties);

private:
    std::vector<GradientStop> m_stops;
    GradientSpreadMethod m_spread;
    BrushMappingMode m_mapping;
};

class LinearGradientBrush final : public GradientBrush {
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    // The stops are moved in; the caller's vector is left empty.
    static std::shared_ptr<LinearGradientBrush> MakeShared(Point start, Point end, std::vector<GradientStop>&& stops,
        GradientSpreadMethod spread, BrushMappingMode mapping, const BrushProperties& properties = {});

    LinearGradientBrush(ConstructionKey, Point start, Point end, std::vector<GradientStop>&& stops,
        GradientSpreadMethod spread, BrushMappingMode mapping, const BrushProperties& properties);

    Point GetStartPoint() const noexcept { return m_start; }
    Point GetEndPoint() const noexcept { return m_end; }

private:
    Point m_start;
    Point m_end;
};

// Elliptical gradient from the origin (the focus) out to the radii around the centre.
class RadialGradientBrush final : public GradientBrush {
public:
    RadialGradientBrush(Point center, Point gradientOrigin, double radiusX, double radiusY,
        std::vector<GradientStop>&& stops, GradientSpreadMethod spread, BrushMappingMode mapping,
        const BrushProperties& properties = {});

    Point GetCenter() const noexcept { return m_center; }
    Point GetGradientOrigin() const noexcept { return m_origin; }
    double GetRadiusX() const noexcept { return m_radiusX; }
    double GetRadiusY() const noexcept { return m_radiusY; }

private:
    Point m_center;
    Point m_origin;
    double m_radiusX;
    double m_radiusY;
};

// Sweep around the centre; angle 0 is straight up, angles grow clockwise.
class ConicGradientBrush final : public GradientBrush {
public:
    ConicGradientBrush(Point center, double angleDegrees, std::vector<GradientStop>&& stops,
        GradientSpreadMethod spread, BrushMappingMode mapping, const BrushProperties& properties = {});

    Point GetCenter() const noexcept { return m_center; }
    double GetAngle() const noexcept { return m_angle; }

private:
    Point m_center;
    double m_angle;
};

} // namespace Tovalin
