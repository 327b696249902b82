#pragma once

#include "app/ink/InkStroke.h"

#include "tovalin/properties/Rect.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Tovalin {
class DrawingContext;
}

namespace Scrivlet {

struct InkMosaicSource;

// Draws one stroke. A cut geometry (the override, else the stroke's own)
// replaces the stroke's shape: filled with the brush, or clipping text and
// mosaic cells. Given the area that can show (local space), text draws only
// the lines near it: a long note's other lines are not shaped to be drawn.
void DrawStroke(Tovalin::DrawingContext& context, const InkStroke& stroke,
    const std::optional<InkCutGeometry>& override = std::nullopt, const Tovalin::Rect* area = nullptr);

// Draws the cells of a mosaic being painted against the source that lie in
// the area: those whose byte in the coverage mask is set, in the source's
// colours, as the stroke holds them. The work follows the area, not the
// number of cells painted so far. Nothing when the mask does not fit the
// source.
void DrawMosaicCoverage(Tovalin::DrawingContext& context, const InkMosaicSource& source,
    const std::vector<std::uint8_t>& mask, const Tovalin::Rect& area);

// The opacity of a stroke of this group at the time: 1 until the fade
// starts, then easing to 0 at its end.
double FadeOpacity(const InkFadeGroup& group, std::int64_t time) noexcept;

// The part of the context's local space that the frame can still change:
// its damage, or its clip; nothing when the whole space may be drawn or
// the transform does not keep rectangles axis-aligned. The local space is
// the visual's as the visual tree recorded it, so a caller asks before
// pushing transforms of its own.
std::optional<Tovalin::Rect> LocalCullBounds(const Tovalin::DrawingContext& context);

} // namespace Scrivlet
