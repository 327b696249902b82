#pragma once

#include "app/ink/InkToolStyles.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/properties/Point.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/tree/PixelSize.h"
#include "tovalin/runtime/Color.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Scrivlet {

// One vector shape of a tool cursor in its drawing box's units.
struct CursorShape {
    // Outline vertices; for an ellipse the centre, then the radii.
    std::array<Tovalin::Point, 8> points {};
    std::uint64_t pointCount = 0;
    bool closed = false;
    // A dark core line with a white halo around it.
    bool outlined = true;
    bool ellipse = false;
    Tovalin::Color fill; // alpha 0: no fill

    // The colour of this shape at a point; alpha 0 where it does not paint.
    Tovalin::Color Sample(Tovalin::Point point) const noexcept;
};

struct CursorDrawing {
    std::array<CursorShape, 12> shapes {};
    std::uint64_t shapeCount = 0;
    Tovalin::Point hotSpot { 7, 7 };
};

// The last tool cursor a surface built, with what it was built for.
struct InkToolCursorCache {
    std::optional<Tovalin::Cursor> cursor;
    InkTool tool = InkTool::None;
    bool filled = false;
    Tovalin::Color color;
    Tovalin::PixelSize pixelSize;
};

// The last eraser circle a surface built.
struct InkEraserCursorCache {
    std::optional<Tovalin::Cursor> cursor;
    Tovalin::PixelSize pixelSize;
    double diameter = 0;
};

// Standard ids of Tovalin::Cursor::FromStandard.
inline constexpr std::int32_t InkArrowCursorId = 0;
inline constexpr std::int32_t InkIBeamCursorId = 1;
inline constexpr std::int32_t InkCrossCursorId = 3;

// The cursor naming a tool; rebuilt only when tool, colour, fill or pixel size changes.
Tovalin::Cursor ToolCursor(InkToolCursorCache& cache, InkTool tool, const InkToolStyles& styles, Tovalin::DpiScale renderScale);

// A circle of the eraser's real size; rebuilt only when size or diameter changes.
Tovalin::Cursor EraserCircleCursor(InkEraserCursorCache& cache, const InkToolStyles& styles, Tovalin::DpiScale renderScale);

// A scale component that is not finite or not above 0 counts as 1, then
// each is clamped to 0.5..8; sizes round half away from zero.
Tovalin::PixelSize CursorPixelSize(Tovalin::DpiScale renderScale, double logicalSize) noexcept;

CursorDrawing DescribeToolCursor(InkTool tool, Tovalin::Color color, double diameter, bool circle, bool filled) noexcept;

// Rasterises a drawing with 4x4 supersampling into a BGRA image cursor.
Tovalin::Cursor RasterizeCursor(
    InkTool tool, Tovalin::Color color, Tovalin::PixelSize pixelSize, double diameter, bool circle, bool filled);

} // namespace Scrivlet
