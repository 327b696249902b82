#pragma once

#include "tovalin/controls/GridSharedSizeEntry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tovalin {

class Grid;
class LogicalObject;

// Makes rows and columns of the same shared size group the same size in every
// grid that holds this scope: each gets the largest size any of them needs.
// Owned by the thread that creates it.
class GridSharedSizeScope {
public:
    GridSharedSizeScope();
    ~GridSharedSizeScope();
    GridSharedSizeScope(const GridSharedSizeScope&) = delete;
    GridSharedSizeScope& operator=(const GridSharedSizeScope&) = delete;

    // A grid's measure reports what its grouped definitions need, one entry
    // per definition; the other members are invalidated when the merged sizes change.
    void Update(Grid& grid, std::span<const GridSharedSizeEntry> columns, std::span<const GridSharedSizeEntry> rows);
    // The grid leaves; the merged sizes fall back to what the others need.
    void Unregister(Grid& grid);

    const GridSharedSizeEntryList& GetMergedColumnSizes() const noexcept { return m_mergedColumnSizes; }
    const GridSharedSizeEntryList& GetMergedRowSizes() const noexcept { return m_mergedRowSizes; }
    std::size_t GetMemberCount() const noexcept { return m_members.size(); }
    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

private:
    struct Member {
        // Not owning: a grid leaves before it goes away.
        Grid* target = nullptr;
        GridSharedSizeEntryList columns;
        GridSharedSizeEntryList rows;
    };

    Member* FindMember(const Grid& grid) noexcept;
    GridSharedSizeEntryList MergeColumnSizes() const;
    GridSharedSizeEntryList MergeRowSizes() const;
    bool MergedSizesDiffer(const GridSharedSizeEntryList& columns, const GridSharedSizeEntryList& rows) const noexcept;
    std::vector<std::weak_ptr<LogicalObject>> CollectMembers(const Grid* except) const;
    static void InvalidateMembers(const std::vector<std::weak_ptr<LogicalObject>>& members);

    std::vector<Member> m_members;
    GridSharedSizeEntryList m_mergedColumnSizes;
    GridSharedSizeEntryList m_mergedRowSizes;
    bool m_updating = false;
    std::uint32_t m_ownerThreadId;
};

} // namespace Tovalin
