#pragma once

#include "tovalin/controls/Typeface.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tovalin {

// 64-bit FNV-1a over the little-endian bytes of a text cache key, fed one field at a time.
class TextCacheKeyHash {
public:
    void AddBytes(const void* data, std::size_t size) noexcept;
    void AddUnsigned(std::uint64_t value) noexcept;
    // Widened with its sign.
    void AddSigned(std::int64_t value) noexcept { AddUnsigned(static_cast<std::uint64_t>(value)); }
    // By the bits of FoldDouble.
    void AddDouble(double value) noexcept;
    // Its length, then its bytes.
    void AddString(std::string_view text) noexcept;
    void AddFeatures(const std::vector<FontFeature>& features) noexcept;
    std::uint64_t Value() const noexcept { return m_value; }

    // -0 becomes +0 and every NaN the one quiet NaN, so equal keys hash and compare alike.
    static std::uint64_t FoldDouble(double value) noexcept;
    static bool SameDouble(double a, double b) noexcept { return FoldDouble(a) == FoldDouble(b); }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ull;
};

// Additions that stop at the largest value instead of wrapping.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) noexcept;
std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) noexcept;

// What an entry's string and vectors count towards its cost: their reserved capacity.
inline std::uint64_t TextCacheStringCost(const std::string& text) noexcept
{
    return SaturatingAdd(text.capacity(), 1);
}
template <typename T>
std::uint64_t TextCacheVectorCost(const std::vector<T>& items) noexcept
{
    return SaturatingMultiply(items.capacity(), sizeof(T));
}

// The bookkeeping both text caches share: entries by key hash, least recently
// used eviction within an entry and a byte limit, hit and miss counts, and
// the text services generation the entries belong to. Entry has lastUse and cost.
template <typename Entry>
class TextCacheBookkeeping {
public:
    std::uint64_t GetMaxEntries() const noexcept { return m_maxEntries; }
    std::uint64_t GetMaxBytes() const noexcept { return m_maxBytes; }
    std::uint64_t GetBytesInUse() const noexcept { return m_bytesInUse; }
    std::uint64_t GetHits() const noexcept { return m_hits; }
    std::uint64_t GetMisses() const noexcept { return m_misses; }
    std::size_t GetEntryCount() const noexcept { return m_entries.size(); }

    // Stores the limit, then evicts until both limits hold.
    void SetMaxEntries(std::uint64_t count)
    {
        m_maxEntries = count;
        Trim();
    }
    void SetMaxBytes(std::uint64_t bytes)
    {
        m_maxBytes = bytes;
        Trim();
    }
    void Clear() noexcept
    {
        m_entries.clear();
        m_bytesInUse = 0;
        m_hits = 0;
        m_misses = 0;
    }

    // Empties the cache when the text services were published or withdrawn since its last use.
    void SyncGeneration(std::uint64_t generation) noexcept
    {
        if (m_generationValid && m_generation == generation)
            return;
        m_entries.clear();
        m_bytesInUse = 0;
        m_generation = generation;
        m_generationValid = true;
    }
    bool LookupAllowed(std::uint64_t textLength) const noexcept
    {
        return m_maxEntries > 0 && m_maxBytes > 0 && textLength <= m_maxBytes;
    }
    void RecordMiss() noexcept { ++m_misses; }

protected:
    using EntryMap = std::unordered_multimap<std::uint64_t, Entry>;

    void RecordHit(Entry& entry) noexcept
    {
        ++m_hits;
        entry.lastUse = ++m_useCounter;
    }
    // Stores the entry unless its cost alone exceeds the byte limit.
    void InsertEntry(std::uint64_t hash, Entry entry)
    {
        if (entry.cost > m_maxBytes)
            return;
        entry.lastUse = ++m_useCounter;
        m_bytesInUse = SaturatingAdd(m_bytesInUse, entry.cost);
        m_entries.emplace(hash, std::move(entry));
        Trim();
    }
    void RemoveEntry(typename EntryMap::iterator it) noexcept
    {
        m_bytesInUse -= std::min(m_bytesInUse, it->second.cost);
        m_entries.erase(it);
        if (m_entries.empty())
            m_bytesInUse = 0;
    }
    void Trim()
    {
        while (!m_entries.empty() && (m_entries.size() > m_maxEntries || m_bytesInUse > m_maxBytes)) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            }
            RemoveEntry(oldest);
        }
    }

    EntryMap m_entries;

private:
    std::uint64_t m_maxEntries = 0;
    std::uint64_t m_bytesInUse = 0;
    std::uint64_t m_maxBytes = 0;
    std::uint64_t m_useCounter = 0;
    std::uint64_t m_hits = 0;
    std::uint64_t m_misses = 0;
    std::uint64_t m_generation = 0;
    bool m_generationValid = false;
};

} // namespace Tovalin
