#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace Tovalin {

class LogicalObject;

// One element in the index: its identity, its weak reference and the
// sequence number of its live queue entry.
struct ElementIndexEntry {
    const void* key = nullptr;
    std::weak_ptr<LogicalObject> reference;
    std::uint64_t sequence = 0;
};

namespace Internal {

struct ElementIndexSingle {
    ElementIndexEntry entry;
    bool present = false;
};

// Slots and their control bytes (empty, full, deleted).
struct ElementIndexTable {
    std::vector<ElementIndexEntry> slots;
    std::vector<std::uint8_t> control;
    std::size_t full = 0;
    std::size_t deleted = 0;
};

} // namespace Internal

// The index of a layout queue: element identity to the element's weak
// reference and the sequence number of its live entry. A single element is
// kept inline; more go to an open-addressing table that allocates nothing per
// entry.
class ElementIndexMap {
public:
    using Entry = ElementIndexEntry;

    // Null when the key is not present.
    const Entry* Find(const void* key) const;
    void InsertOrAssign(const void* key, std::weak_ptr<LogicalObject> reference, std::uint64_t sequence);
    void Erase(const void* key);
    bool IsEmpty() const noexcept { return Size() == 0; }
    std::size_t Size() const noexcept;
    // The table's slot count; 0 in the inline form.
    std::size_t Capacity() const noexcept;

private:
    enum : std::uint8_t { SlotEmpty = 0, SlotFull = 1, SlotDeleted = 2 };

    using Single = Internal::ElementIndexSingle;
    using Table = Internal::ElementIndexTable;

    static std::size_t FindSlot(const Table& table, const void* key) noexcept;
    static void InsertNew(Table& table, Entry entry);
    static Table Rebuild(Table& old, std::size_t size);

    std::variant<Single, Table> m_storage;
};

} // namespace Tovalin
