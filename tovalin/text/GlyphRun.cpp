/*
 * Holds pointers and views to a typeface, text and shaped glyphs, and works out the run's layout
 * box from them. The constructors turn a null glyph array into a count of 0, so the span made from
 * the two fields never claims glyphs that have no storage.
 */
#include "tovalin/text/GlyphRun.h"

#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ShapedGlyph.h"

namespace Tovalin {

GlyphRun::GlyphRun(const GlyphTypeface* typeface, double fontSize, std::string_view text, const ShapedGlyph* glyphs,
    std::size_t count, const Point& origin) noexcept
    : m_typeface(typeface)
    , m_fontSize(fontSize > 0.0 ? fontSize : DefaultFontSize)
    , m_text(text)
    , m_glyphs(glyphs)
    , m_count(glyphs != nullptr ? count : 0)
    , m_origin(origin)
{
}

// Only a begin that is not null and an end above it are subtracted; a reversed range would
// otherwise turn into a huge unsigned count.
GlyphRun::GlyphRun(const GlyphTypeface* typeface, double fontSize, std::string_view text, const ShapedGlyph* begin,
    const ShapedGlyph* end, const Point& origin) noexcept
    : GlyphRun(typeface, fontSize, text, begin, begin != nullptr && end > begin ? static_cast<std::size_t>(end - begin) : 0,
          origin)
{
}

std::span<const ShapedGlyph> GlyphRun::GetGlyphs() const noexcept
{
    return { m_glyphs, m_count };
}

Rect GlyphRun::GetBounds() const noexcept
{
    double unitsPerEm = 1000.0;
    double ascent = 800.0;
    double descent = 200.0;
    if (m_typeface != nullptr) {
        unitsPerEm = m_typeface->GetUnitsPerEm() > 0 ? m_typeface->GetUnitsPerEm() : 1000.0;
        ascent = m_typeface->GetMetrics().ascent;
        descent = m_typeface->GetMetrics().descent;
    }
    const double scale = m_fontSize / unitsPerEm;
    double width = 0.0;
    for (const ShapedGlyph& glyph : GetGlyphs())
        width += glyph.advance;
    // Only the font metrics need the scale; the advances are summed as they are. At size 20 with
    // 1000 units per em, 800 and 200 give a height of 20 and a top 16 above the baseline.
    const double height = (ascent + descent) * scale;
    return Rect { m_origin.x, m_origin.y - ascent * scale, width > 0.0 ? width : 0.0, height > 0.0 ? height : 0.0 };
}

} // namespace Tovalin
