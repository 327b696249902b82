/*
 * Checks that a collection of realised containers keeps its index records, the panel's children
 * and the item shown by each container in step while the source changes. An edit goes to the
 * source first; the changes it announces are captured through a subscription and then handed to
 * ApplyChanges, so a test decides when the collection hears of them. Fixed cases cover moves,
 * removal, refresh and lookups, and a seeded random run compares the result with a plain vector.
 * Hooks that throw from callbacks check what state a failure leaves behind and whether a
 * presentation reset is requested.
 */
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/RealizedItemCollection.h"

#include "tests/library/items/PanelOwnerTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::CallbackLoggingItemsControl;
using Testing::PanelOwnerFixture;
using Testing::NumbersFrom;

// An owner, a plain panel and the collection between them, with every item realised.
struct CollectionFixture : PanelOwnerFixture {
    explicit CollectionFixture(int count)
        : PanelOwnerFixture(count)
        , collection(*owner, *panel)
    {
        // Realises the starting items, so the tests begin with one record and one child per item,
        // and the log and the created count already hold that first round.
        collection.ResetInBatch();
    }

    // Applies the edit to the source and answers the changes it announced.
    template <class Edit>
    std::vector<ItemsChange> EditSource(Edit&& edit)
    {
        std::vector<ItemsChange> changes;
        // The changes are copied into a vector that outlives the event arguments. Because assign
        // replaces the earlier content, an edit that announced twice would return just its last
        // batch.
        Subscription listening = source->Subscribe([&](const ItemsChangedEventArgs& args) {
            changes.assign(args.Changes.begin(), args.Changes.end());
        });
        edit(*source);
        return changes;
    }

    // Applies the edit to the source, then its change to the collection.
    template <class Edit>
    void Apply(Edit&& edit)
    {
        collection.ApplyChanges(EditSource(std::forward<Edit>(edit)));
    }

    // Runs a failing call inside an outer transaction, so that the reset it
    // requests stays pending to be seen; answers the failure's message.
    template <class Call>
    std::string FailureWithResetHeld(Call&& call)
    {
        // A reset already pending from earlier work would be mistaken for one requested by this
        // call.
        EXPECT_FALSE(owner->IsPresentationResetPending());
        auto outer = owner->BeginPresentationTransaction(PresentationTransactionKind::NoPasses);
        const std::string message = ExceptionMessageOf<std::runtime_error>(std::forward<Call>(call));
        // Has to be read before Commit, because the request is held back only while the outer
        // transaction is open.
        resetRequested = owner->IsPresentationResetPending();
        outer.Commit();
        return message;
    }

    bool resetRequested = false;

    // The items the containers show, in child order.
    std::vector<int> ShownInChildOrder() const
    {
        std::vector<int> numbers;
        // The lookup throws for a child without an entry in shown, so a child that was never
        // prepared, or was cleared but left in the panel, fails the test. The cast is needed
        // because the map is keyed by Control address.
        for (const std::shared_ptr<Visual>& child : panel->GetChildren())
            numbers.push_back(owner->shown.at(static_cast<const Control*>(child.get())));
        return numbers;
    }

    // Indices are given in stored order without sorting, so comparing them with a list also checks
    // the order of the records.
    std::vector<std::uint64_t> RecordIndices() const
    {
        std::vector<std::uint64_t> indices;
        for (const ContainerRecord& record : collection.GetRecords())
            indices.push_back(record.index);
        return indices;
    }

    // Must stay declared ahead of the collection: members are constructed in declaration order,
    // and the collection takes a reference to the panel in its constructor.
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    RealizedItemCollection collection;
};

std::vector<std::uint64_t> IndicesUpTo(std::uint64_t count)
{
    std::vector<std::uint64_t> indices;
    for (std::uint64_t index = 0; index < count; ++index)
        indices.push_back(index);
    return indices;
}

