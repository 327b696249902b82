/*
 * Keeps a list of items for use on the owner thread, where each change alters the vector first and
 * notifies last, so a listener that reads back during the callback already finds the new items.
 */
#include "tovalin/library/items/ObservableCollection.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

ObservableCollection::~ObservableCollection() = default;

std::uint64_t ObservableCollection::GetCount() const
{
    VerifyOwnerThread();
    return m_items.size();
}

ContentValue ObservableCollection::GetAt(std::uint64_t index) const
{
    VerifyOwnerThread();
    if (index >= m_items.size())
        throw std::out_of_range("ObservableCollection index is out of range.");
    // The cast cannot lose bits, since the index has just been shown to be below the vector's own
    // size.
    return m_items[static_cast<std::size_t>(index)];
}

// Grows geometrically so appends stay amortised constant whatever the size.
void ObservableCollection::ReserveOneMore()
{
    const std::size_t size = m_items.size();
    const std::size_t maximum = m_items.max_size();
    if (size >= maximum)
        throw std::length_error("ObservableCollection insert exceeds its maximum size.");
    const std::size_t needed = size + 1;
    const std::size_t capacity = m_items.capacity();
    if (needed <= capacity)
        return;
    // A capacity of 4 or less jumps to 8, and a full 8 becomes 16. Past half the maximum, doubling
    // would overshoot it, so the growth stops at the maximum instead.
    const std::size_t grown = capacity <= 4 ? 8 : (capacity > maximum / 2 ? maximum : capacity * 2);
    m_items.reserve(std::max(needed, grown));
}

void ObservableCollection::Add(ContentValue item)
{
    VerifyOwnerThread();
    ReserveOneMore();
    const std::uint64_t index = m_items.size();
    m_items.push_back(std::move(item));
    RaiseItemsChanged(ItemsChange::Add(index, 1));
}

void ObservableCollection::ReplaceAll(std::vector<ContentValue> items)
{
    VerifyOwnerThread();
    // The old items die only after the listeners ran, also when one threw.
    std::vector<ContentValue> previous = std::exchange(m_items, std::move(items));
    RaiseItemsChanged(ItemsChange::Reset());
}

} // namespace Tovalin
