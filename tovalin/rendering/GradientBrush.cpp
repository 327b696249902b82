/*
 * Builds gradient brushes from a list of colour stops plus the geometry of a line, an ellipse or a
 * sweep. The derived constructors hand their stops to the shared base, which checks and sorts them
 * before storing them. After that the stops are only read, so readers can rely on ascending
 * offsets.
 */
#include "tovalin/rendering/GradientBrush.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

std::vector<GradientStop> ValidatedStops(std::vector<GradientStop>&& stops)
{
    std::vector<GradientStop> taken = std::move(stops);
    // Runs before the checks, so the caller's vector ends up empty even when a bad offset throws.
    stops.clear();
    for (const GradientStop& stop : taken) {
        // NaN compares false with both bounds, so only the finite test catches it.
        if (!std::isfinite(stop.offset) || stop.offset < 0.0 || stop.offset > 1.0)
            throw std::invalid_argument("Gradient stop offsets must be finite values in the range [0, 1].");
    }
    // Stops at 0.5 red, 0 white, 0.5 blue become white, red, blue; an unstable sort could swap red
    // and blue and flip the hard edge.
    std::stable_sort(taken.begin(), taken.end(),
        [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    return taken;
}

} // namespace

GradientBrush::GradientBrush(std::vector<GradientStop>&& stops, GradientSpreadMethod spread, BrushMappingMode mapping,
    const BrushProperties& properties)
    : Brush(properties)
    , m_stops(ValidatedStops(std::move(stops)))
    , m_spread(spread)
    , m_mapping(mapping)
{
}

GradientBrush::~GradientBrush() = default;

// Without stops the output is untouched; with mixed colours it already holds the first stop's
// colour, so use it only on true.
bool GradientBrush::TryGetSolidColor(Color& color) const
{
    if (m_stops.empty())
        return false;
    color = m_stops.front().stopColor;
    for (const GradientStop& stop : m_stops) {
        if (stop.stopColor != m_stops.front().stopColor)
            return false;
    }
    // Alpha 255 at opacity 0.5 gives 127.5, which rounds to 128; clamping keeps the cast within a
    // byte.
    color.a = static_cast<std::uint8_t>(std::clamp(std::round(color.a * GetOpacity()), 0.0, 255.0));
    return true;
}

std::shared_ptr<LinearGradientBrush> LinearGradientBrush::MakeShared(Point start, Point end,
    std::vector<GradientStop>&& stops, GradientSpreadMethod spread, BrushMappingMode mapping,
    const BrushProperties& properties)
{
    // The key type is private, so outside code cannot name it and creation goes through here,
    // while make_shared can still reach the public constructor.
    return std::make_shared<LinearGradientBrush>(
        ConstructionKey {}, start, end, std::move(stops), spread, mapping, properties);
}

LinearGradientBrush::LinearGradientBrush(ConstructionKey, Point start, Point end, std::vector<GradientStop>&& stops,
    GradientSpreadMethod spread, BrushMappingMode mapping, const BrushProperties& properties)
    : GradientBrush(std::move(stops), spread, mapping, properties)
    , m_start(start)
    , m_end(end)
{
    // The base has already taken the stops by now, so a throw here also leaves the caller's vector
    // empty.
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y)
        || (start.x == end.x && start.y == end.y))
        throw std::invalid_argument("A linear gradient requires two distinct finite points.");
}

RadialGradientBrush::RadialGradientBrush(Point center, Point gradientOrigin, double radiusX, double radiusY,
    std::vector<GradientStop>&& stops, GradientSpreadMethod spread, BrushMappingMode mapping,
    const BrushProperties& properties)
    : GradientBrush(std::move(stops), spread, mapping, properties)
    , m_center(center)
    , m_origin(gradientOrigin)
    , m_radiusX(radiusX)
    , m_radiusY(radiusY)
{
}

// The angle is stored unwrapped: 450 stays 450.
ConicGradientBrush::ConicGradientBrush(Point center, double angleDegrees, std::vector<GradientStop>&& stops,
    GradientSpreadMethod spread, BrushMappingMode mapping, const BrushProperties& properties)
    : GradientBrush(std::move(stops), spread, mapping, properties)
    , m_center(center)
    , m_angle(angleDegrees)
{
}

} // namespace Tovalin
