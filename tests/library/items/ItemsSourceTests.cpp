/*
 * Tests the rules for lists of change records and the collection that raises them. A table checks
 * whether a list of changes can lead from one item count to another, including malformed and
 * overflowing records. The remaining tests watch an ObservableCollection through its
 * subscriptions: what each edit announces, which state listeners see, what is left when a listener
 * throws, and how connecting, disconnecting and use from another thread behave.
 */
#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include "tovalin/library/items/ObservableCollection.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::ItemOf;
using Testing::ItemsChangeRecorder;
using Testing::ValuesOf;

// The largest count there is, so adding anything to it overflows.
constexpr std::uint64_t ItemsChangeTestMaxCount = std::numeric_limits<std::uint64_t>::max();

// Sets every field freely, for records whose fields contradict each other or their kind.
ItemsChange RawItemsChange(ItemsChangeKind kind, std::uint64_t oldStart, std::uint64_t oldCount, std::uint64_t newStart,
    std::uint64_t newCount)
{
    return {kind, oldStart, oldCount, newStart, newCount};
}

TEST(ItemsChangeConsistency, AnswersByRunningCountAndFieldRules)
{
    using K = ItemsChangeKind;
    struct Case {
        const char* name;
        // The number of items before the first change and, below, the number claimed after the
        // last one.
        std::uint64_t oldCount;
        std::uint64_t newCount;
        std::vector<ItemsChange> changes;
        bool consistent;
    };
    // Each change is checked against the count the earlier ones produced: from 2 items, Add(2, 3)
    // gives 5, so Remove(2, 3) fits and leads back to 2. A move's destination counts after the
    // removal: with two of five items taken out, 3 is the last valid place and 4 is too far.
    // Removing the largest count from index 1 would wrap round to 0 in a plain sum, yet must be
    // refused.
    const Case cases[] = {
        {"empty list", 0, 0, {}, false},
        {"two adds 0 to 2", 0, 2, {ItemsChange::Add(0, 1), ItemsChange::Add(1, 1)}, true},
        {"two adds 0 to 1", 0, 1, {ItemsChange::Add(0, 1), ItemsChange::Add(1, 1)}, false},
        {"add past end", 3, 4, {ItemsChange::Add(4, 1)}, false},
        {"add at end", 3, 4, {ItemsChange::Add(3, 1)}, true},
        {"add with old numbers", 3, 4, {RawItemsChange(K::Add, 1, 0, 3, 1)}, false},
        {"add overflowing count", ItemsChangeTestMaxCount, 0, {ItemsChange::Add(0, 1)}, false},
        {"remove whole list", 5, 0, {ItemsChange::Remove(0, 5)}, true},
        {"remove past end", 5, 3, {ItemsChange::Remove(4, 2)}, false},
        {"remove with new numbers", 5, 4, {RawItemsChange(K::Remove, 0, 1, 0, 1)}, false},
        {"remove count overflows start", 5, 4, {ItemsChange::Remove(1, ItemsChangeTestMaxCount)}, false},
        {"replace growing", 4, 6, {ItemsChange::Replace(1, 1, 3)}, true},
        {"replace shrinking", 4, 2, {ItemsChange::Replace(0, 3, 1)}, true},
        {"replace moving start", 4, 4, {RawItemsChange(K::Replace, 1, 1, 2, 1)}, false},
        {"replace past end", 4, 4, {ItemsChange::Replace(3, 2, 2)}, false},
        {"replace overflowing", 4, 0, {ItemsChange::Replace(0, 1, ItemsChangeTestMaxCount)}, false},
        {"move to last place", 5, 5, {ItemsChange::Move(0, 2, 3)}, true},
        {"move past count minus moved", 5, 5, {ItemsChange::Move(0, 2, 4)}, false},
        {"move changing count", 5, 5, {RawItemsChange(K::Move, 0, 2, 1, 1)}, false},
        {"move leaving wrong count", 5, 6, {ItemsChange::Move(0, 1, 1)}, false},
        {"refresh all", 3, 3, {ItemsChange::Refresh(0, 3)}, true},
        {"refresh past end", 3, 3, {ItemsChange::Refresh(2, 2)}, false},
        {"refresh with two starts", 3, 3, {RawItemsChange(K::Refresh, 0, 1, 1, 1)}, false},
        {"lone reset any counts", 7, 2, {ItemsChange::Reset()}, true},
        {"reset with numbers", 7, 2, {RawItemsChange(K::Reset, 0, 1, 0, 0)}, false},
        {"reset after add", 0, 1, {ItemsChange::Add(0, 1), ItemsChange::Reset()}, false},
        {"reset before add", 0, 1, {ItemsChange::Reset(), ItemsChange::Add(0, 1)}, false},
        {"unknown kind", 3, 3, {RawItemsChange(static_cast<K>(9), 0, 0, 0, 0)}, false},
        {"add then remove in order", 2, 2, {ItemsChange::Add(2, 3), ItemsChange::Remove(2, 3)}, true},
        {"remove using count after an earlier add", 0, 0, {ItemsChange::Add(0, 2), ItemsChange::Remove(0, 2)}, true},
    };
    for (const Case& c : cases) {
        ItemsChangeList list;
        for (const ItemsChange& change : c.changes)
            list.push_back(change);
        EXPECT_EQ(AreItemsChangesConsistent(c.oldCount, c.newCount, list), c.consistent) << c.name;
    }
}

