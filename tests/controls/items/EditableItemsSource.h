/*
 * Holds a list of values in memory and reports every edit to it through the base class. An edit
 * first changes the vector and then raises the matching ItemsChange, so an observer that reads
 * GetCount or GetAt on being told finds the new content. Reads check their index, while edits take
 * theirs as given: a test passes positions and counts that lie within the list.
 */
#pragma once

#include "tovalin/controls/items/ObservableItemsSource.h"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// An items source a test edits in every way a change can describe; each edit
// raises exactly the one change it made.
class EditableItemsSource : public ObservableItemsSource {
public:
    EditableItemsSource() = default;
    explicit EditableItemsSource(std::vector<ContentValue> items) : m_items(std::move(items)) {}

    std::uint64_t GetCount() const override { return m_items.size(); }
    ContentValue GetAt(std::uint64_t index) const override
    {
        if (index >= m_items.size())
            throw std::out_of_range("EditableItemsSource index is out of range.");
        return m_items[index];
    }

    void Insert(std::uint64_t index, std::vector<ContentValue> items)
    {
        // An index equal to the current size is valid here and appends, because insert accepts the
        // end position.
        const std::uint64_t count = items.size();
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), items.begin(), items.end());
        RaiseItemsChanged(ItemsChange::Add(index, count));
    }
    void Remove(std::uint64_t index, std::uint64_t count)
    {
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(index);
        m_items.erase(first, first + static_cast<std::ptrdiff_t>(count));
        RaiseItemsChanged(ItemsChange::Remove(index, count));
    }
    void Replace(std::uint64_t index, std::uint64_t oldCount, std::vector<ContentValue> items)
    {
        const std::uint64_t newCount = items.size();
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(index);
        m_items.erase(first, first + static_cast<std::ptrdiff_t>(oldCount));
        // The position is computed again because erase and insert invalidate earlier iterators.
        // The old and new counts may differ.
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), items.begin(), items.end());
        RaiseItemsChanged(ItemsChange::Replace(index, oldCount, newCount));
    }
    // Moves count items from oldIndex so that they begin at newIndex afterwards.
    void Move(std::uint64_t oldIndex, std::uint64_t count, std::uint64_t newIndex)
    {
        // The items are copied out before the erase, which would destroy them. newIndex counts in
        // the list without them: with A B C D, Move(0, 2, 2) leaves C D, inserts at 2 and gives C
        // D A B.
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(oldIndex);
        std::vector<ContentValue> moved(first, first + static_cast<std::ptrdiff_t>(count));
        m_items.erase(first, first + static_cast<std::ptrdiff_t>(count));
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(newIndex), moved.begin(), moved.end());
        RaiseItemsChanged(ItemsChange::Move(oldIndex, count, newIndex));
    }
    void Refresh(std::uint64_t index, ContentValue item)
    {
        m_items[index] = std::move(item);
        RaiseItemsChanged(ItemsChange::Refresh(index, 1));
    }
    void Reset(std::vector<ContentValue> items)
    {
        m_items = std::move(items);
        RaiseItemsChanged(ItemsChange::Reset());
    }

private:
    std::vector<ContentValue> m_items;
};

} // namespace Tovalin::Testing
