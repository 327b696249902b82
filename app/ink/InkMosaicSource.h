#pragma once

#include "tovalin/properties/Size.h"
#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {
class Bitmap;
}

namespace Scrivlet {

// A desktop capture reduced to a grid of average colours over the canvas's
// logical area, which mosaic strokes paint from. Shared and never changed
// once built.
struct InkMosaicSource {
    // The grid never holds more cells than this; larger areas get larger cells.
    static constexpr std::uint64_t MaxCells = 65536;
    static constexpr double SmallestCell = 12.0;

    // Logical size of the captured area, in canvas units.
    double width = 0.0;
    double height = 0.0;
    // Side of one square cell: 12, 24, 48, ...
    double cellSize = SmallestCell;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    // Row by row; cell (c, r) is at r × columns + c.
    std::vector<Tovalin::Color> colors;

    std::uint64_t CellCount() const noexcept { return columns * rows; }

    // Null when the capture or the logical size cannot be used. The
    // capture is outside input: every size and stride is checked before a
    // pixel is read.
    static std::shared_ptr<const InkMosaicSource> Create(const Tovalin::Bitmap& capture, Tovalin::Size logical);
    // Every cell of the grid in one colour: what a board that covers the
    // whole area shows. Null when the size cannot be used.
    static std::shared_ptr<const InkMosaicSource> CreateUniform(Tovalin::Color color, Tovalin::Size logical);
};

} // namespace Scrivlet