TEST(ObservableCollection, AddRaisesOneAddAtTheOldCountWithTheNewVersion)
{
    ObservableCollection collection;
    ItemsChangeRecorder recorder(collection);
    std::uint64_t versionSeenInside = 0;
    // Packs version and count into one number: after the third add, 3 * 100 + 3 gives 303. Each
    // call overwrites the last.
    Subscription reader = collection.Subscribe(
        [&](const ItemsChangedEventArgs&) { versionSeenInside = collection.GetVersion() * 100 + collection.GetCount(); });

    for (int value : {10, 20, 30})
        collection.Add(ItemOf(value));

    ASSERT_EQ(recorder.notifications.size(), 3u);
    // The collection starts empty at version 0 and each add raises both by one, so n is the old
    // version as well as the index of the new item.
    for (std::uint64_t n = 0; n < 3; ++n) {
        const ItemsChangedEventArgs& args = recorder.notifications[n];
        EXPECT_EQ(args.OldVersion, n);
        EXPECT_EQ(args.Version, n + 1);
        ASSERT_EQ(args.Changes.size(), 1u);
        EXPECT_EQ(args.Changes[0], (ItemsChange{ItemsChangeKind::Add, 0, 0, n, 1}));
    }
    EXPECT_EQ(versionSeenInside, 303u) << "a listener sees the version and items after the change";
    EXPECT_EQ(ValuesOf(collection), (std::vector<int>{10, 20, 30}));
}

TEST(ObservableCollection, ReplaceAllRaisesResetEvenWhenNothingChanges)
{
    ObservableCollection collection;
    ItemsChangeRecorder recorder(collection);
    // Replacing nothing with nothing still counts as a change, with its own version and
    // notification.
    collection.ReplaceAll({});
    ASSERT_EQ(recorder.notifications.size(), 1u);
    EXPECT_EQ(recorder.notifications[0].OldVersion, 0u);
    EXPECT_EQ(recorder.notifications[0].Version, 1u);
    EXPECT_EQ(recorder.Changes(), (std::vector<ItemsChange>{ItemsChange::Reset()}));

    collection.ReplaceAll({ItemOf(1), ItemOf(2)});
    EXPECT_EQ(collection.GetVersion(), 2u);
    EXPECT_EQ(ValuesOf(collection), (std::vector<int>{1, 2}));
}

TEST(ObservableCollection, GetAtPastTheEndThrows)
{
    ObservableCollection collection;
    collection.Add(ItemOf(1));
    // The count itself is the first index past the end, and the largest value shows that the check
    // does not wrap.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { collection.GetAt(collection.GetCount()); }),
        "ObservableCollection index is out of range.");
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { collection.GetAt(ItemsChangeTestMaxCount); }),
        "ObservableCollection index is out of range.");
}