// Matches at the start of an entry only. The prefix decides what is counted: "clear" would match
// both "clear 4" and "cleared", while "index " with its space matches just the index changes.
int CountLogged(const CallbackLoggingItemsControl& owner, const std::string& prefix)
{
    int count = 0;
    for (const std::string& entry : owner.log)
        count += entry.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

TEST(RealizedItemCollection, MovesRemapIndicesAndChildren)
{
    struct Case {
        const char* name;
        std::uint64_t from;
        std::uint64_t count;
        // Counts positions in the list after the block has been taken out. Moving items 2 and 3 to
        // 5 leaves 0 1 4 5 6 7 8 9 and gives 0 1 4 5 6 2 3 7 8 9, so old item 2 ends at 5 and old
        // item 4 at 2.
        std::uint64_t to;
        std::vector<std::uint64_t> newIndexOfOld; // for old items 0 to 9
    };
    const Case cases[] = {
        { "two forward", 2, 2, 5, { 0, 1, 5, 6, 2, 3, 4, 7, 8, 9 } },
        { "three backward", 6, 3, 1, { 0, 4, 5, 6, 7, 8, 1, 2, 3, 9 } },
        { "one to the end", 0, 1, 9, { 9, 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "nothing moves in place", 3, 2, 3, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "zero items", 3, 0, 7, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionFixture fixture(10);
        // Holding the old containers keeps them alive, so their addresses stay valid for finding
        // where each one went.
        const std::vector<std::shared_ptr<Control>> before = fixture.collection.GetContainers();
        fixture.owner->log.clear();
        fixture.Apply([&](Testing::ScriptedItemsSource& source) {
            // For the empty move the source merely refreshes item 0 with its own value; the
            // zero-length change is then handed straight to the collection below and must alter
            // nothing.
            if (c.count == 0)
                source.Refresh(0, { 0 });
            else
                source.Move(c.from, c.count, c.to);
        });
        if (c.count == 0)
            fixture.collection.ApplyChanges(std::vector<ItemsChange> { ItemsChange::Move(c.from, 0, c.to) });

        int changed = 0;
        for (std::uint64_t old = 0; old < 10; ++old) {
            EXPECT_EQ(fixture.collection.IndexFromContainer(*before[old]), static_cast<std::int32_t>(c.newIndexOfOld[old]));
            // In "two forward" the old items 2 to 6 change index, so five notifications are
            // expected, and items 0, 1, 7, 8 and 9 must cause none.
            changed += c.newIndexOfOld[old] != old ? 1 : 0;
        }
        EXPECT_EQ(fixture.RecordIndices(), IndicesUpTo(10)) << "records stay in index order";
        const std::vector<std::shared_ptr<Control>> after = fixture.collection.GetContainers();
        const std::vector<std::shared_ptr<Visual>> children = fixture.panel->GetChildren();
        ASSERT_EQ(children.size(), after.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(children[i], after[i]) << "children follow the records at " << i;
        EXPECT_EQ(CountLogged(*fixture.owner, "index "), changed) << "one notification per changed container";
        // The count is not reset with the log, so 10 is the fixture's own first round and anything
        // higher means a container was made during the edit.
        EXPECT_EQ(fixture.owner->created, 10) << "a move makes no container";
    }
}

TEST(RealizedItemCollection, MovesAroundItemsWithoutContainers)
{
    CollectionFixture fixture(6);
    fixture.owner->noContainerAt = 2;
    // The fixture has already realised all six items, so a second reset is needed for the refusal
    // at index 2 to take effect.
    fixture.collection.ResetInBatch();
    EXPECT_EQ(fixture.RecordIndices(), (std::vector<std::uint64_t> { 0, 1, 3, 4, 5 }));
    fixture.owner->noContainerAt = std::numeric_limits<std::uint64_t>::max();

    // Items 1 and 2 are taken out of 0 1 2 3 4 5 and put back at 3, giving 0 3 4 1 2 5. Item 2 has
    // no container and now sits at index 4, so the gap in the records moves from 2 to 4.
    fixture.Apply([](Testing::ScriptedItemsSource& source) { source.Move(1, 2, 3); });
    EXPECT_EQ(fixture.RecordIndices(), (std::vector<std::uint64_t> { 0, 1, 2, 3, 5 }));
    EXPECT_EQ(fixture.ShownInChildOrder(), (std::vector<int> { 0, 3, 4, 1, 5 }));
}

TEST(RealizedItemCollection, RemovalRetiresAndLowersTheRest)
{
    CollectionFixture fixture(10);
    const std::vector<std::shared_ptr<Control>> before = fixture.collection.GetContainers();
    fixture.owner->log.clear();
    // Takes out items 4, 5 and 6, so item 7 drops to index 4, 8 to 5 and 9 to 6.
    fixture.Apply([](Testing::ScriptedItemsSource& source) { source.Remove(4, 3); });

    EXPECT_EQ(fixture.RecordIndices(), IndicesUpTo(7));
    EXPECT_EQ(fixture.ShownInChildOrder(), (std::vector<int> { 0, 1, 2, 3, 7, 8, 9 }));
    for (std::uint64_t old = 4; old < 7; ++old)
        EXPECT_EQ(fixture.collection.IndexFromContainer(*before[old]), -1) << "retired " << old;
    EXPECT_EQ(CountLogged(*fixture.owner, "cleared"), 3);
    const std::vector<std::string> lowered { "index 7->4", "index 8->5", "index 9->6" };
    std::vector<std::string> indexEntries;
    for (const std::string& entry : fixture.owner->log)
        if (entry.rfind("index ", 0) == 0)
            indexEntries.push_back(entry);
    // Comparing whole lists fixes the order of the notifications, lowest index first, and shows
    // that items 0 to 3 got none.
    EXPECT_EQ(indexEntries, lowered);
    // The surviving container is kept and given a new index, not replaced by a fresh one.
    EXPECT_EQ(fixture.collection.ContainerFromIndex(4), before[7]);
    EXPECT_EQ(fixture.collection.ContainerFromIndex(7), nullptr);
}

// Random edits of every kind against a plain list: after each, the records
// are the indices 0..n-1 in order, the children are their containers in the
// same order, and each container shows its item.
TEST(RealizedItemCollection, FollowsRandomEditsOfAPlainModel)
{
    CollectionFixture fixture(12);
    std::vector<int> model = {};
    for (int i = 0; i < 12; ++i)
        model.push_back(i);
    // The fixed seed gives the same edits on each run, so the step number in a failure's trace can
    // be reached again.
    std::mt19937 random(7031);
    // Starts above the initial 0 to 11 and grows past each number used, so no number appears twice
    // and a container showing the wrong item cannot match by chance.
    int next = 100;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::uint64_t size = model.size();
        // Gives 0 to bound - 1; a zero bound gives 0, which avoids a division by zero.
        const auto at = [&](std::uint64_t bound) { return bound == 0 ? 0 : random() % bound; };
        switch (random() % 6) {
        case 0: {
            // The extra position allows an insertion behind the last item, and into an empty list.
            const std::uint64_t index = at(size + 1);
            const int count = 1 + static_cast<int>(random() % 3);
            const std::vector<int> added = NumbersFrom(next, count);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), added.begin(), added.end());
            fixture.Apply([&](Testing::ScriptedItemsSource& source) { source.Insert(index, NumbersFrom(next, count)); });
            // The lambda reads next by reference while Apply runs, so next may be raised only
            // afterwards; raised earlier, the source would get other numbers than the model.
            next += count;
            break;
        }
        case 1:
            if (size > 0) {
                const std::uint64_t index = at(size);
                // Keeps the range inside the list: with size 10 and index 8 the limit is 2, so one
                // or two items are removed.
                const std::uint64_t count = 1 + at(std::min<std::uint64_t>(3, size - index));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(index),
                    model.begin() + static_cast<std::ptrdiff_t>(index + count));
                fixture.Apply([&](Testing::ScriptedItemsSource& source) { source.Remove(index, count); });
            }
            break;
        case 2:
            if (size > 0) {
                const std::uint64_t index = at(size);
                const std::uint64_t oldCount = 1 + at(std::min<std::uint64_t>(2, size - index));
                // May be 0, 1 or 2 against one or two old items, so a replacement can shrink, keep
                // or grow the list, and with 0 it is a plain removal.
                const int newCount = static_cast<int>(random() % 3);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(index),
                    model.begin() + static_cast<std::ptrdiff_t>(index + oldCount));
                const std::vector<int> added = NumbersFrom(next, newCount);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), added.begin(), added.end());
                fixture.Apply([&](Testing::ScriptedItemsSource& source) {
                    source.Replace(index, oldCount, NumbersFrom(next, newCount));
                });
                next += newCount;
            }
            break;
        case 3:
            if (size > 1) {
                const std::uint64_t from = at(size);
                const std::uint64_t count = 1 + at(size - from);
                // The target is chosen among positions left once the block is out. With size 10
                // and count 4 it is 0 to 6, and 6 puts the block at the end.
                const std::uint64_t to = at(size - count + 1);
                std::vector<int> moved(model.begin() + static_cast<std::ptrdiff_t>(from),
                    model.begin() + static_cast<std::ptrdiff_t>(from + count));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(from),
                    model.begin() + static_cast<std::ptrdiff_t>(from + count));
                // The block is already erased, so the target needs no correction for a move
                // towards the end.
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), moved.begin(), moved.end());
                fixture.Apply([&](Testing::ScriptedItemsSource& source) { source.Move(from, count, to); });
            }
            break;
        case 4:
            if (size > 0) {
                const std::uint64_t index = at(size);
                model[index] = next;
                fixture.Apply([&](Testing::ScriptedItemsSource& source) { source.Refresh(index, { next }); });
                ++next;
            }
            break;
        default:
            // Passes about once in 48 steps, so that edits pile up on one another between resets
            // instead of starting over from five items each time.
            if (random() % 8 == 0) {
                model = NumbersFrom(next, 5);
                fixture.Apply([&](Testing::ScriptedItemsSource& source) {
                    source.values = NumbersFrom(next, 5);
                    source.Announce(ItemsChange::Reset());
                });
                next += 5;
            }
            break;
        }
        // Asserts stop at the first wrong step, since the model and the collection would differ in
        // all kinds of ways after it.
        ASSERT_EQ(fixture.RecordIndices(), IndicesUpTo(model.size()));
        ASSERT_EQ(fixture.ShownInChildOrder(), model);
        const std::vector<std::shared_ptr<Control>> containers = fixture.collection.GetContainers();
        const std::vector<std::shared_ptr<Visual>> children = fixture.panel->GetChildren();
        // The form with four iterators also compares the lengths, so a surplus child or container
        // fails too.
        ASSERT_TRUE(std::equal(containers.begin(), containers.end(), children.begin(), children.end()));
        // An entry leaves the map only in OnContainerCleared, so a retired container that missed
        // that callback would make the map too large.
        ASSERT_EQ(fixture.owner->shown.size(), model.size()) << "retired containers were cleared";
    }
    EXPECT_FALSE(fixture.owner->IsPresentationResetPending());
}

