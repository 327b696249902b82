#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/rendering/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Tovalin {

// The framework's own verb numbering. Each verb consumes point slots in
// order: Move 1, Line 1, Quad 2 (control, end), Cubic 3 (control 1,
// control 2, end), Conic 3 (control, end, then (weight, 0)), Close 0.
enum class PathVerb : std::uint8_t {
    Move = 0,
    Line = 1,
    Quad = 2,
    Cubic = 3,
    Conic = 4,
    Close = 5,
};

enum class FillRule : std::uint8_t {
    NonZero = 0,
    EvenOdd = 1,
};

// How many point slots a verb consumes.
constexpr std::size_t PathVerbPointCount(PathVerb verb) noexcept
{
    switch (verb) {
    case PathVerb::Move:
    case PathVerb::Line:
        return 1;
    case PathVerb::Quad:
        return 2;
    case PathVerb::Cubic:
    case PathVerb::Conic:
        return 3;
    case PathVerb::Close:
        return 0;
    }
    return 0;
}

// A non-owning view of a path's verbs, points, bounds and fill rule; the
// arrays belong to whoever made the view and must outlive it. A view without
// verbs is a polyline: a move to the first point and a line to each further one.
class PathView final : public Geometry {
public:
    PathView() noexcept = default;
    PathView(const PathVerb* verbs, std::size_t verbCount, const Point* points, std::size_t pointCount,
        const Rect& bounds, FillRule fillRule) noexcept;
    // A polyline over the caller's points; its bounds are those of the points.
    PathView(const Point* points, std::size_t count);

    std::span<const PathVerb> Verbs() const noexcept { return { m_verbs, m_verbCount }; }
    std::span<const Point> Points() const noexcept { return { m_points, m_pointCount }; }
    FillRule GetFillRule() const noexcept { return m_fillRule; }
    bool IsPolyline() const noexcept { return m_verbCount == 0; }

    Rect Bounds() const override { return m_bounds; }

private:
    const PathVerb* m_verbs = nullptr;
    std::size_t m_verbCount = 0;
    const Point* m_points = nullptr;
    std::size_t m_pointCount = 0;
    Rect m_bounds;
    FillRule m_fillRule = FillRule::NonZero;
};

// The one general vector path. It is built once by a PathGeometryBuilder and
// never edited; it can only be replaced whole by move assignment.
class PathGeometry final : public Geometry {
public:
    PathGeometry() noexcept = default;
    PathGeometry(PathGeometry&& other) noexcept;
    PathGeometry& operator=(PathGeometry&& other) noexcept;
    PathGeometry(const PathGeometry&) = delete;
    PathGeometry& operator=(const PathGeometry&) = delete;
    ~PathGeometry() override;

    // Reads SVG path data (M L H V C S Q T A Z, absolute and relative). A
    // viewport, when given, becomes the layout box; the path is not changed by it.
    static PathGeometry ParseSvg(std::string_view data, std::optional<Rect> viewport = std::nullopt,
        FillRule fillRule = FillRule::NonZero);

    std::span<const PathVerb> Verbs() const noexcept { return m_verbs; }
    std::span<const Point> Points() const noexcept { return m_points; }
    const std::optional<Rect>& Viewport() const noexcept { return m_viewport; }
    // Unique in the process; 0 for a geometry never built or moved from.
    std::uint64_t Id() const noexcept { return m_id; }
    FillRule GetFillRule() const noexcept { return m_fillRule; }
    bool IsEmpty() const noexcept { return m_verbs.empty(); }

    // Carries the bounds, never the viewport.
    PathView View() const noexcept;

    Rect Bounds() const override { return m_bounds; }
    Rect LayoutBounds() const override { return m_viewport ? *m_viewport : m_bounds; }

private:
    friend class PathGeometryBuilder;

    void TakeFrom(PathGeometry& other) noexcept;

    std::vector<PathVerb> m_verbs;
    std::vector<Point> m_points;
    Rect m_bounds;
    std::optional<Rect> m_viewport;
    std::uint64_t m_id = 0;
    FillRule m_fillRule = FillRule::NonZero;
};

} // namespace Tovalin
