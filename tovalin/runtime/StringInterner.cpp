/*
 * Gives each distinct text an id and keeps its own copy of the characters. Interning hashes the
 * text and probes an open-addressed table of ids; on a miss it makes room in the table, copies the
 * text into an arena block, appends an entry and fills a slot. Slots hold ids, id - 1 indexes the
 * entries, and entries point at arena characters, which stay put as blocks are added. The static
 * functions hold one mutex for the whole operation, while the Locked ones take no lock and rely on
 * their caller.
 */
#include "tovalin/runtime/StringInterner.h"

#include "tovalin/runtime/HashPointer.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace Tovalin {

namespace {

// Must be a power of two: later tables double it, and slots are picked with hash & (count - 1).
constexpr std::size_t InitialSlotCount = 16;
constexpr std::size_t ArenaBlockBytes = 4096;

struct ProcessInterner {
    std::mutex mutex;
    StringInterner interner;
};

// Never destroyed: returned views must stay valid during static destruction too.
ProcessInterner& Instance()
{
    static ProcessInterner* instance = new ProcessInterner();
    return *instance;
}

// 70 % of the slot count, rounded down, computed so it cannot overflow.
std::size_t LoadLimit(std::size_t slotCount) noexcept
{
    // For 16 slots this is 6 * 7 / 10 = 4 plus 1 * 7, which gives 11.
    return (slotCount % 10) * 7 / 10 + (slotCount / 10) * 7;
}

} // namespace

StringInternerId StringInterner::Intern(std::string_view text)
{
    ProcessInterner& instance = Instance();
    std::lock_guard lock(instance.mutex);
    return instance.interner.InternLocked(text);
}

StringInternerId StringInterner::TryFind(std::string_view text)
{
    ProcessInterner& instance = Instance();
    std::lock_guard lock(instance.mutex);
    return instance.interner.TryFindLocked(text);
}

std::string_view StringInterner::GetString(StringInternerId id)
{
    ProcessInterner& instance = Instance();
    std::lock_guard lock(instance.mutex);
    return instance.interner.GetStringLocked(id);
}

StringInternerId StringInterner::InternLocked(std::string_view text)
{
    // The arena request is the size plus one for the terminator, which this length would wrap to
    // 0.
    if (static_cast<std::uint64_t>(text.size()) == std::numeric_limits<std::uint64_t>::max())
        throw std::length_error("StringInterner value is too large.");

    const std::uint64_t hash = Internal::Fnv1a64(text);
    if (StringInternerId found = Lookup(text, hash); found != 0)
        return found;

    if (m_entries.size() >= std::numeric_limits<StringInternerId>::max())
        throw std::length_error("StringInterner exhausted StringInternerId storage.");

    // Growing may throw, so it comes before any arena space or entry is used. It also leaves
    // InsertSlot a free slot to find.
    MakeRoomForOneMore();

    bool appendedBlock = false;
    std::size_t previousUsed = 0;
    char* data = PlaceInArena(text.size() + 1, appendedBlock, previousUsed);
    if (!text.empty())
        std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';

    // If the entry cannot be appended, the arena bytes are given back, so a failed call leaves no
    // text without an entry.
    try {
        m_entries.push_back(Entry { data, text.size(), hash });
    } catch (...) {
        UndoArenaPlacement(appendedBlock, previousUsed);
        throw;
    }

    const auto id = static_cast<StringInternerId>(m_entries.size());
    // InsertSlot is noexcept, so no entry is left without its slot.
    InsertSlot(hash, id);
    return id;
}

StringInternerId StringInterner::TryFindLocked(std::string_view text) const
{
    return Lookup(text, Internal::Fnv1a64(text));
}

std::string_view StringInterner::GetStringLocked(StringInternerId id) const
{
    if (id == 0 || id > m_entries.size())
        throw std::out_of_range("StringInternerId does not belong to this StringInterner.");
    const Entry& entry = m_entries[id - 1];
    return std::string_view(entry.data, entry.length);
}

StringInternerId StringInterner::Lookup(std::string_view text, std::uint64_t hash) const
{
    if (m_slots.empty())
        return 0;
    const std::size_t mask = m_slots.size() - 1;
    // Probing wraps at the end: with 16 slots, slot 15 is followed by (15 + 1) & 15 = 0. An empty
    // slot ends the search, and the load limit ensures that there is one.
    for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const StringInternerId id = m_slots[slot];
        const Entry& entry = m_entries[id - 1];
        // The length check also keeps memcmp within both texts.
        if (entry.hash != hash || entry.length != text.size())
            continue;
        if (text.empty() || std::memcmp(entry.data, text.data(), text.size()) == 0)
            return id;
    }
    return 0;
}

void StringInterner::MakeRoomForOneMore()
{
    if (m_slots.empty()) {
        Rehash(InitialSlotCount);
        return;
    }
    const std::size_t slotCount = m_slots.size();
    // With 16 slots the 11th entry still fits; the 12th doubles the table to 32.
    if (m_entries.size() + 1 <= LoadLimit(slotCount))
        return;
    if (static_cast<std::uint64_t>(slotCount) > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw std::length_error("StringInterner lookup table is too large.");
    Rehash(slotCount * 2);
}

void StringInterner::Rehash(std::size_t slotCount)
{
    // Built aside and moved in at the end, so a failed allocation leaves the old table intact. The
    // stored hashes save reading the texts again.
    std::vector<StringInternerId> slots(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::size_t slot = m_entries[i].hash & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = static_cast<StringInternerId>(i + 1);
    }
    m_slots = std::move(slots);
}

// Only the last block is tried, so space left in earlier blocks stays unused. A request above 4096
// bytes gets a block of exactly its size. previousUsed is set only when an existing block is used.
char* StringInterner::PlaceInArena(std::size_t bytes, bool& appendedBlock, std::size_t& previousUsed)
{
    if (!m_blocks.empty()) {
        ArenaBlock& last = m_blocks.back();
        if (last.capacity - last.used >= bytes) {
            previousUsed = last.used;
            last.used += bytes;
            return last.data.get() + previousUsed;
        }
    }
    const std::size_t capacity = bytes > ArenaBlockBytes ? bytes : ArenaBlockBytes;
    ArenaBlock block { std::make_unique<char[]>(capacity), capacity, bytes };
    char* data = block.data.get();
    m_blocks.push_back(std::move(block));
    appendedBlock = true;
    return data;
}

// Works only directly after the placement, while the last block is still the one it changed.
void StringInterner::UndoArenaPlacement(bool appendedBlock, std::size_t previousUsed) noexcept
{
    if (appendedBlock) {
        m_blocks.pop_back();
        return;
    }
    m_blocks.back().used = previousUsed;
}

void StringInterner::InsertSlot(std::uint64_t hash, StringInternerId id) noexcept
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = id;
}

} // namespace Tovalin
