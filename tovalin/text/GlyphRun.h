#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace Tovalin {

class GlyphTypeface;
struct ShapedGlyph;

// Shaped glyphs ready to draw: a view that owns nothing, built on the stack
// for one draw call.
class GlyphRun {
public:
    // A font size that is not above 0 draws at 14.
    static constexpr double DefaultFontSize = 14.0;

    GlyphRun(const GlyphTypeface* typeface, double fontSize, std::string_view text, const ShapedGlyph* glyphs,
        std::size_t count, const Point& origin) noexcept;
    GlyphRun(const GlyphTypeface* typeface, double fontSize, std::string_view text, const ShapedGlyph* begin,
        const ShapedGlyph* end, const Point& origin) noexcept;

    const GlyphTypeface* GetTypeface() const noexcept { return m_typeface; }
    double GetFontSize() const noexcept { return m_fontSize; }
    std::string_view GetText() const noexcept { return m_text; }
    // Defined where ShapedGlyph is complete.
    std::span<const ShapedGlyph> GetGlyphs() const noexcept;
    std::size_t GetGlyphCount() const noexcept { return m_count; }
    bool HasGlyphs() const noexcept { return m_count > 0; }
    // The baseline start.
    const Point& GetOrigin() const noexcept { return m_origin; }

    // The layout box from the typeface's ascent and descent and the summed
    // advances; what brushes measure their relative coordinates against.
    Rect GetBounds() const noexcept;

private:
    const GlyphTypeface* m_typeface = nullptr;
    double m_fontSize = DefaultFontSize;
    std::string_view m_text;
    const ShapedGlyph* m_glyphs = nullptr;
    std::size_t m_count = 0;
    Point m_origin;
};

} // namespace Tovalin
