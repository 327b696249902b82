#pragma once

#include "tovalin/text/FormattedLineContent.h"
#include "tovalin/text/TextCacheBookkeeping.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

struct ShapedTextCacheKey {
    std::uint64_t generation = 0;
    double fontSize = 0.0;
    std::string family;
    std::int32_t weight = 0;
    std::int32_t style = 0;
    std::int32_t stretch = 0;
    std::int32_t baseDirection = 0;
    std::string language;
    double letterSpacing = 0.0;
    std::uint64_t rangeSignature = 0;
    std::vector<FontFeature> features;
};

struct ShapedTextCacheEntry {
    ShapedTextCacheKey key;
    FormattedLineContent content;
    // Where the line stands in its owner's text, for range invalidation.
    std::uint64_t sourceOffset = 0;
    std::uint64_t lastUse = 0;
    std::uint64_t cost = 0;
};

// Least-recently-used cache of formatted lines, keyed by their text and the
// properties they were shaped with. Not locked: one owner, one thread.
class ShapedTextCache : public TextCacheBookkeeping<ShapedTextCacheEntry> {
public:
    using Key = ShapedTextCacheKey;

    // Drops the lines whose source range meets [min(a, b), max(a, b)).
    void InvalidateRange(std::uint64_t a, std::uint64_t b) noexcept;

    // A copy of the cached line for an equal key and text, counting a hit; nothing otherwise.
    std::optional<FormattedLineContent> Find(const Key& key, std::string_view text);
    void Insert(Key key, const FormattedLineContent& content, std::uint64_t sourceOffset);

    static std::uint64_t HashKey(const Key& key, std::string_view text) noexcept;
    static std::uint64_t EntryCost(const Key& key, const FormattedLineContent& content) noexcept;
};

} // namespace Tovalin
