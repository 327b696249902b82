#pragma once

#include "tovalin/runtime/Color.h"

namespace Tovalin {

// A colour as hue (degrees, 0 to 360), saturation, value and alpha (each 0
// to 1). A plain value: the ranges hold only where an operation asks for
// them, so a picker can hold a half-edited colour.
struct HsvColor {
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    float alpha = 0.0f;

    static HsvColor FromColor(Color color);
    // Throws std::invalid_argument "HSV components must be finite and within
    // their ranges." unless IsValid.
    Color ToColor() const;
    // Every component finite and in its range, ends included.
    bool IsValid() const;

    friend bool operator==(const HsvColor&, const HsvColor&) = default;
};

} // namespace Tovalin
