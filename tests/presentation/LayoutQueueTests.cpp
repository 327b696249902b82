/*
 * Checks three layers of layout bookkeeping: the queue of elements waiting for layout, the map
 * that indexes entries by element address, and the manager that removes a whole subtree from its
 * measure and arrange queues. The queue tests compare two counts, because a removed element stops
 * being queued at once while its entry may stay in storage until it is skipped or compacted. The
 * map is checked against std::map and against exact capacities. The last test reaches both queues
 * through LayoutManager and a real parent chain.
 */
#include "tovalin/presentation/ElementIndexMap.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/presentation/LayoutQueue.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace Tovalin {
namespace {

// The returned vector owns the elements. The queue must not keep them alive, so resetting a
// pointer in the vector destroys that element.
std::vector<std::shared_ptr<Visual>> MakeQueueVisuals(std::size_t count)
{
    std::vector<std::shared_ptr<Visual>> visuals;
    for (std::size_t index = 0; index < count; ++index)
        visuals.push_back(std::make_shared<Visual>());
    return visuals;
}

// Enqueuing element 2 a second time neither adds an entry nor moves it, so four calls leave three
// elements in the order 2, 0, 1.
TEST(LayoutQueue, QueuesAnElementOnceAndDequeuesInOrder)
{
    const auto visuals = MakeQueueVisuals(3);
    LayoutQueue queue;
    queue.Enqueue(*visuals[2]);
    queue.Enqueue(*visuals[0]);
    queue.Enqueue(*visuals[2]);
    queue.Enqueue(*visuals[1]);

    EXPECT_EQ(queue.GetQueuedCount(), 3u);
    EXPECT_EQ(queue.Dequeue().get(), visuals[2].get());
    EXPECT_EQ(queue.Dequeue().get(), visuals[0].get());
    EXPECT_EQ(queue.Dequeue().get(), visuals[1].get());
    // An empty queue answers with null instead of failing, which lets a caller drain it until null
    // comes back.
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetEntryCount(), 0u);
}

