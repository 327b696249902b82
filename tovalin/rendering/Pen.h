#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class Brush;

enum class PenLineCap : std::int32_t {
    Flat = 0,
    Square = 1,
    Round = 2,
};

enum class PenLineJoin : std::int32_t {
    Miter = 0,
    Bevel = 1,
    Round = 2,
};

// How lines and outlines are stroked. Dash and gap lengths are in the units
// of the stroked shape, not multiples of the thickness. Undashed strokes use
// StartLineCap, dashed ones DashCap; EndLineCap serves widening.
struct Pen {
    std::shared_ptr<::Tovalin::Brush> Brush; // null: no stroke
    double Thickness = 1.0;
    PenLineCap StartLineCap = PenLineCap::Flat;
    PenLineCap EndLineCap = PenLineCap::Flat;
    PenLineCap DashCap = PenLineCap::Flat;
    PenLineJoin LineJoin = PenLineJoin::Miter;
    double MiterLimit = 10.0;
    double DashOffset = 0.0;
    std::vector<double> DashArray;
};

} // namespace Tovalin