TEST(ObservableCollection, AThrowingListenerLeavesTheChangeMadeAndTheRestOfTheItemsIntact)
{
    ObservableCollection collection;
    collection.Add(ItemOf(1));
    auto element = std::make_shared<Visual>();
    // Watches the element without keeping it alive, so after the move only the collection's item
    // holds it.
    std::weak_ptr<Visual> watched = element;
    collection.ReplaceAll({ContentValue(std::move(element))});
    // Connected after two edits, so the collection stands at version 2. The two throwing edits
    // below bring it to 3 and 4, which shows that neither was rolled back.
    Subscription thrower = collection.Subscribe([](const ItemsChangedEventArgs&) { throw std::runtime_error("listener"); });

    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { collection.Add(ItemOf(2)); }), "listener");
    EXPECT_EQ(collection.GetCount(), 2u);
    EXPECT_EQ(collection.GetVersion(), 3u);

    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { collection.ReplaceAll({ItemOf(5)}); }), "listener");
    EXPECT_EQ(ValuesOf(collection), (std::vector<int>{5}));
    EXPECT_EQ(collection.GetVersion(), 4u);
    EXPECT_TRUE(watched.expired()) << "the replaced items are released even when a listener threw";
}

TEST(ObservableCollection, SubscriptionsEndWithTheSourceAndOutliveItInertly)
{
    auto collection = std::make_unique<ObservableCollection>();
    int calls = 0;
    Subscription kept = collection->Subscribe([&](const ItemsChangedEventArgs&) { ++calls; });
    // An empty callback gives an empty subscription instead of an error.
    EXPECT_TRUE(collection->Subscribe(ItemsChangedCallback{}).IsEmpty());

    // Adds 100 where the kept listener adds 1, so a call after the reset would be plain to see in
    // the total.
    Subscription ended = collection->Subscribe([&](const ItemsChangedEventArgs&) { calls += 100; });
    ended.Reset();
    collection->Add(ItemOf(1));
    EXPECT_EQ(calls, 1);

    collection.reset();
    // The source is already gone, and ending the subscription now must do no harm.
    kept.Reset();
    EXPECT_TRUE(kept.IsEmpty());
}

TEST(ObservableCollection, ListenersMayConnectAndDisconnectWhileAChangeIsAnnounced)
{
    ObservableCollection collection;
    std::vector<std::string> calls;
    // Both are declared before the first listener because its callback refers to them.
    Subscription second;
    Subscription added;
    Subscription first = collection.Subscribe([&](const ItemsChangedEventArgs&) {
        calls.push_back("first");
        // Runs during the announcement, before the second listener has had its turn, which it then
        // must not get.
        second.Reset();
        // The check keeps the second announcement from connecting another listener, so "added"
        // appears once at the end.
        if (added.IsEmpty())
            added = collection.Subscribe([&](const ItemsChangedEventArgs&) { calls.push_back("added"); });
    });
    second = collection.Subscribe([&](const ItemsChangedEventArgs&) { calls.push_back("second"); });

    collection.Add(ItemOf(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"first"})) << "a removed listener is skipped, a new one waits";
    collection.Add(ItemOf(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(ObservableCollection, EveryOperationChecksTheOwnerThread)
{
    ObservableCollection collection;
    collection.Add(ItemOf(1));
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"GetCount", [&] { collection.GetCount(); }},
        {"GetAt", [&] { collection.GetAt(0); }},
        {"GetVersion", [&] { collection.GetVersion(); }},
        {"Subscribe", [&] { collection.Subscribe([](const ItemsChangedEventArgs&) {}); }},
        {"Add", [&] { collection.Add(ItemOf(2)); }},
        {"ReplaceAll", [&] { collection.ReplaceAll({}); }},
    };
    for (const Case& c : cases) {
        std::string message;
        // The exception is caught inside the thread, since one that left it would end the program.
        // The message is read only after the join, so the two threads never touch it at once.
        std::thread other([&] { message = ExceptionMessageOf<std::runtime_error>(c.call); });
        other.join();
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.") << c.name;
    }
    // The refused Add and ReplaceAll left no trace: there is still the one item and the version
    // from the first add.
    EXPECT_EQ(collection.GetCount(), 1u);
    EXPECT_EQ(collection.GetVersion(), 1u);
}

} // namespace
} // namespace Tovalin
