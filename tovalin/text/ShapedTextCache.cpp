/*
 * Finds, stores and drops formatted lines in a multimap keyed by a hash of the shaping key and the
 * text. Insert and Find both go through HashKey, and Find then compares the real values, so the
 * hash only narrows the search.
 */
#include "tovalin/text/ShapedTextCache.h"

#include <algorithm>

namespace Tovalin {
namespace {

// Leaves out the text, which Find compares itself. A field added to the key has to be compared
// here too, or a line shaped with another value of it could be returned on a hash collision.
bool SameShapedKey(const ShapedTextCacheKey& a, const ShapedTextCacheKey& b) noexcept
{
    return a.generation == b.generation && TextCacheKeyHash::SameDouble(a.fontSize, b.fontSize) && a.family == b.family
        && a.weight == b.weight && a.style == b.style && a.stretch == b.stretch && a.baseDirection == b.baseDirection
        && a.language == b.language && TextCacheKeyHash::SameDouble(a.letterSpacing, b.letterSpacing)
        && a.rangeSignature == b.rangeSignature && a.features == b.features;
}

} // namespace

std::uint64_t ShapedTextCache::HashKey(const Key& key, std::string_view text) noexcept
{
    TextCacheKeyHash hash;
    hash.AddUnsigned(key.generation);
    hash.AddDouble(key.fontSize);
    hash.AddString(key.family);
    hash.AddSigned(key.weight);
    hash.AddSigned(key.style);
    hash.AddSigned(key.stretch);
    hash.AddSigned(key.baseDirection);
    hash.AddString(key.language);
    hash.AddDouble(key.letterSpacing);
    hash.AddUnsigned(key.rangeSignature);
    hash.AddFeatures(key.features);
    hash.AddString(text);
    return hash.Value();
}

std::uint64_t ShapedTextCache::EntryCost(const Key& key, const FormattedLineContent& content) noexcept
{
    // An estimate built from a fixed base plus the storage of each string and vector; the sums
    // saturate so that a huge line cannot wrap round to a small cost.
    std::uint64_t cost = 288;
    cost = SaturatingAdd(cost, TextCacheStringCost(key.family));
    cost = SaturatingAdd(cost, TextCacheStringCost(key.language));
    cost = SaturatingAdd(cost, TextCacheVectorCost(key.features));
    for (const FontFeature& feature : key.features)
        cost = SaturatingAdd(cost, TextCacheStringCost(feature.Tag));
    if (content.SharedText())
        cost = SaturatingAdd(cost, SaturatingAdd(48, TextCacheStringCost(*content.SharedText())));
    const auto& runs = content.ShapedRuns();
    const auto& stops = content.CaretStops();
    cost = SaturatingAdd(cost, TextCacheVectorCost(runs));
    cost = SaturatingAdd(cost, TextCacheVectorCost(stops));
    if (!runs.empty())
        cost = SaturatingAdd(cost, 40);
    if (!stops.empty())
        cost = SaturatingAdd(cost, 40);
    for (const TextShapedRun& run : runs) {
        cost = SaturatingAdd(cost, TextCacheStringCost(run.Text));
        cost = SaturatingAdd(cost, TextCacheVectorCost(run.Glyphs));
        cost = SaturatingAdd(cost, TextCacheVectorCost(run.CaretStops));
    }
    return cost;
}

std::optional<FormattedLineContent> ShapedTextCache::Find(const Key& key, std::string_view text)
{
    const auto [first, last] = m_entries.equal_range(HashKey(key, text));
    for (auto it = first; it != last; ++it) {
        ShapedTextCacheEntry& entry = it->second;
        // Different keys can share a hash, so each candidate is checked in full.
        if (entry.content.Text() == text && SameShapedKey(entry.key, key)) {
            RecordHit(entry);
            return entry.content;
        }
    }
    return std::nullopt;
}

void ShapedTextCache::Insert(Key key, const FormattedLineContent& content, std::uint64_t sourceOffset)
{
    // Hash and cost are taken before the key is moved into the entry, since both read it.
    const std::uint64_t hash = HashKey(key, content.Text());
    const std::uint64_t cost = EntryCost(key, content);
    InsertEntry(hash, ShapedTextCacheEntry { std::move(key), content, sourceOffset, 0, cost });
}

void ShapedTextCache::InvalidateRange(std::uint64_t a, std::uint64_t b) noexcept
{
    const std::uint64_t lo = std::min(a, b);
    const std::uint64_t hi = std::max(a, b);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const std::uint64_t o = it->second.sourceOffset;
        const std::uint64_t n = it->second.content.Text().size();
        // With the range [5, 8), a 3-byte line at 2 ends at 5 and stays, while a 4-byte one
        // reaches 6 and goes. An empty line counts as a point: dropped at 5, kept at 8. When a
        // equals b, only a line with that offset strictly inside it is dropped.
        const bool meets = n == 0 ? (lo <= o && o < hi) : (o < hi && SaturatingAdd(o, n) > lo);
        if (!meets) {
            ++it;
            continue;
        }
        // Taken first, because removing the entry invalidates its iterator.
        auto next = std::next(it);
        RemoveEntry(it);
        it = next;
    }
}

} // namespace Tovalin
