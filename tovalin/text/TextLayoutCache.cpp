/*
 * Finds or builds a shared text layout for a request, using a hash of its settings and text to
 * reach candidates and a full comparison to confirm one. MakeKey gathers the settings, HashKey
 * folds the text in, and SameLayoutKey compares the settings. The entries live in the inherited
 * bookkeeping, which is synced to the current text services generation before a lookup.
 */
#include "tovalin/text/TextLayoutCache.h"

#include "tovalin/runtime/FrameworkScopes.h"

#include <limits>

namespace Tovalin {
namespace {

// Leaves the text out; the caller compares that against the layout itself. A setting missing here
// would let requests that differ in it share one layout.
bool SameLayoutKey(const TextLayoutCacheKey& a, const TextLayoutCacheKey& b) noexcept
{
    return a.generation == b.generation && TextCacheKeyHash::SameDouble(a.fontSize, b.fontSize)
        && TextCacheKeyHash::SameDouble(a.maxWidth, b.maxWidth) && a.wrapping == b.wrapping
        && a.flowDirection == b.flowDirection && a.alignment == b.alignment
        && TextCacheKeyHash::SameDouble(a.lineHeight, b.lineHeight) && a.trimming == b.trimming
        && a.family == b.family && a.weight == b.weight && a.style == b.style && a.stretch == b.stretch
        && TextCacheKeyHash::SameDouble(a.letterSpacing, b.letterSpacing) && a.language == b.language
        && a.features == b.features;
}

} // namespace

TextLayoutCache::Key TextLayoutCache::MakeKey(const TextLayoutRequest& request, std::uint64_t generation)
{
    Key key;
    key.generation = generation;
    // Uses the same fallback as layout creation, so font sizes 0, -3 and 14 share one entry.
    key.fontSize = request.fontSize > 0.0 ? request.fontSize : 14.0;
    key.maxWidth = request.maxWidth;
    key.wrapping = static_cast<std::int32_t>(request.wrapping);
    key.flowDirection = request.flowDirection;
    key.alignment = static_cast<std::int32_t>(request.alignment);
    key.lineHeight = request.lineHeight;
    key.trimming = static_cast<std::int32_t>(request.trimming);
    key.family = request.typeface.family.Name;
    key.weight = request.typeface.weight.Value;
    key.style = static_cast<std::int32_t>(request.typeface.style);
    key.stretch = static_cast<std::int32_t>(request.typeface.stretch);
    key.letterSpacing = request.letterSpacing;
    key.language = request.language;
    key.features = request.features;
    return key;
}

// Whatever SameLayoutKey calls equal must hash alike, or the lookup would miss an entry it already
// has.
std::uint64_t TextLayoutCache::HashKey(const Key& key, std::string_view text) noexcept
{
    TextCacheKeyHash hash;
    hash.AddUnsigned(key.generation);
    hash.AddDouble(key.fontSize);
    hash.AddDouble(key.maxWidth);
    hash.AddSigned(key.wrapping);
    hash.AddSigned(key.flowDirection);
    hash.AddSigned(key.alignment);
    hash.AddDouble(key.lineHeight);
    hash.AddSigned(key.trimming);
    hash.AddString(key.family);
    hash.AddSigned(key.weight);
    hash.AddSigned(key.style);
    hash.AddSigned(key.stretch);
    hash.AddDouble(key.letterSpacing);
    hash.AddString(key.language);
    hash.AddFeatures(key.features);
    hash.AddString(text);
    return hash.Value();
}

std::uint64_t TextLayoutCache::EntryCost(const Key& key, const TextLayout& layout) noexcept
{
    std::uint64_t cost = 200;
    cost = SaturatingAdd(cost, TextCacheStringCost(key.family));
    cost = SaturatingAdd(cost, TextCacheStringCost(key.language));
    cost = SaturatingAdd(cost, TextCacheVectorCost(key.features));
    for (const FontFeature& feature : key.features)
        cost = SaturatingAdd(cost, TextCacheStringCost(feature.Tag));
    return SaturatingAdd(cost, layout.GetMemoryCost());
}

std::shared_ptr<const TextLayout> TextLayoutCache::GetOrCreateLayout(TextLayoutRequest request)
{
    // Has to happen before MakeKey, so that widths 100 and 250 give the same key, and before
    // Create, so that the stored layout matches that key.
    if (request.wrapping == TextWrapping::NoWrap && request.trimming == TextTrimming::None
        && request.alignment == TextAlignment::Left)
        request.maxWidth = std::numeric_limits<double>::infinity();

    const std::uint64_t generation = TextServicesScope::Generation();
    SyncGeneration(generation);
    const bool allowed = LookupAllowed(request.text.size());
    Key key;
    std::uint64_t hash = 0;
    if (allowed) {
        key = MakeKey(request, generation);
        hash = HashKey(key, request.text);
        // Different requests can share a hash, so the entries under it are compared in full until
        // one matches.
        const auto [first, last] = m_entries.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            TextLayoutCacheEntry& entry = it->second;
            if (entry.layout->GetText() == request.text && SameLayoutKey(entry.key, key)) {
                RecordHit(entry);
                return entry.layout;
            }
        }
    }
    // Reached also when the text's size rules out a lookup, so those requests count as misses.
    RecordMiss();

    // The request is used up here, which is why the key and hash are taken beforehand. If Create
    // throws, nothing has been inserted.
    std::shared_ptr<const TextLayout> layout = TextLayout::Create(std::move(request));
    if (allowed) {
        // Taken before the key is moved into the entry, since the cost reads the key's strings.
        const std::uint64_t cost = EntryCost(key, *layout);
        InsertEntry(hash, TextLayoutCacheEntry { std::move(key), layout, 0, cost });
    }
    return layout;
}

} // namespace Tovalin
