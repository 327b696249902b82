#pragma once

#include "tovalin/presentation/ElementIndexMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class LogicalObject;
class Visual;

// A first-in first-out queue of elements waiting for measure or arrange. An
// element is queued once; removal only erases it from the index and leaves its
// entry behind as stale, and the array is compacted once stale entries
// dominate. Entries hold weak references, so a destroyed element (or another
// one re-created at the same address) is never mistaken for a queued one.
class LayoutQueue {
public:
    struct Entry {
        const void* key = nullptr;
        std::weak_ptr<Visual> visual;
        std::weak_ptr<LogicalObject> element;
        bool isVisual = false;
        std::uint64_t sequence = 0;
    };

    void Enqueue(LogicalObject& element);
    // Null when no live element is left.
    std::shared_ptr<LogicalObject> Dequeue();
    void Remove(const LogicalObject& element);
    bool Contains(const LogicalObject& element) const;
    void Compact();

    bool IsEmpty() const noexcept { return m_index.IsEmpty(); }
    std::size_t GetQueuedCount() const noexcept { return m_index.Size(); }
    // Entries in the array, stale ones included, and those already taken.
    std::size_t GetEntryCount() const noexcept { return m_entries.size(); }
    std::size_t GetHead() const noexcept { return m_head; }

    // Drops the element and its visual descendants, and entries whose element is gone.
    void RemoveSubtree(const Visual& removed);

private:
    bool IsLive(const Entry& entry) const;
    // False, having changed nothing, when the subtree outnumbers the queue.
    bool RemoveSubtreeByWalk(const Visual& removed);
    void ClearEntries() noexcept;

    std::vector<Entry> m_entries;
    ElementIndexMap m_index;
    std::uint64_t m_head = 0;
    std::uint64_t m_nextSequence = 1;
};

} // namespace Tovalin
