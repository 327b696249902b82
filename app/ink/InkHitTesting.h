#pragma once

#include "app/ink/InkStroke.h"

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <array>
#include <cstdint>
#include <span>

namespace Scrivlet {

// The reshape handles. Start and End sit on the endpoints of lines and
// arrows; the rest sit on the padded bounds of rectangles and ellipses.
enum class InkHandle : std::uint8_t {
    Start = 0,
    End = 1,
    Left = 2,
    Right = 3,
    Top = 4,
    Bottom = 5,
    TopLeft = 6,
    TopRight = 7,
    BottomLeft = 8,
    BottomRight = 9,
};

// A handle reaches this far (squared) from its position.
inline constexpr double InkHandleReachSquared = 144.0;

// Where a box handle sits on the given bounds; Start and End have no box position.
Tovalin::Point InkHandlePosition(InkHandle handle, const Tovalin::Rect& bounds) noexcept;

// The box spanned by two corners, whatever their order.
Tovalin::Rect InkBoxOf(Tovalin::Point a, Tovalin::Point b) noexcept;

// The box of the points grown by `grow` on every side; empty for no points.
Tovalin::Rect InkPointsBox(std::span<const Tovalin::Point> points, double grow) noexcept;

// Whether the boxes share some area: touching edges do not count.
bool InkBoxesOverlap(const Tovalin::Rect& a, const Tovalin::Rect& b) noexcept;

// The squared distance from p to the closest point of the segment a-b.
double DistanceSquaredToSegment(Tovalin::Point p, Tovalin::Point a, Tovalin::Point b) noexcept;

// Proper crossings, and an end point lying on the other segment.
bool SegmentsIntersect(Tovalin::Point p1, Tovalin::Point p2, Tovalin::Point q1, Tovalin::Point q2) noexcept;

// 49 points around the ellipse inscribed in rect; the last repeats the first.
std::array<Tovalin::Point, 49> EllipseOutlinePoints(const Tovalin::Rect& rect) noexcept;

// Whether the eraser comes within radius of the sides of the target's arrow
// head at tip (pointing from `from`); an arrow without length has no head.
bool EraserHitsArrowHead(
    const InkStroke& eraser, const InkStroke& target, Tovalin::Point from, Tovalin::Point tip, double radius);

// Whether a click at point lands on the stroke, with the generous margin
// clicks get: at least 10 units beyond the centre line.
bool StrokeContainsPoint(Tovalin::Point point, const InkStroke& stroke);

} // namespace Scrivlet
