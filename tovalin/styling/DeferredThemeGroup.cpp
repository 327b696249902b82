#include "tovalin/styling/DeferredThemeGroup.h"

#include "tovalin/styling/ThemePackage.h"

#include <new>

namespace Tovalin {

namespace {

constexpr std::uint64_t MaxDoublableSlots = std::uint64_t { 1 } << 58;

std::uint64_t LoadLimit(std::uint64_t slotCount) noexcept
{
    return slotCount - slotCount / 4;
}

} // namespace

std::uint64_t ResourceKeyHash(const ResourceKey<>& key) noexcept
{
    return Detail::MixResourceKeyHash(key.Hash());
}

const ResourceKey<>* FindResourceKey(const ResourceKey<>* first, const ResourceKey<>* last, const ResourceKey<>& key) noexcept
{
    for (; first != last; ++first) {
        if (*first == key)
            return first;
    }
    return last;
}

DeferredThemeGroup::DeferredThemeGroup(DeferredThemeGroup&& other) noexcept
    : exactKeys(std::move(other.exactKeys))
    , prefixes(std::move(other.prefixes))
    , factory(std::move(other.factory))
    , styleOrderBase(other.styleOrderBase)
    , state(other.state)
{
}

DeferredThemeGroup::~DeferredThemeGroup()
{
    factory = nullptr;
}

DeferredKeyIndex::~DeferredKeyIndex()
{
    if (m_block != nullptr)
        ::operator delete(m_block, std::align_val_t { alignof(Slot) });
}

DeferredKeyIndex::InsertSlot DeferredKeyIndex::FindInsertSlot(const ResourceKey<>& key) const noexcept
{
    const std::uint64_t mask = m_slotCount - 1;
    std::uint64_t position = ResourceKeyHash(key) & mask;
    std::optional<std::uint64_t> firstDeleted;
    for (std::uint64_t step = 1; step <= m_slotCount; ++step) {
        const std::uint8_t control = Controls()[position];
        if (control == Empty)
            return { firstDeleted.value_or(position), false };
        if (control == Deleted) {
            if (!firstDeleted)
                firstDeleted = position;
        } else if (Slots()[position].key == key) {
            return { position, true };
        }
        position = (position + step) & mask;
    }
    return { firstDeleted.value_or(position), false };
}

std::optional<std::uint64_t> DeferredKeyIndex::Find(const ResourceKey<>& key) const noexcept
{
    if (m_block == nullptr)
        return std::nullopt;
    const InsertSlot slot = FindInsertSlot(key);
    if (!slot.found)
        return std::nullopt;
    return Slots()[slot.slot].group;
}

std::uint64_t DeferredKeyIndex::Insert(const ResourceKey<>& key, std::uint64_t group)
{
    if (m_block == nullptr)
        return RehashAndInsert(4, key, group);
    const std::uint64_t limit = LoadLimit(m_slotCount);
    if (m_entryCount < limit && m_deletedCount < limit - m_entryCount) {
        const InsertSlot slot = FindInsertSlot(key);
        ::new (static_cast<void*>(Slots() + slot.slot)) Slot { key, group };
        if (Controls()[slot.slot] == Deleted)
            --m_deletedCount;
        Controls()[slot.slot] = Full;
        ++m_entryCount;
        return slot.slot;
    }
    std::uint64_t slotCount = m_slotCount;
    if (m_entryCount >= limit) {
        if (m_slotCount > MaxDoublableSlots)
            throw std::bad_array_new_length();
        slotCount *= 2;
    }
    return RehashAndInsert(slotCount, key, group);
}

std::uint64_t DeferredKeyIndex::RehashAndInsert(std::uint64_t slotCount, const ResourceKey<>& key, std::uint64_t group)
{
    if (slotCount > UINT64_MAX / (sizeof(Slot) + 1))
        throw std::bad_array_new_length();
    void* block = ::operator new(slotCount * (sizeof(Slot) + 1), std::align_val_t { alignof(Slot) });
    auto* slots = static_cast<Slot*>(block);
    auto* controls = reinterpret_cast<std::uint8_t*>(slots + slotCount);
    std::fill(controls, controls + slotCount, std::uint8_t { Empty });

    const std::uint64_t mask = slotCount - 1;
    auto place = [&](const ResourceKey<>& placed, std::uint64_t placedGroup) {
        std::uint64_t position = ResourceKeyHash(placed) & mask;
        for (std::uint64_t step = 1; controls[position] != Empty; ++step)
            position = (position + step) & mask;
        ::new (static_cast<void*>(slots + position)) Slot { placed, placedGroup };
        controls[position] = Full;
        return position;
    };
    const std::uint64_t newSlot = place(key, group);
    for (std::uint64_t i = 0; i < m_slotCount; ++i) {
        if (Controls()[i] == Full)
            place(Slots()[i].key, Slots()[i].group);
    }
    if (m_block != nullptr)
        ::operator delete(m_block, std::align_val_t { alignof(Slot) });
    m_block = block;
    m_slotCount = slotCount;
    ++m_entryCount;
    m_deletedCount = 0;
    return newSlot;
}

DeferredMaterializationScope::~DeferredMaterializationScope()
{
    m_package.EndDeferredMaterialization(m_group, m_committed);
}

} // namespace Tovalin
