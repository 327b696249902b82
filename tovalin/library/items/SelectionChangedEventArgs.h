#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/library/items/IndexRangeSet.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>
#include <utility>

namespace Tovalin {

// The arguments of "SelectingItemsControl.SelectionChanged". Indices are
// those of the items source at the time of the change.
class SelectionChangedEventArgs : public RoutedEventArgs {
public:
    // The items and sets are moved in; the sources are left empty.
    SelectionChangedEventArgs(std::int32_t oldSelectedIndex, std::int32_t newSelectedIndex,
        ContentValue&& oldSelectedItem, ContentValue&& newSelectedItem, IndexRangeSet&& removedIndexes,
        IndexRangeSet&& addedIndexes)
        : m_oldSelectedIndex(oldSelectedIndex)
        , m_newSelectedIndex(newSelectedIndex)
        , m_oldSelectedItem(std::exchange(oldSelectedItem, ContentValue()))
        , m_newSelectedItem(std::exchange(newSelectedItem, ContentValue()))
        , m_removedIndexes(std::move(removedIndexes))
        , m_addedIndexes(std::move(addedIndexes))
    {
    }

    std::int32_t GetOldSelectedIndex() const noexcept { return m_oldSelectedIndex; }
    std::int32_t GetNewSelectedIndex() const noexcept { return m_newSelectedIndex; }
    const ContentValue& GetOldSelectedItem() const noexcept { return m_oldSelectedItem; }
    const ContentValue& GetNewSelectedItem() const noexcept { return m_newSelectedItem; }
    // Indices selected before and not after.
    const IndexRangeSet& GetRemovedIndexes() const noexcept { return m_removedIndexes; }
    // Indices selected after and not before.
    const IndexRangeSet& GetAddedIndexes() const noexcept { return m_addedIndexes; }

private:
    std::int32_t m_oldSelectedIndex;
    std::int32_t m_newSelectedIndex;
    ContentValue m_oldSelectedItem;
    ContentValue m_newSelectedItem;
    IndexRangeSet m_removedIndexes;
    IndexRangeSet m_addedIndexes;
};

} // namespace Tovalin
