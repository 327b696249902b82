/*
 * Records groups of resources that are produced on demand and finds the group that answers for a
 * key. Exact keys go through an index table, while names are compared with the prefixes of one
 * group after another and the longest match wins. A group is addressed by its position in a vector
 * that only grows, and the pending count rises in Add and falls in MarkMaterialized.
 */
#include "tovalin/styling/DeferredThemeGroup.h"

#include "tovalin/runtime/StringInterner.h"

#include <algorithm>

namespace Tovalin {

namespace {

constexpr std::size_t InitialDeferredGroupCapacity = 8;

std::string_view NameOfNamedKey(const ResourceKey<>& key)
{
    if (key.GetKind() != ResourceKeyKind::Named || key.GetName() == 0)
        return {};
    return StringInterner::GetString(key.GetName());
}

} // namespace

bool DeferredThemeGroup::DeclaresExactly(const ResourceKey<>& key) const noexcept
{
    return std::find(exactKeys.begin(), exactKeys.end(), key) != exactKeys.end();
}

std::optional<std::size_t> DeferredThemeGroup::LongestPrefixOf(std::string_view name) const noexcept
{
    std::optional<std::size_t> longest;
    for (const std::string& prefix : prefixes) {
        // With prefixes "Button" and "ButtonHover", the name "ButtonHoverBrush" gives 11, whatever
        // their order.
        if (name.starts_with(prefix) && (!longest || prefix.size() > *longest))
            longest = prefix.size();
    }
    return longest;
}

bool DeferredThemeGroup::Covers(const ResourceKey<>& key) const
{
    return DeclaresExactly(key) || LongestPrefixOf(NameOfNamedKey(key)).has_value();
}

DeferredGroupRegistry::DeferredGroupRegistry()
{
    m_groups.reserve(InitialDeferredGroupCapacity);
}

// Callers reserve the exact-key index first, so entering the keys cannot fail
// once the group is stored.
std::size_t DeferredGroupRegistry::Add(DeferredThemeGroup group)
{
    const std::size_t index = m_groups.size();
    m_groups.push_back(std::move(group));
    // The keys are read from the stored group, since the parameter has been moved from.
    for (const ResourceKey<>& key : m_groups[index].exactKeys)
        m_exactKeyIndex.Insert(ExactKeyEntry { key, index });
    ++m_pendingCount;
    return index;
}

std::optional<std::size_t> DeferredGroupRegistry::FindExact(const ResourceKey<>& key) const noexcept
{
    if (const ExactKeyEntry* entry = m_exactKeyIndex.Find(key))
        return entry->group;
    return std::nullopt;
}

bool DeferredGroupRegistry::HasPrefix(std::string_view prefix) const noexcept
{
    for (const DeferredThemeGroup& group : m_groups) {
        if (std::find(group.prefixes.begin(), group.prefixes.end(), prefix) != group.prefixes.end())
            return true;
    }
    return false;
}

std::optional<std::size_t> DeferredGroupRegistry::FindByPrefix(std::string_view name) const noexcept
{
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    for (std::size_t index = 0; index < m_groups.size(); ++index) {
        // A group in the Materializing state can still be found; only finished ones are passed
        // over.
        if (m_groups[index].state == DeferredGroupState::Materialized)
            continue;
        const std::optional<std::size_t> length = m_groups[index].LongestPrefixOf(name);
        // Match lengths 6, 11 and 11 at indexes 0, 1 and 2 give index 1, because an equal length
        // does not replace the best.
        if (length && (!best || *length > bestLength)) {
            best = index;
            bestLength = *length;
        }
    }
    return best;
}

// Call this once per group: every call lowers the unsigned pending count.
void DeferredGroupRegistry::MarkMaterialized(std::size_t index) noexcept
{
    DeferredThemeGroup& group = m_groups[index];
    group.state = DeferredGroupState::Materialized;
    --m_pendingCount;
    group.factory = nullptr;  // never runs again
}

} // namespace Tovalin
