#pragma once

#include <cstdint>

namespace Tovalin {

// One shaped glyph. Distances are in the unit of the font size; the y offset
// is positive downwards.
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    // Byte offset, within the shaped text, of the first byte of the glyph's cluster.
    std::uint32_t cluster = 0;
    double advance = 0.0;
    double xOffset = 0.0;
    double yOffset = 0.0;

    friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

} // namespace Tovalin