TEST(RealizedItemCollection, RetiringAllFinishesAndRethrowsTheFirstFailure)
{
    CollectionFixture fixture(5);
    fixture.owner->hook = [](const std::string& callback, Control&, std::uint64_t index) {
        // Two of the five containers fail, so the test can tell the first failure from the last:
        // "clear 1 failed" must come out and the one from index 3 must not replace it.
        if (callback == "clear" && (index == 1 || index == 3))
            throw std::runtime_error("clear " + std::to_string(index) + " failed");
    };
    EXPECT_EQ(fixture.FailureWithResetHeld([&] { fixture.collection.RetireAllInBatch(); }), "clear 1 failed");
    EXPECT_EQ(fixture.panel->GetChildCount(), 0u);
    EXPECT_EQ(fixture.collection.GetCount(), 0u);
    // The five include containers 1 and 3, whose own "clear" callback threw, so a failure there
    // must not skip "cleared".
    EXPECT_EQ(CountLogged(*fixture.owner, "cleared"), 5) << "every container was cleared";
    EXPECT_TRUE(fixture.resetRequested);
}

TEST(RealizedItemCollection, IndexNotificationsAllRunBeforeTheFirstFailure)
{
    CollectionFixture fixture(6);
    fixture.owner->log.clear();
    fixture.owner->hook = [](const std::string& callback, Control&, std::uint64_t index) {
        // Inserting at 1 moves items 1 to 5 to indices 2 to 6. The notification for 2 succeeds and
        // those for 3, 4, 5 and 6 throw, so four failures compete and the one for 3 must be
        // reported.
        if (callback == "index" && index >= 3)
            throw std::runtime_error("index " + std::to_string(index) + " failed");
    };
    // The edit is captured before the outer transaction opens, so the guarded call holds nothing
    // but ApplyChanges.
    const std::vector<ItemsChange> changes
        = fixture.EditSource([](Testing::ScriptedItemsSource& source) { source.Insert(1, NumbersFrom(50, 1)); });
    EXPECT_EQ(fixture.FailureWithResetHeld([&] { fixture.collection.ApplyChanges(changes); }), "index 3 failed");
    EXPECT_EQ(CountLogged(*fixture.owner, "index "), 5) << "every shifted container heard of it";
    EXPECT_TRUE(fixture.resetRequested);
}

