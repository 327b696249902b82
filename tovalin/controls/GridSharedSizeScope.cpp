/*
 * Keeps each member grid's merged report and, from those, the largest size per group over all
 * members. Update replaces one grid's report and Unregister drops it; both then recompute the
 * merged sizes from scratch, because a maximum cannot be lowered incrementally. Other grids are
 * collected as weak references while the state changes and invalidated only once it is settled.
 */
#include "tovalin/controls/GridSharedSizeScope.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace Tovalin {

GridSharedSizeScope::GridSharedSizeScope()
    : m_ownerThreadId(CurrentThreadId())
{
}

GridSharedSizeScope::~GridSharedSizeScope() = default;

void GridSharedSizeScope::Update(Grid& grid, std::span<const GridSharedSizeEntry> columns,
    std::span<const GridSharedSizeEntry> rows)
{
    VerifyOwnerThread(m_ownerThreadId);
    Member* member = FindMember(grid);
    // A repeated report ends here, so a measure that changes nothing does not invalidate other
    // grids. While an update is running the shortcut is not taken.
    if (!m_updating && member != nullptr && member->columns.MatchesMerged(columns) && member->rows.MatchesMerged(rows))
        return;

    GridSharedSizeEntryList newColumns;
    GridSharedSizeEntryList newRows;
    newColumns.MergeFrom(columns);
    newRows.MergeFrom(rows);

    // A failure below must leave the scope as it was: the member's lists, its
    // membership and the updating flag all go back, so the merged sizes still
    // describe the members and later reports are still compared against them.
    const bool joining = member == nullptr;
    GridSharedSizeEntryList previousColumns;
    GridSharedSizeEntryList previousRows;
    if (joining) {
        // This may move the stored members, so pointers into m_members from before it must not be
        // used afterwards.
        m_members.push_back(Member { &grid, std::move(newColumns), std::move(newRows) });
    } else {
        previousColumns = std::exchange(member->columns, std::move(newColumns));
        previousRows = std::exchange(member->rows, std::move(newRows));
    }

    std::vector<std::weak_ptr<LogicalObject>> collected;
    try {
        m_updating = true;
        // The merges and the collection can throw, so they finish before either stored merged list
        // is replaced.
        GridSharedSizeEntryList mergedColumns = MergeColumnSizes();
        GridSharedSizeEntryList mergedRows = MergeRowSizes();
        if (MergedSizesDiffer(mergedColumns, mergedRows))
            collected = CollectMembers(&grid);
        m_mergedColumnSizes = std::move(mergedColumns);
        m_mergedRowSizes = std::move(mergedRows);
        m_updating = false;
    } catch (...) {
        if (joining) {
            // The joining grid was appended last, so removing the last member undoes exactly that.
            m_members.pop_back();
        } else {
            Member* restored = FindMember(grid);
            restored->columns = std::move(previousColumns);
            restored->rows = std::move(previousRows);
        }
        m_updating = false;
        throw;
    }

    // The calling grid is not invalidated: its measure reads the merged sizes next.
    InvalidateMembers(collected);
}

// Unregistering a grid that is not a member does nothing. If members need 40 and 60 in one group
// and the second leaves, the merged size falls from 60 to 40 and the first is invalidated.
void GridSharedSizeScope::Unregister(Grid& grid)
{
    const auto found = std::find_if(m_members.begin(), m_members.end(),
        [&](const Member& member) { return member.target == &grid; });
    if (found == m_members.end())
        return;
    m_members.erase(found);
    if (m_members.empty())
        std::vector<Member>().swap(m_members);

    // The grid has left for good, as it may be going away: the merged sizes
    // follow the members that remain even when some of them cannot be told.
    std::vector<std::weak_ptr<LogicalObject>> collected;
    std::exception_ptr failure;
    try {
        m_updating = true;
        GridSharedSizeEntryList mergedColumns = MergeColumnSizes();
        GridSharedSizeEntryList mergedRows = MergeRowSizes();
        // Passing null leaves nobody out, as the departing grid is already erased. A failure here
        // is held back until the new merged sizes are stored, then rethrown without invalidating
        // any grid.
        if (MergedSizesDiffer(mergedColumns, mergedRows))
            Internal::CollectFirstException(failure, [&] { collected = CollectMembers(nullptr); });
        m_mergedColumnSizes = std::move(mergedColumns);
        m_mergedRowSizes = std::move(mergedRows);
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
    if (failure)
        std::rethrow_exception(failure);
    InvalidateMembers(collected);
}

GridSharedSizeScope::Member* GridSharedSizeScope::FindMember(const Grid& grid) noexcept
{
    for (Member& member : m_members) {
        if (member.target == &grid)
            return &member;
    }
    return nullptr;
}

GridSharedSizeEntryList GridSharedSizeScope::MergeColumnSizes() const
{
    GridSharedSizeEntryList merged;
    for (const Member& member : m_members)
        merged.MergeFrom(member.columns.Entries());
    return merged;
}

GridSharedSizeEntryList GridSharedSizeScope::MergeRowSizes() const
{
    GridSharedSizeEntryList merged;
    for (const Member& member : m_members)
        merged.MergeFrom(member.rows.Entries());
    return merged;
}

bool GridSharedSizeScope::MergedSizesDiffer(const GridSharedSizeEntryList& columns,
    const GridSharedSizeEntryList& rows) const noexcept
{
    return !columns.Equals(m_mergedColumnSizes) || !rows.Equals(m_mergedRowSizes);
}

// The thread check covers the members before any of them is invalidated, so a failure cannot leave
// only some of them told.
std::vector<std::weak_ptr<LogicalObject>> GridSharedSizeScope::CollectMembers(const Grid* except) const
{
    std::vector<std::weak_ptr<LogicalObject>> collected;
    collected.reserve(m_members.size());
    for (const Member& member : m_members) {
        if (member.target == except)
            continue;
        VerifyOwnerThread(*member.target);
        collected.push_back(member.target->weak_from_this());
    }
    return collected;
}

// Walks the collected list rather than m_members, so a membership change during invalidation
// cannot disturb the loop. The locked pointer keeps each grid alive for its call, and grids that
// have gone are skipped. The cast holds because only grids are collected.
void GridSharedSizeScope::InvalidateMembers(const std::vector<std::weak_ptr<LogicalObject>>& members)
{
    for (const std::weak_ptr<LogicalObject>& weak : members) {
        if (const std::shared_ptr<LogicalObject> alive = weak.lock())
            static_cast<Grid&>(*alive).InvalidateMeasure();
    }
}

} // namespace Tovalin
