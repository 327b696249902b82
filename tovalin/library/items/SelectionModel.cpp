/*
 * Holds the selected runs, the selected, current and anchor indices and the selected item, and
 * works out what a change alters. The operations edit a copy of that state and pass it to Commit,
 * which fits it to the mode and item count, repairs the indices, reads the item, builds the delta
 * and then stores everything. Items changes are replayed on the copy, in order, before that
 * commit. SetCurrentIndex is the one mutation that bypasses Commit.
 */
#include "tovalin/library/items/SelectionModel.h"

#include "tovalin/library/items/IItemsSource.h"
#include "tovalin/library/items/IndexRemap.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Tovalin {
namespace {

// The number of items a selection can reach: indices are 32-bit.
std::int32_t SelectionModelItemCount(const IItemsSource& source)
{
    // The minimum comes before the cast, since narrowing a count of 2^32 directly would give 0.
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(source.GetCount(), std::numeric_limits<std::int32_t>::max()));
}

// The run from a to b (either order) cut to the items; false when nothing of it remains.
bool SelectionModelClippedRange(std::int32_t a, std::int32_t b, std::int32_t count, IndexRange& clipped)
{
    const std::int32_t low = std::min(a, b);
    const std::int32_t high = std::max(a, b);
    if (count == 0 || high < 0 || low > count - 1)
        return false;
    // For a = 7, b = 2 and 5 items the result is 2 to 4.
    clipped = IndexRange(std::max(low, 0), std::min(high, count - 1));
    return true;
}

std::int32_t SelectionModelLastSelected(const IndexRangeSet& ranges)
{
    return ranges.IsEmpty() ? -1 : ranges.GetRanges().back().End;
}

// Works on its own copy: 2 to 6 without 4 to 9 leaves 2 to 3. Commit calls it both ways round to
// get the removed and the added indices.
IndexRangeSet SelectionModelWithout(IndexRangeSet from, const IndexRangeSet& taken)
{
    for (const IndexRange& run : taken.GetRanges())
        from.Remove(run);
    return from;
}

// The order matters: the cut to the items can empty the set, and only then does AlwaysSelected
// pick index 0. The collapse to one index comes last, so it chooses among indices that exist. With
// 5 items, runs 3 to 8 and primary 7 in Single mode, the cut leaves 3 to 4, 7 is gone, and 4 is
// kept.
void SelectionModelFitToMode(IndexRangeSet& ranges, std::int32_t primary, SelectionMode mode, std::int32_t count)
{
    if (count == 0)
        ranges.Clear();
    else if (count - 1 < std::numeric_limits<std::int32_t>::max())
        ranges.Remove(IndexRange(count, std::numeric_limits<std::int32_t>::max()));
    if (mode == SelectionMode::AlwaysSelected && ranges.IsEmpty() && count > 0)
        ranges.Add(IndexRange(0, 0));
    if (mode != SelectionMode::Multiple && ranges.GetSelectedCount() > 1) {
        const std::int32_t kept = ranges.Contains(primary) ? primary : SelectionModelLastSelected(ranges);
        ranges.Clear();
        ranges.Add(IndexRange(kept, kept));
    }
}

} // namespace

SelectionDelta SelectionModel::Commit(
    IndexRangeSet requested, std::int32_t primary, std::int32_t anchor, SelectionMode mode, const IItemsSource& source)
{
    const std::int32_t count = SelectionModelItemCount(source);
    SelectionModelFitToMode(requested, primary, mode, count);
    // The primary is repaired before the anchor, because a lost anchor falls back to the primary.
    // An empty set turns both into -1.
    if (!requested.Contains(primary))
        primary = SelectionModelLastSelected(requested);
    if (!requested.Contains(anchor))
        anchor = primary;
    ContentValue item;
    if (primary >= 0 && primary < count)
        item = source.GetAt(static_cast<std::uint64_t>(primary));

    SelectionDelta delta;
    delta.OldSelectedIndex = m_selectedIndex;
    delta.NewSelectedIndex = primary;
    delta.OldSelectedItem = m_selectedItem;
    delta.NewSelectedItem = item;
    delta.Removed = SelectionModelWithout(m_ranges, requested);
    delta.Added = SelectionModelWithout(requested, m_ranges);
    // The item is compared as well: when only the item at the selected index differs, Changed is
    // true although Removed and Added are empty.
    const bool unchanged = requested == m_ranges && primary == m_selectedIndex && item == m_selectedItem;
    delta.Changed = !unchanged;
    // Uses the old current index, which every commit moves back to the primary. With 3 selected
    // and the current index at 5, selecting 3 again sets FocusChanged but not Changed.
    delta.FocusChanged = !unchanged || primary != m_currentIndex || anchor != m_anchorIndex;

    // Stored last: a source that throws while its item is read leaves the model as it was.
    m_ranges = std::move(requested);
    m_selectedIndex = primary;
    m_currentIndex = primary;
    m_anchorIndex = anchor;
    m_selectedItem = std::move(item);
    return delta;
}

SelectionDelta SelectionModel::ApplyRequest(const Selection& request, SelectionMode mode, const IItemsSource& source)
{
    return Commit(request.GetRanges(), request.GetPrimary(), request.GetAnchor(), mode, source);
}

SelectionDelta SelectionModel::Clear(SelectionMode mode, const IItemsSource& source)
{
    // In AlwaysSelected mode the fit adds index 0, and the repair in Commit then moves both -1
    // values to it.
    return Commit({}, -1, -1, mode, source);
}

