#pragma once

#include "tovalin/styling/ResourceKey.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/SmallFunction.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class ThemePackage;

// The 64-bit hash that deferred-key tables use: the key's seed through the
// first three steps of the MurmurHash3 64-bit finaliser.
std::uint64_t ResourceKeyHash(const ResourceKey<>& key) noexcept;

// The first key in [first, last) equal to `key`, or last.
const ResourceKey<>* FindResourceKey(const ResourceKey<>* first, const ResourceKey<>* last, const ResourceKey<>& key) noexcept;

// A group of resources that a factory produces only when one of them is first asked for.
struct DeferredThemeGroup {
    enum State : std::uint8_t {
        Pending = 0,
        Materializing = 1,
        Materialized = 2,
    };

    using Factory = Internal::SmallFunction<void(ThemePackage&), 32>;

    DeferredThemeGroup() = default;
    DeferredThemeGroup(DeferredThemeGroup&& other) noexcept;
    DeferredThemeGroup& operator=(DeferredThemeGroup&&) = delete;
    ~DeferredThemeGroup();

    Internal::InlineVector<ResourceKey<>, 4> exactKeys;
    Internal::InlineVector<std::string, 2> prefixes;
    Factory factory;
    std::uint64_t styleOrderBase = 0;
    std::uint8_t state = Pending;
};

// Open addressing over one block: the slots, then one control byte per slot.
class DeferredKeyIndex {
public:
    struct Slot {
        ResourceKey<> key;
        std::uint64_t group = 0;
    };

    enum Control : std::uint8_t {
        Empty = 0,
        Full = 1,
        Deleted = 2,
    };

    struct InsertSlot {
        std::uint64_t slot = 0;
        bool found = false;
    };

    DeferredKeyIndex() noexcept = default;
    DeferredKeyIndex(const DeferredKeyIndex&) = delete;
    DeferredKeyIndex& operator=(const DeferredKeyIndex&) = delete;
    ~DeferredKeyIndex();

    // The key must not be indexed yet. Throws std::bad_array_new_length past the growth limit.
    std::uint64_t Insert(const ResourceKey<>& key, std::uint64_t group);
    std::uint64_t RehashAndInsert(std::uint64_t slotCount, const ResourceKey<>& key, std::uint64_t group);
    InsertSlot FindInsertSlot(const ResourceKey<>& key) const noexcept;
    std::optional<std::uint64_t> Find(const ResourceKey<>& key) const noexcept;

    std::uint64_t SlotCount() const noexcept { return m_slotCount; }
    std::uint64_t EntryCount() const noexcept { return m_entryCount; }
    std::uint64_t DeletedCount() const noexcept { return m_deletedCount; }

private:
    Slot* Slots() const noexcept { return static_cast<Slot*>(m_block); }
    std::uint8_t* Controls() const noexcept { return reinterpret_cast<std::uint8_t*>(Slots() + m_slotCount); }

    void* m_block = nullptr;
    std::uint64_t m_slotCount = 0;
    std::uint64_t m_entryCount = 0;
    std::uint64_t m_deletedCount = 0;
};

// The deferred groups of one package, in the order they were added.
struct DeferredThemeGroupTable {
    std::vector<DeferredThemeGroup> groups;
    DeferredKeyIndex keyIndex;
    std::uint64_t pendingCount = 0;
};

// Guards a group while its factory runs. Its end always lowers the package's
// materializing depth, and puts an uncommitted group back to pending so that a
// later request runs the factory again.
class DeferredMaterializationScope {
public:
    DeferredMaterializationScope(ThemePackage& package, std::size_t group) noexcept : m_package(package), m_group(group) {}
    DeferredMaterializationScope(const DeferredMaterializationScope&) = delete;
    DeferredMaterializationScope& operator=(const DeferredMaterializationScope&) = delete;
    ~DeferredMaterializationScope();

    void Commit() noexcept { m_committed = true; }

private:
    ThemePackage& m_package;
    std::size_t m_group;
    bool m_committed = false;
};

} // namespace Tovalin
