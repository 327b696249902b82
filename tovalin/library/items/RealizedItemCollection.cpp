/*
 * Keeps a panel's child containers in step with an items control by translating item changes into
 * retired, realised and renumbered records. The records stay sorted by item index and follow the
 * order of the panel's children, so a record's position doubles as its child position. An item
 * that got no container leaves a gap, which is why position and index can differ. The batch
 * methods wrap this work in a presentation transaction and commit it only on success. When a
 * realise or retire step fails, the owner is asked for a presentation reset and the first
 * exception travels on.
 */
#include "tovalin/library/items/RealizedItemCollection.h"

#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Remembers both indices of a moved record, because ApplyMove overwrites the old one before the
// owner is told.
struct RealizedIndexChange {
    std::uint64_t oldIndex;
    std::uint64_t newIndex;
};

// The new index of item i after count items moved from `from` to `to`.
std::uint64_t RealizedIndexAfterMove(std::uint64_t i, std::uint64_t from, std::uint64_t count, std::uint64_t to) noexcept
{
    // An item before the block moves only when the block lands at or before it: with from 3, count
    // 2 and to 1, item 1 becomes 3 while item 0 stays.
    if (i < from)
        return i < to ? i : i + count;
    if (i < from + count)
        return i + to - from;
    // The start `to` counts in the list after the move, so an item behind the block is closed up
    // by count before comparing: with from 1, count 2 and to 3, item 4 becomes 2 while item 5
    // stays.
    return i - count < to ? i - count : i;
}

} // namespace

RealizedItemCollection::RealizedItemCollection(ItemsControl& owner, Panel& panel)
    : m_owner(&owner)
    , m_panel(&panel)
{
}

RealizedItemCollection::~RealizedItemCollection() = default;

// Finds the first record at or above the index by binary search, which is also where a missing one
// belongs. Callers that need an exact match must still compare the index: with records 0, 2 and 5,
// index 3 gives position 2.
std::size_t RealizedItemCollection::LowerBound(std::uint64_t index) const noexcept
{
    const auto found = std::lower_bound(m_records.begin(), m_records.end(), index,
        [](const ContainerRecord& record, std::uint64_t value) { return record.index < value; });
    return static_cast<std::size_t>(found - m_records.begin());
}

// Asks the container for its parent instead of trusting the records, so that after a panel call
// threw, the failure paths can tell whether it took effect.
bool RealizedItemCollection::IsPanelChild(const ContainerRecord& record) const noexcept
{
    return record.container != nullptr && record.container->GetVisualParent() == m_panel;
}

void RealizedItemCollection::Clear()
{
    // The records are already empty while the panel detaches, and the old ones keep their
    // containers alive until that is done.
    std::vector<ContainerRecord> dropped = std::exchange(m_records, {});
    m_panel->DetachAllItemContainers();
}

void RealizedItemCollection::GrowForOneMore()
{
    if (m_records.size() < m_records.capacity())
        return;
    if (m_records.size() >= m_records.max_size())
        throw std::length_error("Realized item collection exceeds its maximum size.");
    // A full capacity of 8 becomes 16; an empty vector doubles to 0, so the floor of 8 below
    // decides.
    const std::size_t doubled
        = m_records.capacity() > m_records.max_size() / 2 ? m_records.max_size() : m_records.capacity() * 2;
    m_records.reserve(std::max({ m_records.size() + 1, doubled, std::size_t { 8 } }));
}

