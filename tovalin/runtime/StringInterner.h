#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Tovalin {

// 0 means no string; the n-th string interned has id n.
using StringInternerId = std::uint32_t;

// Turns identifiers into small integer ids. The static operations work on the one
// process-wide interner under its mutex; the *Locked members are the interner's own
// algorithm on one instance, used by the process-wide one and by tests.
class StringInterner {
public:
    struct Entry {
        const char* data = nullptr;
        std::uint64_t length = 0;
        std::uint64_t hash = 0;
    };

    struct ArenaBlock {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    static StringInternerId Intern(std::string_view text);
    static StringInternerId TryFind(std::string_view text);
    static std::string_view GetString(StringInternerId id);

    StringInterner() = default;
    StringInterner(const StringInterner&) = delete;
    StringInterner& operator=(const StringInterner&) = delete;

    StringInternerId InternLocked(std::string_view text);
    StringInternerId TryFindLocked(std::string_view text) const;
    std::string_view GetStringLocked(StringInternerId id) const;

    std::size_t GetEntryCount() const noexcept { return m_entries.size(); }
    std::size_t GetSlotCount() const noexcept { return m_slots.size(); }
    const std::vector<ArenaBlock>& GetArenaBlocks() const noexcept { return m_blocks; }

private:
    StringInternerId Lookup(std::string_view text, std::uint64_t hash) const;
    void MakeRoomForOneMore();
    void Rehash(std::size_t slotCount);
    char* PlaceInArena(std::size_t bytes, bool& appendedBlock, std::size_t& previousUsed);
    void UndoArenaPlacement(bool appendedBlock, std::size_t previousUsed) noexcept;
    void InsertSlot(std::uint64_t hash, StringInternerId id) noexcept;

    std::vector<Entry> m_entries;
    std::vector<StringInternerId> m_slots;
    std::vector<ArenaBlock> m_blocks;
};

} // namespace Tovalin
