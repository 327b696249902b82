#pragma once

#include <cstdint>

namespace Tovalin {

// One shaped glyph. Distances are in the unit of the font size; the y offset
// is positive downwards.
struct ShapedGlyph {
    std::uint32_t Glyph = 0;
    // Byte offset, within the shaped text, of the first byte of the glyph's cluster.
    std::uint32_t Cluster = 0;
    double Advance = 0.0;
    double XOffset = 0.0;
    double YOffset = 0.0;

    friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

} // namespace Tovalin
