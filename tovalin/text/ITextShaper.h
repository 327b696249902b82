#pragma once

#include "tovalin/controls/Typeface.h"
#include "tovalin/text/ShapedGlyph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

class GlyphTypeface;

// The script of a run when it has no ISO 15924 tag.
enum class TextScript : std::int32_t {
    Unknown = 0,
    Latin = 1,
    Greek = 2,
    Cyrillic = 3,
    Hebrew = 4,
    Arabic = 5,
    Devanagari = 6,
    Thai = 7,
    Han = 8,
    Hiragana = 9,
    Katakana = 10,
    Hangul = 11,
    Common = 12,
};

struct TextShapingRequest {
    // Null, or a typeface without a file, shapes with placeholder glyphs.
    std::shared_ptr<const GlyphTypeface> typeface;
    // Not above 0, or not a number, shapes at 14.
    double size = 14.0;
    // 1 is right-to-left; anything else left-to-right.
    std::int32_t direction = 0;
    TextScript script = TextScript::Unknown;
    // Four ASCII letters, the first in the high byte; wins over Script when not 0.
    std::uint32_t scriptTag = 0;
    std::string language;
    std::vector<FontFeature> features;
};

// Turns one run of UTF-8 text in one typeface into positioned glyphs in
// visual order. Never fails for bad input: without a usable font it returns
// evenly spaced placeholder glyphs, one per code point.
class ITextShaper {
public:
    virtual ~ITextShaper() = default;

    virtual std::vector<ShapedGlyph> Shape(std::string_view text, const TextShapingRequest& request) = 0;

    // The calling thread's override when one is set, else the process default.
    static ITextShaper& Current();
    // Sets the calling thread's override (null clears it); returns the previous one.
    static ITextShaper* SetCurrentForThread(ITextShaper* shaper) noexcept;
};

} // namespace Tovalin