// Creates or reuses the container for one item, then records it, puts it into the panel and
// reports it as prepared, in that order. An index past the item count, or an item for which the
// owner gives no container, adds no record.
void RealizedItemCollection::RealizeAt(std::uint64_t index, bool shift)
{
    ItemsControl& owner = *m_owner;
    if (index >= owner.GetItemCount())
        return;
    if (shift)
        ShiftIndices(index, 1, true);
    const ContentValue item = owner.GetItemAt(index);
    ContainerPolicy policy;
    const bool generated = owner.GetContainerPolicy(item, index, policy);
    // Room is made before the container exists, so a failed allocation leaves no container to
    // clean up.
    GrowForOneMore();
    ContainerRecord created = owner.CreateOrReuseContainer(item, index, generated, policy, ContainerRecord {});
    if (created.container == nullptr)
        return;

    const std::shared_ptr<Control> container = created.container;
    try {
        // The panel gets the record's position, not the item index, because gaps would make the
        // index too large: with records 0 and 3, item 5 goes in at position 2.
        const std::size_t position = LowerBound(index);
        m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(position), std::move(created));
        m_panel->InsertItemContainer(position, container);
        owner.NotifyContainerPrepared(m_records[position]);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        // A container that did reach the panel keeps its record, so the two still agree until the
        // reset. Otherwise the record is taken back and cleared, from the list or, if it never got
        // there, from `created`.
        if (container->GetVisualParent() != m_panel) {
            const auto found = std::find_if(m_records.begin(), m_records.end(),
                [&](const ContainerRecord& record) { return record.container == container; });
            ContainerRecord discarded = std::move(found != m_records.end() ? *found : created);
            if (found != m_records.end())
                m_records.erase(found);
            Internal::CollectFirstException(failure, [&] { owner.ClearContainer(discarded, false); });
        }
        owner.RequestPresentationReset();
        std::rethrow_exception(failure);
    }
}

// Takes the record out first, then the container out of the panel, and runs the clearing hook
// last, when the container has already left. An index without a record only does the optional
// shift.
void RealizedItemCollection::RetireAt(std::uint64_t index, bool shift)
{
    ItemsControl& owner = *m_owner;
    ContainerRecord removed;
    bool found = false;
    bool cleared = false;
    try {
        const std::size_t position = LowerBound(index);
        if (position < m_records.size() && m_records[position].index == index) {
            removed = std::move(m_records[position]);
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(position));
            found = true;
            if (IsPanelChild(removed))
                m_panel->RemoveItemContainer(*removed.container);
        }
        if (shift)
            ShiftIndices(index + 1, 1, false);
        if (found) {
            // Set before the call, so that a hook that throws is not run a second time by the
            // handler.
            cleared = true;
            owner.ClearContainer(removed, false);
        }
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        // A container still in the panel gets its record back at its sorted place, so that a later
        // RetireAll can find it. One that left the panel without being cleared is cleared now.
        if (found && IsPanelChild(removed)) {
            m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(LowerBound(removed.index)),
                std::move(removed));
        } else if (found && !cleared) {
            Internal::CollectFirstException(failure, [&] { owner.ClearContainer(removed, false); });
        }
        owner.RequestPresentationReset();
        std::rethrow_exception(failure);
    }
}

// Renumbers the records from start onwards by one common amount, which keeps them sorted. Shifting
// down needs the count indices below start to be free of records, or two would share an index:
// after 3 and 4 are retired, 5 can become 3.
void RealizedItemCollection::ShiftIndices(std::uint64_t start, std::uint64_t count, bool up)
{
    if (count == 0)
        return;
    const std::size_t first = LowerBound(start);
    for (std::size_t position = first; position < m_records.size(); ++position) {
        ContainerRecord& record = m_records[position];
        record.index = up ? record.index + count : record.index - count;
    }
    // Notified only once every index is right, so a callback that reads the
    // owner's indices sees them consistent.
    std::exception_ptr failure;
    for (std::size_t position = first; position < m_records.size(); ++position) {
        ContainerRecord& record = m_records[position];
        // The index was already overwritten, so the old one is recovered by undoing the shift. One
        // failing notification does not keep the remaining containers from theirs.
        const std::uint64_t oldIndex = up ? record.index - count : record.index + count;
        Internal::CollectFirstException(
            failure, [&] { m_owner->NotifyContainerIndexChanged(record, oldIndex, record.index); });
    }
    Internal::RethrowIfFailed(failure);
}

