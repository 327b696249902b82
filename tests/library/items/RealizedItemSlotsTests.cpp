/*
 * Tests two stores for realised items: a table of reusable slots reached through handles made of a
 * slot index and a generation, and a pool of container records grouped by policy. A slot gets a
 * new generation with each reservation, so handles kept from an earlier one stop resolving even
 * after the slot is in use again. The pool hands records of one policy back last in, first out,
 * and treats policies without a type as the same key.
 */
#include "tovalin/controls/Border.h"
#include "tovalin/library/items/RealizedItemHandle.h"
#include "tovalin/library/items/RecyclePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <typeinfo>

namespace Tovalin {
namespace {

TEST(RealizedItemSlotTable, ReleasedSlotsComeBackWithANewGeneration)
{
    RealizedItemSlotTable table;
    const RealizedItemHandle first = table.Reserve(10);
    RealizedItemHandle middle = table.Reserve(11);
    const RealizedItemHandle last = table.Reserve(12);
    // Release resets the handle it is given, so the old value is kept in a copy to show that it no
    // longer resolves.
    const RealizedItemHandle released = middle;

    table.Release(middle);
    EXPECT_EQ(middle, RealizedItemHandle {}) << "releasing resets the handle";
    EXPECT_EQ(table.TryGet(released), nullptr) << "every copy is stale at once";

    const RealizedItemHandle again = table.Reserve(20);
    // Slot 1 is the only free one, so it is taken again and the table stays at three slots.
    EXPECT_EQ(again.SlotIndex, 1u);
    EXPECT_NE(again.Generation, released.Generation);
    EXPECT_EQ(table.TryGet(released), nullptr) << "the new reservation is not the old one";
    ASSERT_NE(table.TryGet(again), nullptr);
    EXPECT_EQ(table.TryGet(again)->Record.index, 20u);
    EXPECT_EQ(table.TryGet(again)->Record.container, nullptr) << "a reservation has no container yet";
    EXPECT_NE(table.TryGet(first), nullptr);
    EXPECT_NE(table.TryGet(last), nullptr);
    EXPECT_EQ(table.GetSlotCount(), 3u);
    EXPECT_EQ(table.GetLiveCount(), 3u);
}

TEST(RealizedItemSlotTable, FreedSlotsAreReusedMostRecentFirst)
{
    RealizedItemSlotTable table;
    // A braced list is evaluated from left to right, so handles[i] refers to slot i in the new
    // table.
    RealizedItemHandle handles[] = { table.Reserve(0), table.Reserve(1), table.Reserve(2), table.Reserve(3) };
    table.Release(handles[0]);
    table.Release(handles[2]);
    // Slots 0 and 2 were freed in that order, so 2 comes back first, then 0, and the third request
    // has to open slot 4.
    EXPECT_EQ(table.Reserve(5).SlotIndex, 2u);
    EXPECT_EQ(table.Reserve(6).SlotIndex, 0u);
    EXPECT_EQ(table.Reserve(7).SlotIndex, 4u) << "with no free slot the table grows";
}

TEST(RealizedItemSlotTable, StaleAndDefaultHandlesResolveToNothing)
{
    RealizedItemSlotTable table;
    RealizedItemHandle live = table.Reserve(3);
    RealizedItemHandle copy = live;
    table.Release(live);
    // The copy is stale by now. Were it accepted, the slot would be freed twice and could later be
    // handed to two owners.
    table.Release(copy);
    EXPECT_EQ(copy, RealizedItemHandle {}) << "a second release does nothing but reset the handle";
    EXPECT_EQ(table.GetLiveCount(), 0u);

    struct Case {
        const char* name;
        RealizedItemHandle handle;
    };
    // The table holds one slot, and it is free, so index 7 lies outside the table, and neither
    // generation given for slot 0 may match it.
    const Case cases[] = {
        { "default", RealizedItemHandle {} },
        { "free slot, generation 0", RealizedItemHandle { 0, 0 } },
        { "beyond the table", RealizedItemHandle { 7, 1 } },
        { "stale generation", RealizedItemHandle { 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.TryGet(c.handle), nullptr);
        // The cases are const, while Release has to write to the handle it is given.
        RealizedItemHandle handle = c.handle;
        table.Release(handle);
        EXPECT_EQ(handle, RealizedItemHandle {});
    }
    EXPECT_EQ(table.GetLiveCount(), 0u);
}

TEST(RealizedItemSlotTable, GenerationWrapsToOneNeverZero)
{
    // The first reservation advances the counter to the maximum, and the next would reach 0, which
    // is skipped for 1 so that a reserved handle cannot carry the generation of a default one.
    // Nothing is released in between, so the two reservations hold different slots and share one
    // counter.
    RealizedItemSlotTable table(std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(table.Reserve(0).Generation, std::numeric_limits<std::uint64_t>::max());
    const RealizedItemHandle wrapped = table.Reserve(1);
    EXPECT_EQ(wrapped.Generation, 1u);
    EXPECT_NE(table.TryGet(wrapped), nullptr);
}

TEST(RealizedItemSlotTable, ReleaseDropsTheContainer)
{
    RealizedItemSlotTable table;
    RealizedItemHandle handle = table.Reserve(0);
    auto container = std::make_shared<Border>();
    table.TryGet(handle)->Record.container = container;
    EXPECT_TRUE(table.TryGet(handle)->IsRealized());
    table.Release(handle);
    // Only the local pointer is left, so the slot has given up its share and does not keep a
    // released container alive.
    EXPECT_EQ(container.use_count(), 1);
    EXPECT_EQ(table.GetSlots()[0].Record.container, nullptr);
}

// The container is a Border whatever type is passed; the type and qualifier serve as the pool's
// key only.
ContainerRecord PooledRecord(const std::type_info* type, std::uint64_t qualifier)
{
    ContainerRecord record;
    record.container = std::make_shared<Border>();
    record.policy = ContainerPolicy { type, qualifier };
    record.generated = true;
    return record;
}

TEST(RecyclePool, TakesTheLastPooledRecordOfThePolicyFirst)
{
    RecyclePool pool;
    const ContainerPolicy border { &typeid(Border), 0 };
    ContainerRecord first = PooledRecord(&typeid(Border), 0);
    ContainerRecord second = PooledRecord(&typeid(Border), 0);
    // Addresses are noted before the moves, since the moved-from records no longer hold their
    // containers.
    const Control* firstContainer = first.container.get();
    const Control* secondContainer = second.container.get();
    pool.Put(std::move(first));
    pool.Put(std::move(second));
    pool.Put(PooledRecord(&typeid(Border), 1));
    EXPECT_EQ(pool.GetCount(), 3u);
    EXPECT_EQ(pool.GetCount(border), 2u);

    EXPECT_EQ(pool.Take(border).container.get(), secondContainer);
    EXPECT_TRUE(pool.Contains(border));
    EXPECT_EQ(pool.Take(border).container.get(), firstContainer);
    EXPECT_FALSE(pool.Contains(border)) << "an emptied stack leaves the pool";
    // Taking from a policy with no records is allowed and gives a record without a container.
    EXPECT_EQ(pool.Take(border).container, nullptr) << "nothing left: an empty record";
    EXPECT_EQ(pool.GetCount(ContainerPolicy { &typeid(Border), 1 }), 1u) << "another qualifier is another policy";
    EXPECT_FALSE(pool.IsEmpty());
}

TEST(RecyclePool, PoliciesWithoutTypeHashAndCompareAlike)
{
    const ContainerPolicyHash hash;
    struct Case {
        const char* name;
        ContainerPolicy a;
        ContainerPolicy b;
        bool equal;
    };
    const Case cases[] = {
        { "no type, different qualifiers", { nullptr, 0 }, { nullptr, 42 }, true },
        { "same type and qualifier", { &typeid(Border), 3 }, { &typeid(Border), 3 }, true },
        { "same type, other qualifier", { &typeid(Border), 3 }, { &typeid(Border), 4 }, false },
        { "other type", { &typeid(Border), 0 }, { &typeid(Control), 0 }, false },
        { "type against none", { &typeid(Border), 0 }, { nullptr, 0 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equal keys must hash alike for the pool's lookup to work; unequal ones may collide, so
        // their hashes are not compared.
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
    EXPECT_EQ(hash(ContainerPolicy { nullptr, 99 }), 0u);

    const std::uint64_t h = typeid(Border).hash_code();
    // Pins the exact mixing of type and qualifier: the whole sum is formed first and then combined
    // with h by exclusive or.
    EXPECT_EQ(hash(ContainerPolicy { &typeid(Border), 5 }),
        static_cast<std::size_t>(h ^ (5 + 0x9E3779B9u + (h << 6) + (h >> 2))));
}

TEST(RecyclePool, StartsWithEightBucketsAndLoadFactorOne)
{
    RecyclePool pool;
    // A standard hash table may round the requested bucket count up, so 8 is checked as a lower
    // bound.
    EXPECT_GE(pool.GetStacks().bucket_count(), 8u);
    EXPECT_FLOAT_EQ(pool.GetStacks().max_load_factor(), 1.0f);
    pool.Put(PooledRecord(&typeid(Border), 0));
    pool.Put(PooledRecord(&typeid(Control), 0));
    // One call collects the records of both policies and leaves the pool empty.
    const std::vector<ContainerRecord> all = pool.TakeAll();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(pool.IsEmpty());
}

} // namespace
} // namespace Tovalin