SelectionDelta SelectionModel::Deselect(std::int32_t index, SelectionMode mode, const IItemsSource& source)
{
    IndexRangeSet ranges = m_ranges;
    IndexRange clipped;
    if (SelectionModelClippedRange(index, index, SelectionModelItemCount(source), clipped))
        ranges.Remove(clipped);
    std::int32_t primary = m_selectedIndex;
    // The replacement is taken after the removal. Deselecting 3 from 1 to 3, with primary and
    // anchor both 3, leaves 1 to 2 and moves both to 2.
    if (index == m_selectedIndex)
        primary = SelectionModelLastSelected(ranges);
    std::int32_t anchor = m_anchorIndex;
    if (index == m_anchorIndex)
        anchor = primary;
    return Commit(std::move(ranges), primary, anchor, mode, source);
}

SelectionDelta SelectionModel::SelectAdditional(std::int32_t index, SelectionMode mode, const IItemsSource& source)
{
    IndexRange clipped;
    // An index outside the items changes no request, but the present state is still committed so
    // that it is fitted to the mode and items and yields a delta.
    if (!SelectionModelClippedRange(index, index, SelectionModelItemCount(source), clipped))
        return Commit(m_ranges, m_selectedIndex, m_anchorIndex, mode, source);
    IndexRangeSet ranges;
    // Outside Multiple mode the set starts empty, so the new index replaces the old selection.
    if (mode == SelectionMode::Multiple)
        ranges = m_ranges;
    ranges.Add(clipped);
    return Commit(std::move(ranges), index, index, mode, source);
}

SelectionDelta SelectionModel::SelectRange(
    std::int32_t anchor, std::int32_t index, SelectionMode mode, const IItemsSource& source)
{
    IndexRange clipped;
    if (!SelectionModelClippedRange(anchor, index, SelectionModelItemCount(source), clipped))
        return Commit(m_ranges, m_selectedIndex, m_anchorIndex, mode, source);
    // Outside Multiple mode the commit collapses the range to the requested index.
    IndexRangeSet ranges = m_ranges;
    ranges.Add(clipped);
    // The unclipped indices are passed on and repaired by Commit: anchor 2 and index 9 over 5
    // items add 2 to 4, and the primary becomes 4.
    return Commit(std::move(ranges), index, anchor, mode, source);
}

SelectionDelta SelectionModel::SelectAll(SelectionMode mode, const IItemsSource& source)
{
    const std::int32_t count = SelectionModelItemCount(source);
    IndexRangeSet ranges;
    if (count > 0)
        ranges.Add(IndexRange(0, count - 1));
    // Select all keeps the selected index if it is still in range, then tries the current one,
    // then 0. Without items, Commit turns the 0 into -1.
    std::int32_t primary = 0;
    if (ranges.Contains(m_selectedIndex))
        primary = m_selectedIndex;
    else if (ranges.Contains(m_currentIndex))
        primary = m_currentIndex;
    const std::int32_t anchor = ranges.Contains(m_anchorIndex) ? m_anchorIndex : primary;
    return Commit(std::move(ranges), primary, anchor, mode, source);
}

SelectionDelta SelectionModel::ApplyItemsChanges(
    std::span<const ItemsChange> changes, SelectionMode mode, const IItemsSource& source)
{
    IndexRangeSet ranges = m_ranges;
    std::int32_t primary = m_selectedIndex;
    std::int32_t anchor = m_anchorIndex;
    bool refreshed = false;
    for (const ItemsChange& change : changes) {
        // Comparing first keeps the unsigned subtraction from wrapping, and subtracting avoids a
        // sum of start and count that could overflow. Primary 6 lies in a change at 4 with count
        // 3, because 6 - 4 = 2 is below 3.
        const bool inside = primary >= 0 && change.OldStartingIndex <= static_cast<std::uint64_t>(primary)
            && static_cast<std::uint64_t>(primary) - change.OldStartingIndex < change.OldCount;
        if (change.Kind == ItemsChangeKind::Refresh && inside)
            refreshed = true;
        else if (change.Kind == ItemsChangeKind::Reset
            || (inside && (change.Kind == ItemsChangeKind::Remove || change.Kind == ItemsChangeKind::Replace)))
            refreshed = false;
        // Remapping follows the test above, since a change's old indices describe the items before
        // that change.
        ranges = RemapRanges(ranges, change);
        primary = RemapIndex(primary, change);
        anchor = RemapIndex(anchor, change);
    }
    SelectionDelta delta = Commit(std::move(ranges), primary, anchor, mode, source);
    // The refresh counts only if the commit kept the index that was followed; a fallback to
    // another index is reported as an ordinary change.
    delta.SelectedItemRefreshed = refreshed && primary >= 0 && primary == delta.NewSelectedIndex;
    return delta;
}

bool SelectionModel::SetCurrentIndex(std::int32_t index, const IItemsSource& source)
{
    // An index out of range clears the current index instead of being clamped to the nearest item.
    if (index < 0 || index >= SelectionModelItemCount(source))
        index = -1;
    if (index == m_currentIndex)
        return false;
    m_currentIndex = index;
    return true;
}

Selection SelectionModel::ToSelection() const
{
    if (m_ranges.IsEmpty())
        return {};
    // Commit leaves primary and anchor inside any non-empty set, so the constructor's checks hold
    // here.
    return Selection(m_ranges, m_selectedIndex, m_anchorIndex);
}

} // namespace Tovalin
