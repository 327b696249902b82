#pragma once

#include "tovalin/controls/Typeface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

class GlyphTypeface;

struct FontFamilyInfo {
    std::string name;
    // The family's name in the asked culture, or the name itself.
    std::string displayName;
};

// Resolves font requests to installed faces. Callable from any thread.
class IFontManager {
public:
    virtual ~IFontManager() = default;

    virtual std::string GetDefaultFamilyName() = 0;
    virtual std::vector<FontFamilyInfo> GetFontFamilies(const std::string& culture) = 0;
    // Always fills out; true when it holds a typeface with a font file.
    virtual bool TryGetGlyphTypeface(const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out) = 0;
    // True when out holds a face with a file that draws the code point.
    virtual bool TryGetFallbackGlyphTypeface(
        std::uint32_t codePoint, const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out)
        = 0;
};

} // namespace Tovalin