TEST(RealizedItemCollection, AFailedPreparationLeavesNoContainerBehind)
{
    CollectionFixture fixture(3);
    fixture.owner->hook = [](const std::string& callback, Control&, std::uint64_t index) {
        if (callback == "prepared" && index == 1)
            throw std::runtime_error("prepared failed");
    };
    // The container is already a child when the prepared hook fails: it stays.
    const std::vector<ItemsChange> changes
        = fixture.EditSource([](Testing::ScriptedItemsSource& source) { source.Insert(1, NumbersFrom(50, 1)); });
    EXPECT_EQ(fixture.FailureWithResetHeld([&] { fixture.collection.ApplyChanges(changes); }), "prepared failed");
    // Compares the two counts with each other, since what matters is that no child lacks a record
    // and no record lacks a child.
    EXPECT_EQ(fixture.panel->GetChildCount(), fixture.collection.GetCount());
    EXPECT_TRUE(fixture.resetRequested);

    // A second fixture is used because the first one has a failed change behind it. Here the
    // failure comes earlier, in "prepare", and the new container must not remain at all.
    CollectionFixture preparing(3);
    preparing.owner->hook = [](const std::string& callback, Control&, std::uint64_t index) {
        if (callback == "prepare" && index == 3)
            throw std::runtime_error("prepare failed");
    };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] {
        preparing.Apply([](Testing::ScriptedItemsSource& source) { source.Insert(3, NumbersFrom(50, 1)); });
    }),
        "prepare failed");
    EXPECT_EQ(preparing.panel->GetChildCount(), 3u);
    EXPECT_EQ(preparing.collection.GetCount(), 3u);
    // The override stores the entry in shown before its hook throws, so a size of 3 means that the
    // failed container went through OnContainerCleared.
    EXPECT_EQ(preparing.owner->shown.size(), 3u) << "the failed container was cleared";
}

