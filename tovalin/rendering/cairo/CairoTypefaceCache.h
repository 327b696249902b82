#pragma once

#include "tovalin/rendering/cairo/CairoReference.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
class GlyphTypeface;
}

namespace Tovalin::Rendering::Cairo {

// Cairo font faces made from glyph typefaces, one per distinct file, family,
// face and style. The oldest entry is the one with the smallest use stamp.
class CairoTypefaceCache {
public:
    static constexpr std::size_t EntryLimit = 128;
    // Bytes of path plus family name over all entries.
    static constexpr std::size_t CostLimit = 32768;
    static constexpr std::size_t EntriesKeptOnIdleTrim = 8;

    // Empty when absent; a hit becomes the most recently used entry.
    CairoFontFaceRef Find(const GlyphTypeface& typeface);
    // Keeps the face unless its key is too long to cache; returns it either way.
    CairoFontFaceRef Insert(const GlyphTypeface& typeface, CairoFontFaceRef face);
    // Level 0 keeps the most recently used few; higher levels drop everything.
    void Trim(std::int32_t level);
    void Clear();
    std::size_t GetCount() const noexcept { return m_entries.size(); }

private:
    struct Entry {
        std::string path;
        std::string family;
        std::int32_t faceIndex = 0;
        std::int32_t style = 0;
        std::int32_t weight = 0;
        std::int32_t stretch = 0;
        CairoFontFaceRef face;
        std::uint64_t stamp = 0;
        std::size_t Cost() const noexcept { return path.size() + family.size(); }
    };

    static bool Matches(const Entry& entry, const GlyphTypeface& typeface) noexcept;
    void RemoveOldest();

    std::vector<Entry> m_entries;
    std::size_t m_cost = 0;
    std::uint64_t m_counter = 0;
};

} // namespace Tovalin::Rendering::Cairo
