#pragma once

#include "tovalin/library/items/ContainerRecord.h"

#include <cstdint>
#include <deque>
#include <limits>

namespace Tovalin {

// Names one reservation in a virtualising panel's slot table. A handle owns
// nothing; once its slot is released every copy stops resolving, because the
// slot's next reservation carries a new generation.
struct RealizedItemHandle {
    static constexpr std::uint64_t NoSlot = std::numeric_limits<std::uint64_t>::max();

    std::uint64_t SlotIndex = NoSlot;
    std::uint64_t Generation = 0;

    bool IsNone() const noexcept { return SlotIndex == NoSlot; }
    friend bool operator==(const RealizedItemHandle&, const RealizedItemHandle&) = default;
};

// One entry of the slot table: free while its generation is 0, otherwise an
// empty reservation (no container) or a realised item.
struct RealizedItemSlot {
    ContainerRecord Record;
    std::uint64_t Generation = 0;
    std::uint64_t NextFree = RealizedItemHandle::NoSlot;

    bool IsLive() const noexcept { return Generation != 0; }
    bool IsRealized() const noexcept { return Generation != 0 && Record.container != nullptr; }
};

// The slots of a virtualising panel. Slots are never removed; freed ones form
// a free list, most recently freed first, and are handed out again with a
// fresh generation. Growing never moves a slot, so a record stays in place
// while container callbacks that run on it reserve further slots.
class RealizedItemSlotTable {
public:
    // The counter starts where a table that was reset left off, so that no
    // old handle can match a new reservation.
    explicit RealizedItemSlotTable(std::uint64_t generationCounter = 0) noexcept
        : m_generationCounter(generationCounter)
    {
    }

    RealizedItemHandle Reserve(std::uint64_t itemIndex);
    // Drops the slot's container and item without any hook; always leaves the
    // handle at none.
    void Release(RealizedItemHandle& handle) noexcept;
    RealizedItemSlot* TryGet(const RealizedItemHandle& handle) noexcept;
    const RealizedItemSlot* TryGet(const RealizedItemHandle& handle) const noexcept;

    std::uint64_t GetSlotCount() const noexcept { return m_slots.size(); }
    std::uint64_t GetLiveCount() const noexcept { return m_liveCount; }
    std::uint64_t GetGenerationCounter() const noexcept { return m_generationCounter; }
    // Every slot, live or free, in slot order.
    std::deque<RealizedItemSlot>& GetSlots() noexcept { return m_slots; }
    const std::deque<RealizedItemSlot>& GetSlots() const noexcept { return m_slots; }

private:
    std::uint64_t DrawGeneration() noexcept;

    std::deque<RealizedItemSlot> m_slots;
    std::uint64_t m_freeHead = RealizedItemHandle::NoSlot;
    std::uint64_t m_generationCounter = 0;
    std::uint64_t m_liveCount = 0;
};

} // namespace Tovalin
