/*
 * Looks up font faces by a linear scan over the entries and evicts by use stamp. Find and Insert
 * both take the next counter value as the stamp, so the smallest one marks the entry unused for
 * longest. Insert does not look for an equal entry, so it belongs after a Find that missed.
 */
#include "tovalin/rendering/cairo/CairoTypefaceCache.h"

#include "tovalin/text/GlyphTypeface.h"

#include <algorithm>

namespace Tovalin::Rendering::Cairo {

bool CairoTypefaceCache::Matches(const Entry& entry, const GlyphTypeface& typeface) noexcept
{
    // A negative face index counts as 0 here and in Insert, so both sides compare the same value.
    return entry.faceIndex == std::max(typeface.GetFaceIndex(), 0) && entry.style == typeface.GetStyle()
        && entry.weight == typeface.GetWeight() && entry.stretch == typeface.GetStretch()
        && entry.path == typeface.GetPath() && entry.family == typeface.GetFamilyName();
}

CairoFontFaceRef CairoTypefaceCache::Find(const GlyphTypeface& typeface)
{
    for (Entry& entry : m_entries) {
        if (Matches(entry, typeface)) {
            entry.stamp = ++m_counter;
            return entry.face;
        }
    }
    return {};
}

CairoFontFaceRef CairoTypefaceCache::Insert(const GlyphTypeface& typeface, CairoFontFaceRef face)
{
    const std::size_t cost = typeface.GetPath().size() + typeface.GetFamilyName().size();
    // Such an entry would empty the whole cache and still not fit.
    if (typeface.GetPath().size() > CostLimit || cost > CostLimit)
        return face;
    while (!m_entries.empty() && (m_entries.size() >= EntryLimit || m_cost + cost > CostLimit))
        RemoveOldest();
    m_entries.push_back(Entry { typeface.GetPath(), typeface.GetFamilyName(), std::max(typeface.GetFaceIndex(), 0),
        typeface.GetStyle(), typeface.GetWeight(), typeface.GetStretch(), face, ++m_counter });
    m_cost += cost;
    return face;
}

void CairoTypefaceCache::RemoveOldest()
{
    auto oldest = std::min_element(
        m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
    // The cost must be read before the erase invalidates the iterator. The list must not be empty,
    // which the loop conditions of both callers ensure.
    m_cost -= oldest->Cost();
    m_entries.erase(oldest);
}

void CairoTypefaceCache::Trim(std::int32_t level)
{
    if (level != 0) {
        Clear();
        return;
    }
    while (m_entries.size() > EntriesKeptOnIdleTrim)
        RemoveOldest();
}

void CairoTypefaceCache::Clear()
{
    m_entries.clear();
    m_cost = 0;
}

} // namespace Tovalin::Rendering::Cairo
