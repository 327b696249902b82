#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/library/items/IndexRangeSet.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/Selection.h"

#include <cstdint>
#include <span>

namespace Tovalin {

class IItemsSource;

// What one commit of a selection model changed, for its control to announce.
struct SelectionDelta {
    // The selected indices, the selected index or the selected item differ.
    bool Changed = false;
    // Changed, or the current or anchor index moved.
    bool FocusChanged = false;
    // The item at the selected index was refreshed in place by an items change.
    bool SelectedItemRefreshed = false;
    std::int32_t OldSelectedIndex = -1;
    std::int32_t NewSelectedIndex = -1;
    ContentValue OldSelectedItem;
    ContentValue NewSelectedItem;
    // Selected before and not after.
    IndexRangeSet Removed;
    // Selected after and not before.
    IndexRangeSet Added;
};

// The committed selection of one selecting control. Every change goes through
// Commit, which fits the request to the mode and the items; the other
// operations only build a request. Controls compute a change on a copy and
// keep the copy once the change commits.
class SelectionModel {
public:
    SelectionDelta Commit(IndexRangeSet requested, std::int32_t primary, std::int32_t anchor, SelectionMode mode,
        const IItemsSource& source);

    SelectionDelta ApplyRequest(const Selection& request, SelectionMode mode, const IItemsSource& source);
    // In AlwaysSelected mode index 0 stays selected while there are items.
    SelectionDelta Clear(SelectionMode mode, const IItemsSource& source);
    SelectionDelta Deselect(std::int32_t index, SelectionMode mode, const IItemsSource& source);
    SelectionDelta SelectAdditional(std::int32_t index, SelectionMode mode, const IItemsSource& source);
    SelectionDelta SelectRange(std::int32_t anchor, std::int32_t index, SelectionMode mode, const IItemsSource& source);
    SelectionDelta SelectAll(SelectionMode mode, const IItemsSource& source);
    // Follows the items through the changes in order, then commits.
    SelectionDelta ApplyItemsChanges(
        std::span<const ItemsChange> changes, SelectionMode mode, const IItemsSource& source);

    // Moves only the keyboard's current index; false when it stays where it was.
    bool SetCurrentIndex(std::int32_t index, const IItemsSource& source);

    bool IsSelected(std::int32_t index) const noexcept { return m_ranges.Contains(index); }
    const IndexRangeSet& GetRanges() const noexcept { return m_ranges; }
    ContentValue GetSelectedItem() const { return m_selectedItem; }
    std::int32_t GetSelectedIndex() const noexcept { return m_selectedIndex; }
    std::int32_t GetCurrentIndex() const noexcept { return m_currentIndex; }
    std::int32_t GetAnchorIndex() const noexcept { return m_anchorIndex; }
    // The request that describes this selection; empty when nothing is selected.
    Selection ToSelection() const;

private:
    std::int32_t m_selectedIndex = -1;
    std::int32_t m_currentIndex = -1;
    std::int32_t m_anchorIndex = -1;
    ContentValue m_selectedItem;
    IndexRangeSet m_ranges;
};

} // namespace Tovalin
