/*
 * Keeps elements in the order they were queued by pairing an array of entries with an index keyed
 * by object address. Enqueue writes to both, Remove and RemoveSubtree erase from the index and
 * leave the array to Compact, and Dequeue reads the array from m_head, skipping entries the index
 * no longer confirms. A queued element therefore has one unread entry whose sequence number
 * matches its index record.
 */
#include "tovalin/presentation/LayoutQueue.h"

#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

namespace {

template <typename A, typename B>
bool SharesOwnership(const std::weak_ptr<A>& a, const std::weak_ptr<B>& b) noexcept
{
    // Compares control blocks, not addresses, so it still works once the object is gone. Two empty
    // references also compare equal, which is why Enqueue and Contains test for expiry as well.
    return !a.owner_before(b) && !b.owner_before(a);
}

// Compact only once more than this many unread entries exist.
constexpr std::size_t LayoutQueueCompactThreshold = 65;
// Taken off the unread count before halving: with 163 unread entries, filtering starts below (163
// - 63) / 2 = 50 queued elements. It must not exceed the threshold, or the unsigned subtraction
// could wrap.
constexpr std::size_t LayoutQueueCompactMargin = 63;

} // namespace

void LayoutQueue::Enqueue(LogicalObject& element)
{
    std::weak_ptr<LogicalObject> reference = element.weak_from_this();
    std::weak_ptr<Visual> visualReference;
    auto* visual = Detail::MemoizedCast<Visual>(&element);
    // The aliasing constructor shares the element's control block but points at its Visual part,
    // so both references expire together.
    if (visual != nullptr)
        visualReference = std::weak_ptr<Visual>(std::shared_ptr<Visual>(reference.lock(), visual));
    const void* key = &element;

    // An element already queued keeps its place. A record left by another object at the same
    // address does not count and is overwritten below, which makes its entry stale.
    const ElementIndexMap::Entry* existing = m_index.Find(key);
    if (existing != nullptr && SharesOwnership(existing->reference, reference) && !reference.expired())
        return;

    const std::uint64_t sequence = m_nextSequence++;
    m_entries.push_back(Entry { key, visualReference, reference, visual != nullptr, sequence });
    // The entry is already in the array, so it is taken out again if the index cannot store the
    // record; the two must agree.
    try {
        m_index.InsertOrAssign(key, std::move(reference), sequence);
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
}

std::shared_ptr<LogicalObject> LayoutQueue::Dequeue()
{
    for (;;) {
        if (m_head >= m_entries.size()) {
            ClearEntries();
            return nullptr;
        }
        // A copy, because ClearEntries below may destroy the array's element before the last use
        // of the entry.
        const Entry entry = m_entries[m_head];
        ++m_head;
        if (!IsLive(entry))
            continue;
        // Erased before the element is handed out, so that it can be queued again while the caller
        // works on it.
        m_index.Erase(entry.key);
        if (m_head >= m_entries.size())
            ClearEntries();

        std::shared_ptr<LogicalObject> element = entry.element.lock();
        if (element == nullptr)
            continue;
        if (entry.isVisual) {
            const std::shared_ptr<Visual> visual = entry.visual.lock();
            if (visual == nullptr || static_cast<LogicalObject*>(visual.get()) != element.get())
                continue;
        }
        return element;
    }
}

void LayoutQueue::Remove(const LogicalObject& element)
{
    const ElementIndexMap::Entry* existing = m_index.Find(&element);
    if (existing == nullptr || !SharesOwnership(existing->reference, element.weak_from_this()))
        return;
    m_index.Erase(&element);
    Compact();
}

bool LayoutQueue::Contains(const LogicalObject& element) const
{
    const ElementIndexMap::Entry* existing = m_index.Find(&element);
    return existing != nullptr && SharesOwnership(existing->reference, element.weak_from_this())
        && !existing->reference.expired();
}

void LayoutQueue::Compact()
{
    if (m_index.IsEmpty()) {
        ClearEntries();
        return;
    }
    const std::size_t live = m_entries.size() - m_head;
    // Here `live` counts unread entries, stale ones included; m_index.Size() is the number still
    // queued.
    if (live < LayoutQueueCompactThreshold || m_index.Size() >= (live - LayoutQueueCompactMargin) / 2) {
        if (m_head == 0)
            return;
        // Taken entries at the front go too, so head can restart at 0.
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
        return;
    }
    // Filters in place and keeps the order; writing starts at 0, over the entries already taken.
    std::size_t kept = 0;
    for (std::size_t index = m_head; index < m_entries.size(); ++index) {
        if (IsLive(m_entries[index]))
            m_entries[kept++] = std::move(m_entries[index]);
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
    m_head = 0;
}

// The sequence number tells apart two entries of one element: removed and queued again, it is live
// only at its later place.
bool LayoutQueue::IsLive(const Entry& entry) const
{
    const ElementIndexMap::Entry* indexed = m_index.Find(entry.key);
    return indexed != nullptr && indexed->sequence == entry.sequence && SharesOwnership(indexed->reference, entry.element);
}

void LayoutQueue::RemoveSubtree(const Visual& removed)
{
    if (m_index.IsEmpty())
        return;
    // A removed subtree is usually far smaller than the queue (a theme switch
    // replaces each control's template, one small subtree at a time): walking
    // it costs the subtree, where a pass over the queue costs the queue each time.
    if (RemoveSubtreeByWalk(removed))
        return;
    bool erased = false;
    for (std::size_t index = m_head; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        if (!IsLive(entry))
            continue;
        const std::shared_ptr<LogicalObject> element = entry.element.lock();
        bool drop = element == nullptr;
        if (!drop && entry.isVisual) {
            const std::shared_ptr<Visual> visual = entry.visual.lock();
            drop = visual == nullptr || static_cast<LogicalObject*>(visual.get()) != element.get()
                || Visual::IsVisualAncestorOrSelf(&removed, visual.get());
        }
        // Only the index changes inside the loop; Compact would move entries and reset m_head
        // under it, so it waits until the end.
        if (drop) {
            m_index.Erase(entry.key);
            erased = true;
        }
    }
    if (erased)
        Compact();
}

bool LayoutQueue::RemoveSubtreeByWalk(const Visual& removed)
{
    // No more visits than the pass over the queue would make; past that the pass is cheaper.
    const std::size_t budget = m_entries.size() - m_head;
    std::vector<const Visual*> pending { &removed };
    // Collected first and erased only after the whole walk, so giving up over budget leaves the
    // queue as it was.
    std::vector<const void*> found;
    std::size_t visited = 0;
    while (!pending.empty()) {
        if (++visited > budget)
            return false;
        const Visual* visual = pending.back();
        pending.pop_back();
        // The cast to LogicalObject comes first because Enqueue used that address as the key, and
        // the address of the Visual may differ.
        const void* key = static_cast<const LogicalObject*>(visual);
        const ElementIndexMap::Entry* indexed = m_index.Find(key);
        if (indexed != nullptr && SharesOwnership(indexed->reference, visual->weak_from_this()))
            found.push_back(key);
        const Visual::VisualChildrenSnapshot children = visual->SnapshotVisualChildren();
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (children.IsCurrent(index))
                pending.push_back(children.At(index).child.get());
        }
    }
    for (const void* key : found)
        m_index.Erase(key);
    if (!found.empty())
        Compact();
    return true;
}

// Does not touch the index: callers come here once each entry has been taken or the index is
// empty.
void LayoutQueue::ClearEntries() noexcept
{
    m_entries.clear();
    m_head = 0;
}

} // namespace Tovalin