// Removal gives up the old position: element 0 was first, but after being queued again it comes
// out behind element 1.
TEST(LayoutQueue, RequeuedAfterRemovalTakesItsNewPlace)
{
    const auto visuals = MakeQueueVisuals(2);
    LayoutQueue queue;
    queue.Enqueue(*visuals[0]);
    queue.Enqueue(*visuals[1]);
    queue.Remove(*visuals[0]);
    EXPECT_FALSE(queue.Contains(*visuals[0]));
    queue.Enqueue(*visuals[0]);

    EXPECT_EQ(queue.Dequeue().get(), visuals[1].get());
    EXPECT_EQ(queue.Dequeue().get(), visuals[0].get());
    // The entry from the first Enqueue of element 0 must not bring it out a second time.
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

// Builds elements in one fixed block, so that a second element lives at the
// address of a destroyed first one (its reference count block is separate).
std::shared_ptr<Visual> MakeVisualInFixedStorage()
{
    // There is room for one element only, so a caller has to release the first before asking for
    // the second.
    alignas(Visual) static unsigned char storage[sizeof(Visual)];
    // The deleter runs just the destructor, since the static block was not allocated and must not
    // be freed.
    return std::shared_ptr<Visual>(new (storage) Visual(), [](Visual* visual) { visual->~Visual(); });
}

TEST(LayoutQueue, ElementRecreatedAtTheSameAddressIsQueuedAnew)
{
    LayoutQueue queue;
    auto first = MakeVisualInFixedStorage();
    const Visual* address = first.get();
    queue.Enqueue(*first);
    first.reset();
    // The dead element's entry still counts here; it is dropped later, when Dequeue passes over
    // it.
    EXPECT_FALSE(queue.IsEmpty());

    auto second = MakeVisualInFixedStorage();
    // The remaining checks mean something only if both elements share an address, so a mismatch
    // stops the test.
    ASSERT_EQ(second.get(), address);
    // An equal address is not enough to count as queued: the entry belongs to the destroyed
    // element. Otherwise the Enqueue below would be taken for a duplicate and the new element
    // would never be laid out.
    EXPECT_FALSE(queue.Contains(*second));
    queue.Enqueue(*second);

    EXPECT_TRUE(queue.Contains(*second));
    EXPECT_EQ(queue.Dequeue().get(), second.get());
    // The old entry must not yield the new element a second time.
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

TEST(LayoutQueue, DestroyedElementIsSkipped)
{
    auto visuals = MakeQueueVisuals(2);
    LayoutQueue queue;
    queue.Enqueue(*visuals[0]);
    queue.Enqueue(*visuals[1]);
    visuals[0].reset();

    EXPECT_EQ(queue.Dequeue().get(), visuals[1].get());
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

TEST(LayoutQueue, RemovalsLeaveStaleEntriesUntilTheyDominate)
{
    const auto visuals = MakeQueueVisuals(200);
    LayoutQueue queue;
    for (const auto& visual : visuals)
        queue.Enqueue(*visual);

    // 200 unread entries compact once fewer than (200 - 63) / 2 = 68 stay live.
    for (std::size_t index = 0; index < 132; ++index)
        queue.Remove(*visuals[index]);
    EXPECT_EQ(queue.GetQueuedCount(), 68u);
    EXPECT_EQ(queue.GetEntryCount(), 200u);

    // This leaves 67 live elements, one below the limit of 68, so the stale entries are dropped
    // and the remaining ones move to the front with the head back at 0.
    queue.Remove(*visuals[132]);
    EXPECT_EQ(queue.GetEntryCount(), 67u);
    EXPECT_EQ(queue.GetHead(), 0u);
    // Compaction has to keep the order of the surviving elements, 133 to 199.
    for (std::size_t index = 133; index < 200; ++index)
        EXPECT_EQ(queue.Dequeue().get(), visuals[index].get());
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

TEST(LayoutQueue, FewUnreadEntriesAreNeverCompacted)
{
    // By the rule in the test above, 64 unread entries give (64 - 63) / 2 = 0, and no live count
    // is below zero. One live element among 63 stale entries therefore causes no compaction.
    const auto visuals = MakeQueueVisuals(64);
    LayoutQueue queue;
    for (const auto& visual : visuals)
        queue.Enqueue(*visual);
    for (std::size_t index = 0; index < 63; ++index)
        queue.Remove(*visuals[index]);

    EXPECT_EQ(queue.GetEntryCount(), 64u);
    EXPECT_EQ(queue.Dequeue().get(), visuals[63].get());
    // Dequeue passed the 63 stale entries to reach the last element, and the used-up storage is
    // then cleared.
    EXPECT_EQ(queue.GetEntryCount(), 0u);
}

TEST(ElementIndexMap, AgreesWithAnOrderedMapThroughGrowthAndDeletion)
{
    // Only the addresses serve as keys. The vector is never resized, so they stay valid and
    // distinct for the whole test.
    std::vector<int> keys(300);
    ElementIndexMap index;
    std::map<const void*, std::uint64_t> expected;
    std::uint64_t sequence = 1;
    // Insert all, erase every third, insert again over deleted slots, reassign some.
    for (const int& key : keys) {
        index.InsertOrAssign(&key, {}, sequence);
        expected[&key] = sequence++;
    }
    // Erases indices 0, 3, up to 297, which is 100 keys and leaves 200.
    for (std::size_t at = 0; at < keys.size(); at += 3) {
        index.Erase(&keys[at]);
        expected.erase(&keys[at]);
    }
    // Every index divisible by 6 was erased above, so these 50 insertions bring the size to 250.
    for (std::size_t at = 0; at < keys.size(); at += 6) {
        index.InsertOrAssign(&keys[at], {}, sequence);
        expected[&keys[at]] = sequence++;
    }
    // Visits 43 keys. Seven of them, such as index 15, are still erased and get inserted, while
    // the others only take a new sequence; the final size is 257.
    for (std::size_t at = 1; at < keys.size(); at += 7) {
        index.InsertOrAssign(&keys[at], {}, sequence);
        expected[&keys[at]] = sequence++;
    }

    EXPECT_EQ(index.Size(), expected.size());
    // The table must keep spare slots: 257 entries need a capacity of at least 257 + 85 = 342.
    EXPECT_GE(index.Capacity(), expected.size() + expected.size() / 3);
    for (const int& key : keys) {
        const ElementIndexMap::Entry* found = index.Find(&key);
        const auto wanted = expected.find(&key);
        // Presence is compared first, because the iterator may be dereferenced only when the key
        // was expected.
        ASSERT_EQ(found != nullptr, wanted != expected.end());
        if (found != nullptr) {
            EXPECT_EQ(found->sequence, wanted->second);
        }
    }
}

TEST(ElementIndexMap, SingleEntryNeedsNoTableAndErasingAllEmptiesIt)
{
    int first = 0;
    int second = 0;
    ElementIndexMap index;
    index.InsertOrAssign(&first, {}, 1);
    index.InsertOrAssign(&first, {}, 2);
    // Assigning the same key twice keeps one entry, which is held without allocating a table.
    EXPECT_EQ(index.Capacity(), 0u);
    EXPECT_EQ(index.Find(&first)->sequence, 2u);
    EXPECT_EQ(index.Find(&second), nullptr);

    index.InsertOrAssign(&second, {}, 3);
    // A second distinct key is what creates the table, with 4 slots.
    EXPECT_EQ(index.Capacity(), 4u);
    index.Erase(&first);
    index.Erase(&second);
    EXPECT_TRUE(index.IsEmpty());
    // Every slot is empty again, so a whole probe sequence is free.
    for (int key = 0; key < 3; ++key)
        index.InsertOrAssign(&first + key, {}, 4);
    // Three entries just fit into 4 slots, so reusing the emptied table needs no growth.
    EXPECT_EQ(index.Size(), 3u);
    EXPECT_EQ(index.Capacity(), 4u);
}

TEST(LayoutManager, RemoveSubtreeDropsQueuedDescendantsOnly)
{
    // A queue shorter than the subtree is passed over; a longer one is left
    // alone while the subtree is walked. Both must drop the same entries.
    for (const std::size_t unrelatedCount : { std::size_t { 1 }, std::size_t { 12 } }) {
        SCOPED_TRACE(unrelatedCount);
        auto container = std::make_shared<Visual>();
        auto child = std::make_shared<Visual>();
        auto grandchild = std::make_shared<Visual>();
        container->AddVisualChild(child);
        child->AddVisualChild(grandchild);
        std::vector<std::shared_ptr<Visual>> unrelated;
        for (std::size_t index = 0; index < unrelatedCount; ++index)
            unrelated.push_back(std::make_shared<Visual>());

        LayoutManager layout;
        // Each queue gets one element of the subtree. With one unrelated element a queue holds 2
        // entries, fewer than the 3 elements of the subtree; with twelve it holds 13, so the two
        // runs take different removal paths.
        layout.InvalidateMeasure(*grandchild);
        layout.InvalidateArrange(*child);
        for (const std::shared_ptr<Visual>& other : unrelated) {
            layout.InvalidateMeasure(*other);
            layout.InvalidateArrange(*other);
        }
        EXPECT_FALSE(grandchild->IsMeasureValid());
        EXPECT_FALSE(child->IsArrangeValid());

        // The container itself was never queued; the call must still find what is queued below it.
        layout.RemoveSubtree(*container);

        EXPECT_FALSE(layout.GetMeasureQueue().Contains(*grandchild));
        EXPECT_FALSE(layout.GetArrangeQueue().Contains(*child));
        EXPECT_EQ(layout.GetMeasureQueue().GetQueuedCount(), unrelatedCount);
        EXPECT_EQ(layout.GetArrangeQueue().GetQueuedCount(), unrelatedCount);
        for (const std::shared_ptr<Visual>& other : unrelated) {
            EXPECT_TRUE(layout.GetMeasureQueue().Contains(*other));
            EXPECT_TRUE(layout.GetArrangeQueue().Contains(*other));
        }
        EXPECT_TRUE(layout.HasPendingWork(false));
    }
}

} // namespace
} // namespace Tovalin
