/*
 * Maps element pointers to a weak reference and a sequence number. The first key sits inline; a
 * second, different key moves both into a hash table, and no method here switches back. FindSlot
 * serves lookup, update and erase, while InsertNew fills slots for both insertion and Rebuild. The
 * table's size stays a power of two, and full and deleted slots together stay at or below three
 * quarters of it, so a probe meets an empty slot and ends.
 */
#include "tovalin/presentation/ElementIndexMap.h"

#include "tovalin/runtime/HashPointer.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr std::size_t ElementIndexNotFound = static_cast<std::size_t>(-1);

} // namespace

// Probing steps by 1, 2, 3, ... from the key's slot, at most one visit per slot count.
std::size_t ElementIndexMap::FindSlot(const Table& table, const void* key) noexcept
{
    // The mask replaces a modulo and works because sizes start at 4 and only double.
    const std::size_t mask = table.slots.size() - 1;
    std::size_t position = static_cast<std::size_t>(HashPointer(key)) & mask;
    for (std::size_t probe = 0; probe < table.slots.size(); ++probe) {
        // An empty slot proves the key absent. A deleted one doesn't, because the key may have
        // been stored further along while that slot was still full.
        if (table.control[position] == SlotEmpty)
            return ElementIndexNotFound;
        if (table.control[position] == SlotFull && table.slots[position].key == key)
            return position;
        // For a power-of-two size these growing steps reach every slot once: with 4 slots,
        // starting at 0, the order is 0, 1, 3, 2.
        position = (position + probe + 1) & mask;
    }
    return ElementIndexNotFound;
}

// The result points into the map's own storage, so don't keep it across an insertion or an erase.
const ElementIndexMap::Entry* ElementIndexMap::Find(const void* key) const
{
    if (const auto* single = std::get_if<Single>(&m_storage))
        return single->present && single->entry.key == key ? &single->entry : nullptr;
    const Table& table = std::get<Table>(m_storage);
    const std::size_t slot = FindSlot(table, key);
    return slot == ElementIndexNotFound ? nullptr : &table.slots[slot];
}

// Stores a key known to be absent: the first deleted slot met on the probe,
// else the empty slot that ended it. The caller has checked the load.
void ElementIndexMap::InsertNew(Table& table, Entry entry)
{
    const std::size_t mask = table.slots.size() - 1;
    std::size_t position = static_cast<std::size_t>(HashPointer(entry.key)) & mask;
    std::size_t target = ElementIndexNotFound;
    for (std::size_t probe = 0; probe < table.slots.size(); ++probe) {
        const std::uint8_t control = table.control[position];
        if (control == SlotDeleted && target == ElementIndexNotFound)
            target = position;
        if (control == SlotEmpty) {
            if (target == ElementIndexNotFound)
                target = position;
            break;
        }
        position = (position + probe + 1) & mask;
    }
    if (target == ElementIndexNotFound)
        throw std::length_error("ElementIndexMap has no free slot on the probe sequence.");
    // Reusing a deleted slot leaves the sum of full and deleted unchanged.
    if (table.control[target] == SlotDeleted)
        --table.deleted;
    table.slots[target] = std::move(entry);
    table.control[target] = SlotFull;
    ++table.full;
}

// Entries are probed afresh because their slots depend on the mask, and deleted marks are left
// behind. Live entries are moved out of the old table, so the caller must discard or replace it.
ElementIndexMap::Table ElementIndexMap::Rebuild(Table& old, std::size_t size)
{
    Table table;
    table.slots.resize(size);
    table.control.assign(size, SlotEmpty);
    for (std::size_t index = 0; index < old.slots.size(); ++index) {
        if (old.control[index] == SlotFull)
            InsertNew(table, std::move(old.slots[index]));
    }
    return table;
}

void ElementIndexMap::InsertOrAssign(const void* key, std::weak_ptr<LogicalObject> reference, std::uint64_t sequence)
{
    if (auto* single = std::get_if<Single>(&m_storage)) {
        if (!single->present || single->entry.key == key) {
            single->entry = Entry { key, std::move(reference), sequence };
            single->present = true;
            return;
        }
        Table empty;
        Table table = Rebuild(empty, 4);
        // The inline entry lives inside m_storage, so it must be moved out before m_storage is
        // assigned below.
        InsertNew(table, std::move(single->entry));
        InsertNew(table, Entry { key, std::move(reference), sequence });
        m_storage = std::move(table);
        return;
    }

    Table& table = std::get<Table>(m_storage);
    const std::size_t existing = FindSlot(table, key);
    if (existing != ElementIndexNotFound) {
        table.slots[existing].reference = std::move(reference);
        table.slots[existing].sequence = sequence;
        return;
    }
    const std::size_t size = table.slots.size();
    // Three quarters of the slots: 3 of 4, or 6 of 8. Deleted slots count as well because they
    // lengthen probes just as full ones do. With 4 slots, 2 full and 1 deleted rebuild at 4, while
    // 3 full grow to 8.
    const std::size_t threshold = size - size / 4;
    if (table.full + table.deleted < threshold) {
        InsertNew(table, Entry { key, std::move(reference), sequence });
        return;
    }
    // Only deleted slots are dropped while the live load stays below three quarters.
    Table rebuilt = Rebuild(table, table.full < threshold ? size : size * 2);
    InsertNew(rebuilt, Entry { key, std::move(reference), sequence });
    table = std::move(rebuilt);
}

void ElementIndexMap::Erase(const void* key)
{
    if (auto* single = std::get_if<Single>(&m_storage)) {
        if (single->present && single->entry.key == key) {
            single->entry = Entry {};
            single->present = false;
        }
        return;
    }
    Table& table = std::get<Table>(m_storage);
    const std::size_t slot = FindSlot(table, key);
    if (slot == ElementIndexNotFound)
        return;
    // Clearing the entry drops its weak reference at once instead of when the slot is next used.
    table.slots[slot] = Entry {};
    table.control[slot] = SlotDeleted;
    --table.full;
    ++table.deleted;
    // With no live key left, no probe has to pass over deleted slots, so they can all become empty
    // again without a rebuild.
    if (table.full == 0) {
        std::fill(table.control.begin(), table.control.end(), SlotEmpty);
        table.deleted = 0;
    }
}

std::size_t ElementIndexMap::Size() const noexcept
{
    if (const auto* single = std::get_if<Single>(&m_storage))
        return single->present ? 1 : 0;
    return std::get_if<Table>(&m_storage)->full;
}

std::size_t ElementIndexMap::Capacity() const noexcept
{
    const auto* table = std::get_if<Table>(&m_storage);
    return table != nullptr ? table->slots.size() : 0;
}

} // namespace Tovalin