TEST(RealizedItemCollection, AnswersLookupsAndClearsWithoutHooks)
{
    CollectionFixture fixture(4);
    auto stranger = std::make_shared<Border>();
    EXPECT_EQ(fixture.collection.IndexFromContainer(*stranger), -1);
    EXPECT_EQ(fixture.collection.ContainerFromIndex(9), nullptr);
    const std::shared_ptr<Control> third = fixture.collection.ContainerFromIndex(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(fixture.collection.IndexFromContainer(*third), 2);

    // Clear must empty the panel and the records without a single callback, unlike
    // RetireAllInBatch, which runs "cleared" for each container.
    const std::size_t logged = fixture.owner->log.size();
    fixture.collection.Clear();
    EXPECT_EQ(fixture.owner->log.size(), logged);
    EXPECT_EQ(fixture.panel->GetChildCount(), 0u);
    EXPECT_EQ(fixture.collection.GetCount(), 0u);
}

TEST(RealizedItemCollection, RefreshKeepsAContainerOfTheSameKind)
{
    CollectionFixture fixture(3);
    const std::shared_ptr<Control> before = fixture.collection.ContainerFromIndex(1);
    fixture.Apply([](Testing::ScriptedItemsSource& source) { source.Refresh(1, { 77 }); });
    EXPECT_EQ(fixture.collection.ContainerFromIndex(1), before);
    // Showing 77 in the same container means it was prepared again, because shown is written only
    // in PrepareContainerForItem.
    EXPECT_EQ(fixture.ShownInChildOrder(), (std::vector<int> { 0, 77, 2 }));

    // An element item is its own container, so the refreshed one replaces it.
    auto element = std::make_shared<Border>();
    fixture.source->elements[-7] = element;
    fixture.Apply([](Testing::ScriptedItemsSource& source) { source.Refresh(1, { -7 }); });
    EXPECT_EQ(fixture.collection.ContainerFromIndex(1), element);
    // The element must take the old container's place at position 1, not be added at the end.
    EXPECT_EQ(fixture.panel->GetChildAt(1), element);
}

} // namespace
} // namespace Tovalin
