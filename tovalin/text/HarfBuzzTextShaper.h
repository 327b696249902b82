#pragma once

#include "tovalin/text/ITextShaper.h"

namespace Tovalin {

// The process default shaper. It has no state of its own: faces and sized
// fonts live in process-wide caches, buffers one per thread.
class HarfBuzzTextShaper final : public ITextShaper {
public:
    static constexpr double DefaultSize = 14.0;
    static constexpr std::size_t FaceCacheLimit = 32;
    static constexpr std::size_t FontCacheLimit = 32;

    std::vector<ShapedGlyph> Shape(std::string_view text, const TextShapingRequest& request) override;

    // Placeholder glyphs: the code point as glyph id, 0.55 × size apart,
    // with no advance for line ends and invisible formatting characters.
    static std::vector<ShapedGlyph> ShapeFallback(std::string_view text, double size);
};

} // namespace Tovalin
