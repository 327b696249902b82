#pragma once

#include "tovalin/properties/ResourceKey.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Tovalin::Detail {

// An open-addressed table of entries keyed by resource keys, as every table of
// the resource layer keeps them: one allocation holding the entries followed by
// one control byte per slot (0 empty, 1 full), a power-of-two capacity that
// starts at 4 and doubles at three quarters load, and triangular probing from
// the key's mixed hash. Entries are never removed. `Entry` has a `key` member.
template <class Entry>
class ResourceKeyTable {
public:
    static constexpr std::size_t InitialCapacity = 4;
    static constexpr std::size_t BytesPerSlot = sizeof(Entry) + 1;

    ResourceKeyTable() noexcept = default;
    ~ResourceKeyTable() { Free(); }
    ResourceKeyTable(const ResourceKeyTable&) = delete;
    ResourceKeyTable& operator=(const ResourceKeyTable&) = delete;

    std::size_t Size() const noexcept { return m_size; }
    std::size_t Capacity() const noexcept { return m_capacity; }

    Entry* Find(const ResourceKey<>& key) noexcept { return const_cast<Entry*>(std::as_const(*this).Find(key)); }

    const Entry* Find(const ResourceKey<>& key) const noexcept
    {
        if (m_capacity == 0)
            return nullptr;
        std::size_t slot = ResourceKeySlot(key.Hash(), m_capacity);
        for (std::size_t probe = 1; probe <= m_capacity; ++probe) {
            if (Controls()[slot] == 0)
                return nullptr;
            if (Slots()[slot].key == key)
                return &Slots()[slot];
            slot = (slot + probe) & (m_capacity - 1);
        }
        return nullptr;
    }

    // The key must be absent. The table grows first when one more entry would
    // pass three quarters of its capacity.
    Entry& Insert(Entry entry)
    {
        if (!HasRoomFor(m_size + 1))
            Rebuild(m_capacity == 0 ? InitialCapacity : m_capacity * 2);
        Entry& placed = Place(Slots(), Controls(), m_capacity, std::move(entry));
        ++m_size;
        return placed;
    }

    // Makes room for `count` entries in all, so that inserting up to that many
    // cannot rebuild the table (or fail for want of memory).
    void Reserve(std::size_t count)
    {
        if (HasRoomFor(count))
            return;
        std::size_t capacity = count <= 3 ? InitialCapacity : 8;
        while (capacity - capacity / 4 < count)
            capacity *= 2;
        Rebuild(capacity);
    }

    // Calls `visit` with every entry, in table order.
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        for (std::size_t slot = 0; slot < m_capacity; ++slot) {
            if (Controls()[slot] != 0)
                visit(Slots()[slot]);
        }
    }

    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (std::size_t slot = 0; slot < m_capacity; ++slot) {
            if (Controls()[slot] != 0)
                visit(std::as_const(Slots()[slot]));
        }
    }

    // Hands every entry to `take` as an rvalue, in table order, and leaves the table empty.
    template <class Take>
    void TakeAll(Take&& take)
    {
        void* block = std::exchange(m_block, nullptr);
        const std::size_t capacity = std::exchange(m_capacity, 0);
        m_size = 0;
        if (block == nullptr)
            return;
        Entry* slots = static_cast<Entry*>(block);
        std::uint8_t* controls = ControlsOf(slots, capacity);
        std::size_t slot = 0;
        try {
            for (; slot < capacity; ++slot) {
                if (controls[slot] != 0)
                    take(std::move(slots[slot]));
            }
        } catch (...) {
            DestroyBlock(slots, controls, capacity);
            throw;
        }
        DestroyBlock(slots, controls, capacity);
    }

private:
    bool HasRoomFor(std::size_t count) const noexcept { return m_capacity != 0 && count <= m_capacity - m_capacity / 4; }

    Entry* Slots() const noexcept { return static_cast<Entry*>(m_block); }
    std::uint8_t* Controls() const noexcept { return ControlsOf(Slots(), m_capacity); }
    static std::uint8_t* ControlsOf(Entry* slots, std::size_t capacity) noexcept
    {
        return reinterpret_cast<std::uint8_t*>(slots + capacity);
    }

    static Entry& Place(Entry* slots, std::uint8_t* controls, std::size_t capacity, Entry&& entry) noexcept
    {
        std::size_t slot = ResourceKeySlot(entry.key.Hash(), capacity);
        for (std::size_t probe = 1; controls[slot] != 0; ++probe)
            slot = (slot + probe) & (capacity - 1);
        Entry* placed = ::new (static_cast<void*>(slots + slot)) Entry(std::move(entry));
        controls[slot] = 1;
        return *placed;
    }

    void Rebuild(std::size_t capacity)
    {
        static_assert(std::is_nothrow_move_constructible_v<Entry>, "a rebuild must not fail half-way");
        static_assert(alignof(Entry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "entries live in plain operator new storage");
        if (capacity > SIZE_MAX / BytesPerSlot)
            throw std::bad_array_new_length();
        auto* slots = static_cast<Entry*>(::operator new(capacity * BytesPerSlot));
        std::uint8_t* controls = ControlsOf(slots, capacity);
        std::memset(controls, 0, capacity);
        for (std::size_t slot = 0; slot < m_capacity; ++slot) {
            if (Controls()[slot] != 0)
                Place(slots, controls, capacity, std::move(Slots()[slot]));
        }
        Free();
        m_block = slots;
        m_capacity = capacity;
    }

    static void DestroyBlock(Entry* slots, const std::uint8_t* controls, std::size_t capacity) noexcept
    {
        for (std::size_t slot = 0; slot < capacity; ++slot) {
            if (controls[slot] != 0)
                slots[slot].~Entry();
        }
        ::operator delete(static_cast<void*>(slots));
    }

    void Free() noexcept
    {
        if (m_block != nullptr)
            DestroyBlock(Slots(), Controls(), m_capacity);
        m_block = nullptr;
    }

    void* m_block = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

} // namespace Tovalin::Detail