// Works in two passes: first the containers leave the panel, then the owner clears those that did.
// An error in either pass does not stop the others, and the first one is rethrown at the end.
void RealizedItemCollection::RetireAll()
{
    std::vector<ContainerRecord> taken = std::exchange(m_records, {});
    std::exception_ptr failure;
    // Containers that could not leave the panel stay realised.
    for (ContainerRecord& record : taken) {
        if (!IsPanelChild(record))
            continue;
        try {
            m_panel->RemoveItemContainer(*record.container);
        } catch (...) {
            Internal::KeepFirstException(failure);
            if (IsPanelChild(record))
                m_records.push_back(std::move(record));
        }
    }
    // LowerBound relies on this order for the records that were kept.
    std::stable_sort(m_records.begin(), m_records.end(),
        [](const ContainerRecord& a, const ContainerRecord& b) { return a.index < b.index; });
    for (ContainerRecord& record : taken) {
        // Records moved back into the list left a null container behind, so containers still in
        // the panel are not cleared.
        if (record.container != nullptr)
            Internal::CollectFirstException(failure, [&] { m_owner->ClearContainer(record, false); });
    }
    if (failure) {
        m_owner->RequestPresentationReset();
        std::rethrow_exception(failure);
    }
}

void RealizedItemCollection::Reset()
{
    RetireAll();
    const std::uint64_t count = m_owner->GetItemCount();
    m_records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, m_records.max_size())));
    // A pending presentation reset makes further containers pointless, so the loop stops early.
    for (std::uint64_t index = 0; index < count && !m_owner->IsPresentationResetPending(); ++index)
        RealizeAt(index, false);
}

void RealizedItemCollection::ResetInBatch()
{
    auto transaction = m_owner->BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
    Reset();
    transaction.Commit();
}

void RealizedItemCollection::RetireAllInBatch()
{
    auto transaction = m_owner->BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
    try {
        RetireAll();
    } catch (...) {
        m_owner->RequestPresentationReset();
        throw;
    }
    transaction.Commit();
}

// Applies the changes strictly in order, since the indices of each one count on the renumbering
// done by those before it.
void RealizedItemCollection::ApplyChanges(std::span<const ItemsChange> changes)
{
    auto transaction = m_owner->BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
    try {
        for (const ItemsChange& change : changes)
            ApplyChange(change);
    } catch (...) {
        m_owner->RequestPresentationReset();
        throw;
    }
    transaction.Commit();
}

void RealizedItemCollection::ApplyChange(const ItemsChange& change)
{
    const std::uint64_t oldStart = change.OldStartingIndex;
    const std::uint64_t oldCount = change.OldCount;
    const std::uint64_t newStart = change.NewStartingIndex;
    const std::uint64_t newCount = change.NewCount;
    switch (change.Kind) {
    case ItemsChangeKind::Add:
        // The whole gap is opened at once, so every later container hears of one index change
        // instead of one per added item.
        ShiftIndices(newStart, newCount, true);
        for (std::uint64_t j = 0; j < newCount; ++j)
            RealizeAt(newStart + j, false);
        break;
    case ItemsChangeKind::Remove:
        // Without a shift in between, the remaining old indices stay valid during the loop; the
        // gap is closed once afterwards.
        for (std::uint64_t j = 0; j < oldCount; ++j)
            RetireAt(oldStart + j, false);
        ShiftIndices(oldStart + oldCount, oldCount, false);
        break;
    case ItemsChangeKind::Replace:
        for (std::uint64_t j = 0; j < oldCount; ++j)
            RetireAt(oldStart + j, false);
        // Only the difference in length moves the items behind: replacing one item at 4 by three
        // shifts 5 to 7 and then realises 4 to 6.
        if (newCount > oldCount)
            ShiftIndices(oldStart + oldCount, newCount - oldCount, true);
        else if (newCount < oldCount)
            ShiftIndices(oldStart + oldCount, oldCount - newCount, false);
        for (std::uint64_t j = 0; j < newCount; ++j)
            RealizeAt(oldStart + j, false);
        break;
    case ItemsChangeKind::Move:
        ApplyMove(oldStart, oldCount, newStart);
        break;
    case ItemsChangeKind::Refresh:
        ApplyRefresh(newStart, newCount);
        break;
    case ItemsChangeKind::Reset:
        Reset();
        break;
    default:
        break;
    }
}

