#pragma once

#include "tovalin/runtime/InlineVector.h"

#include <cstddef>
#include <utility>

namespace Tovalin::Internal {

[[noreturn]] void ThrowSmallFlatMapKeyNotFound();

// A map for a handful of keys: pairs in insertion order in an InlineVector,
// found by linear search, so that a few entries need no heap at all.
template <typename Key, typename Value, std::size_t N>
class SmallFlatMap {
public:
    struct Entry {
        Key key;
        Value value;
    };

    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }

    Value* Find(const Key& key) noexcept
    {
        for (Entry& entry : m_entries) {
            if (entry.key == key)
                return &entry.value;
        }
        return nullptr;
    }
    const Value* Find(const Key& key) const noexcept { return const_cast<SmallFlatMap*>(this)->Find(key); }

    // For keys that must exist.
    Value& At(const Key& key)
    {
        if (Value* value = Find(key))
            return *value;
        ThrowSmallFlatMapKeyNotFound();
    }

    void InsertOrAssign(const Key& key, Value value)
    {
        if (Value* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        m_entries.push_back(Entry { key, std::move(value) });
    }

    void Clear() noexcept { m_entries.clear(); }

private:
    InlineVector<Entry, N> m_entries;
};

} // namespace Tovalin::Internal
