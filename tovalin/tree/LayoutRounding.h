#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/tree/DpiScale.h"

#include <optional>

namespace Tovalin {

class Visual;

// Snapping of layout values to the device pixels of a visual root's render
// scaling, each axis on its own.

// A scale component that is not finite or not above 0 counts as 1.
DpiScale NormalizeLayoutScale(DpiScale scale) noexcept;
// The scale to round to: present only while "IsLayoutRoundingEnabled" is
// true and the visual is attached to a visual root.
std::optional<DpiScale> GetLayoutRoundingScale(const Visual& visual);
// A position, to the nearest device pixel, halves away from zero.
double RoundLayoutValue(double value, double scale) noexcept;
// A desired extent, up to whole device pixels; an excess below 1e-9 device
// pixels is not rounded up.
double RoundLayoutSizeUp(double value, double scale) noexcept;
// Rounds the left, top, right and bottom edges as positions; width and
// height are the differences, never negative.
Rect RoundLayoutRect(const Rect& rect, DpiScale scale) noexcept;

} // namespace Tovalin