void RealizedItemCollection::ApplyMove(std::uint64_t from, std::uint64_t count, std::uint64_t to)
{
    if (count == 0 || from == to)
        return;
    // These positions must be looked up before the records are renumbered, while the list is still
    // sorted by old index.
    const std::size_t blockStart = LowerBound(from);
    const std::size_t blockSize = LowerBound(from + count) - blockStart;
    // In a forward move the block itself lies before the target, so its size is subtracted: with
    // records 0 to 5, from 1, count 2 and to 3 give 5 - 2 = 3.
    const std::size_t destination = to < from ? LowerBound(to) : LowerBound(to + count) - blockSize;

    std::vector<RealizedIndexChange> moved;
    for (ContainerRecord& record : m_records) {
        const std::uint64_t newIndex = RealizedIndexAfterMove(record.index, from, count, to);
        if (newIndex != record.index)
            moved.push_back({ record.index, newIndex });
        record.index = newIndex;
    }
    const auto first = m_records.begin();
    const auto block = first + static_cast<std::ptrdiff_t>(blockStart);
    const auto blockEnd = block + static_cast<std::ptrdiff_t>(blockSize);
    const auto target = first + static_cast<std::ptrdiff_t>(destination);
    // Rotating restores the sorted order after the renumbering: in that example records 3 and 4
    // slide ahead of 1 and 2. The panel then makes the same move by position.
    if (destination > blockStart)
        std::rotate(block, blockEnd, target + static_cast<std::ptrdiff_t>(blockSize));
    else
        std::rotate(target, block, blockEnd);
    m_panel->MoveItemContainers(blockStart, blockSize, destination);

    std::exception_ptr failure;
    for (const RealizedIndexChange& change : moved) {
        // Searched by the new index, because the rotation changed the positions; the owner is told
        // only after records and panel were both moved.
        const std::size_t position = LowerBound(change.newIndex);
        Internal::CollectFirstException(failure, [&] {
            m_owner->NotifyContainerIndexChanged(m_records[position], change.oldIndex, change.newIndex);
        });
    }
    Internal::RethrowIfFailed(failure);
}

// Keeps a container when the owner can update it in place, and otherwise retires and realises that
// index again. An item that had no container so far gets a new attempt this way.
void RealizedItemCollection::ApplyRefresh(std::uint64_t start, std::uint64_t count)
{
    for (std::uint64_t index = start; index < start + count; ++index) {
        const std::size_t position = LowerBound(index);
        if (position < m_records.size() && m_records[position].index == index
            && m_owner->UpdateContainerForItem(m_records[position], m_owner->GetItemAt(index)))
            continue;
        RetireAt(index, false);
        RealizeAt(index, false);
    }
}

std::shared_ptr<Control> RealizedItemCollection::ContainerFromIndex(std::uint64_t index) const
{
    const std::size_t position = LowerBound(index);
    if (position < m_records.size() && m_records[position].index == index)
        return m_records[position].container;
    return nullptr;
}

std::int32_t RealizedItemCollection::IndexFromContainer(const Visual& container) const
{
    // A linear search, since the records are sorted by index and not by container.
    for (const ContainerRecord& record : m_records) {
        if (record.container.get() != &container)
            continue;
        if (record.index > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return -1;
        return static_cast<std::int32_t>(record.index);
    }
    return -1;
}

std::vector<std::shared_ptr<Control>> RealizedItemCollection::GetContainers() const
{
    std::vector<std::shared_ptr<Control>> containers;
    containers.reserve(m_records.size());
    for (const ContainerRecord& record : m_records)
        containers.push_back(record.container);
    return containers;
}

} // namespace Tovalin
