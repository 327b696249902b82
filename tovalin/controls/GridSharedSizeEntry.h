#pragma once

#include "tovalin/runtime/InlineVector.h"

#include <memory>
#include <span>
#include <string>

namespace Tovalin {

// The size one row or column needs in a shared size group.
struct GridSharedSizeEntry {
    std::shared_ptr<const std::string> group;
    double size = 0.0;

    // The same string object, or strings of equal text, name the same group.
    bool NamesSameGroup(const GridSharedSizeEntry& other) const noexcept
    {
        return group == other.group || (group != nullptr && other.group != nullptr && *group == *other.group);
    }
};

// One entry per group, in order of first appearance, with the largest size seen.
// Lists hold a few groups and are searched linearly.
class GridSharedSizeEntryList {
public:
    void MergeFrom(std::span<const GridSharedSizeEntry> entries);
    const GridSharedSizeEntry* Find(const GridSharedSizeEntry& group) const noexcept;
    const GridSharedSizeEntry* Find(const std::shared_ptr<const std::string>& group) const noexcept;
    // Whether this list is what merging the given entries would give.
    bool MatchesMerged(std::span<const GridSharedSizeEntry> entries) const noexcept;
    bool Equals(const GridSharedSizeEntryList& other) const noexcept;

    std::size_t Size() const noexcept { return m_entries.size(); }
    bool IsEmpty() const noexcept { return m_entries.empty(); }
    std::span<const GridSharedSizeEntry> Entries() const noexcept { return { m_entries.data(), m_entries.size() }; }

private:
    Internal::InlineVector<GridSharedSizeEntry, 4> m_entries;
};

} // namespace Tovalin
