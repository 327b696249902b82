/*
 * Hands out numbered slots for realised items and takes them back through a free list threaded
 * through the slots themselves. Reserve and Release work on the head of that list, and the
 * generation stored in both slot and handle decides in TryGet whether a handle still applies.
 */
#include "tovalin/library/items/RealizedItemHandle.h"

#include <utility>

namespace Tovalin {

RealizedItemHandle RealizedItemSlotTable::Reserve(std::uint64_t itemIndex)
{
    // If slots 0 and 1 were released in that order, the head is 1 and links to 0, so 1 is reused
    // first. NoSlot ends the list and makes the table grow.
    std::uint64_t slotIndex = m_freeHead;
    if (slotIndex == RealizedItemHandle::NoSlot) {
        slotIndex = m_slots.size();
        m_slots.emplace_back();
    } else {
        RealizedItemSlot& reused = m_slots[slotIndex];
        m_freeHead = reused.NextFree;
        reused.NextFree = RealizedItemHandle::NoSlot;
    }
    RealizedItemSlot& slot = m_slots[slotIndex];
    slot.Generation = DrawGeneration();
    slot.Record.index = itemIndex;
    ++m_liveCount;
    return RealizedItemHandle { slotIndex, slot.Generation };
}

std::uint64_t RealizedItemSlotTable::DrawGeneration() noexcept
{
    // Generation 0 marks a free slot, so the counter wraps to 1.
    if (m_generationCounter == std::numeric_limits<std::uint64_t>::max())
        m_generationCounter = 1;
    else
        ++m_generationCounter;
    return m_generationCounter;
}

RealizedItemSlot* RealizedItemSlotTable::TryGet(const RealizedItemHandle& handle) noexcept
{
    // A none handle fails here too, as NoSlot is the largest index.
    if (handle.SlotIndex >= m_slots.size())
        return nullptr;
    RealizedItemSlot& slot = m_slots[handle.SlotIndex];
    if (slot.Generation == 0 || slot.Generation != handle.Generation)
        return nullptr;
    return &slot;
}

const RealizedItemSlot* RealizedItemSlotTable::TryGet(const RealizedItemHandle& handle) const noexcept
{
    return const_cast<RealizedItemSlotTable*>(this)->TryGet(handle);
}

// A stale handle frees nothing and is merely reset, so releasing twice cannot link a slot into the
// list twice.
void RealizedItemSlotTable::Release(RealizedItemHandle& handle) noexcept
{
    if (RealizedItemSlot* slot = TryGet(handle)) {
        // Moved out first so that destroying the container runs after the
        // slot is consistent again.
        ContainerRecord dropped = std::move(slot->Record);
        slot->Record = ContainerRecord {};
        slot->Generation = 0;
        slot->NextFree = m_freeHead;
        m_freeHead = handle.SlotIndex;
        --m_liveCount;
    }
    handle = RealizedItemHandle {};
}

} // namespace Tovalin
