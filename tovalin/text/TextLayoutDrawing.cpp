/*
 * Sends a layout's glyph runs to a drawing context, as a whole, within a clip, within a text range
 * or both. Each method wraps DrawGlyphRun in a lambda and leaves the choice and placing of runs to
 * the layout's enumerations.
 */
#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/tree/DrawingContext.h"

namespace Tovalin {

void TextLayout::Draw(DrawingContext& context, const TextLayout& layout, Point origin, const std::shared_ptr<Brush>& brush)
{
    // The callback only refers to this temporary lambda, which lives until the call ends, so the
    // enumeration must not keep it.
    layout.DrawAll(origin, [&](const GlyphRun& run) { context.DrawGlyphRun(run, brush); });
}

void TextLayout::DrawInRect(DrawingContext& context, const TextLayout& layout, Point origin,
    const std::shared_ptr<Brush>& brush, const Rect& clip)
{
    layout.DrawClipped(origin, clip, [&](const GlyphRun& run) { context.DrawGlyphRun(run, brush); });
}

void TextLayout::DrawRangeInRect(DrawingContext& context, const TextLayout& layout, Point origin,
    const std::shared_ptr<Brush>& brush, const Rect& clip, std::size_t start, std::size_t end)
{
    // An empty or reversed range draws nothing and never reaches the layout.
    if (start >= end)
        return;
    layout.ForEachGlyphRun(origin, clip, start, end, [&](const GlyphRun& run) { context.DrawGlyphRun(run, brush); });
}

void TextLayout::DrawRange(DrawingContext& context, const TextLayout& layout, Point origin,
    const std::shared_ptr<Brush>& brush, std::size_t start, std::size_t end)
{
    if (start >= end)
        return;
    layout.ForEachGlyphRunInRange(origin, start, end, [&](const GlyphRun& run) { context.DrawGlyphRun(run, brush); });
}

void TextLayout::DrawWithColor(DrawingContext& context, const TextLayout& layout, Point origin, Color color)
{
    layout.DrawAll(origin, [&](const GlyphRun& run) { context.DrawGlyphRun(run, color); });
}

} // namespace Tovalin
