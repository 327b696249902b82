#pragma once

#include "tovalin/text/TextCacheBookkeeping.h"
#include "tovalin/text/TextLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

struct TextLayoutCacheKey {
    std::uint64_t generation = 0;
    double fontSize = 0.0;
    double maxWidth = 0.0;
    std::int32_t wrapping = 0;
    std::int32_t flowDirection = 0;
    std::int32_t alignment = 0;
    double lineHeight = 0.0;
    std::int32_t trimming = 0;
    std::string family;
    std::int32_t weight = 0;
    std::int32_t style = 0;
    std::int32_t stretch = 0;
    double letterSpacing = 0.0;
    std::string language;
    std::vector<FontFeature> features;
};

struct TextLayoutCacheEntry {
    TextLayoutCacheKey key;
    std::shared_ptr<const TextLayout> layout;
    std::uint64_t lastUse = 0;
    std::uint64_t cost = 0;
};

// Least-recently-used cache of whole text layouts, keyed by their request.
// Not locked: one owner, one thread.
class TextLayoutCache : public TextCacheBookkeeping<TextLayoutCacheEntry> {
public:
    using Key = TextLayoutCacheKey;

    // A cached layout of an equal request, else a new one (kept when it fits).
    // A request without wrapping, trimming or alignment is laid out at an
    // unbounded width, so it is shared whatever width it asked for.
    std::shared_ptr<const TextLayout> GetOrCreateLayout(TextLayoutRequest request);

    static Key MakeKey(const TextLayoutRequest& request, std::uint64_t generation);
    static std::uint64_t HashKey(const Key& key, std::string_view text) noexcept;

private:
    static std::uint64_t EntryCost(const Key& key, const TextLayout& layout) noexcept;
};

} // namespace Tovalin
