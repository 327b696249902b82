#pragma once

#include "tovalin/text/ITextShaper.h"
#include "tovalin/text/Utf8View.h"

#include <algorithm>
#include <vector>

namespace Tovalin::Testing {

// Shapes every code point as its own glyph, Advance wide, so layout widths are
// exact multiples; right-to-left runs come back in visual order, as a real
// shaper gives them. Installed for the calling thread while it lives.
class FixedAdvanceShaper final : public ITextShaper {
public:
    static constexpr double Advance = 10.0;

    FixedAdvanceShaper()
        : m_previous(ITextShaper::SetCurrentForThread(this))
    {
    }
    ~FixedAdvanceShaper() override { ITextShaper::SetCurrentForThread(m_previous); }
    FixedAdvanceShaper(const FixedAdvanceShaper&) = delete;
    FixedAdvanceShaper& operator=(const FixedAdvanceShaper&) = delete;

    std::vector<ShapedGlyph> Shape(std::string_view text, const TextShapingRequest& request) override
    {
        ++calls;
        std::vector<ShapedGlyph> glyphs;
        const Utf8View view(text);
        for (std::size_t position = 0; position < text.size();) {
            std::size_t count = 0;
            const std::uint32_t c = view.DecodeAt(position, count);
            glyphs.push_back(ShapedGlyph { c, static_cast<std::uint32_t>(position), Advance, 0.0, 0.0 });
            position += count;
        }
        if (request.direction == 1)
            std::reverse(glyphs.begin(), glyphs.end());
        return glyphs;
    }

    int calls = 0;

private:
    ITextShaper* m_previous = nullptr;
};

} // namespace Tovalin::Testing
