/*
 * Merges shared size reports into one entry per group and compares such lists without regard to
 * order. MergeFrom keeps the groups unique, and both comparisons depend on that: equal counts plus
 * a match for each group are enough to prove two lists equal.
 */
#include "tovalin/controls/GridSharedSizeEntry.h"

#include <algorithm>

namespace Tovalin {

void GridSharedSizeEntryList::MergeFrom(std::span<const GridSharedSizeEntry> entries)
{
    for (const GridSharedSizeEntry& entry : entries) {
        const auto existing = std::find_if(m_entries.begin(), m_entries.end(),
            [&](const GridSharedSizeEntry& stored) { return stored.NamesSameGroup(entry); });
        if (existing != m_entries.end())
            existing->size = std::max(existing->size, entry.size);
        else
            m_entries.push_back(entry);
    }
}

const GridSharedSizeEntry* GridSharedSizeEntryList::Find(const GridSharedSizeEntry& group) const noexcept
{
    for (const GridSharedSizeEntry& entry : m_entries) {
        if (entry.NamesSameGroup(group))
            return &entry;
    }
    return nullptr;
}

// The 0.0 is only a filler, as the search compares groups and ignores sizes.
const GridSharedSizeEntry* GridSharedSizeEntryList::Find(const std::shared_ptr<const std::string>& group) const noexcept
{
    return Find(GridSharedSizeEntry { group, 0.0 });
}

// Works out the merge in place instead of building a list. Entries A 10, B 5, A 20 match a list
// holding A 20 and B 5: the second A is skipped as already named, and two distinct groups are
// counted.
bool GridSharedSizeEntryList::MatchesMerged(std::span<const GridSharedSizeEntry> entries) const noexcept
{
    std::size_t distinct = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const GridSharedSizeEntry& entry = entries[index];
        const auto namedEarlier = std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(index),
            [&](const GridSharedSizeEntry& earlier) { return earlier.NamesSameGroup(entry); });
        if (namedEarlier)
            continue;
        ++distinct;
        double largest = entry.size;
        for (std::size_t later = index + 1; later < entries.size(); ++later) {
            if (entries[later].NamesSameGroup(entry))
                largest = std::max(largest, entries[later].size);
        }
        const GridSharedSizeEntry* stored = Find(entry);
        if (stored == nullptr || !(stored->size == largest))
            return false;
    }
    // Catches a stored group that the entries no longer name.
    return distinct == m_entries.size();
}

bool GridSharedSizeEntryList::Equals(const GridSharedSizeEntryList& other) const noexcept
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    // Checking one direction is enough, since the counts agree and no group appears twice in a
    // list.
    return std::all_of(m_entries.begin(), m_entries.end(), [&](const GridSharedSizeEntry& entry) {
        const GridSharedSizeEntry* match = other.Find(entry);
        return match != nullptr && match->size == entry.size;
    });
}

} // namespace Tovalin
