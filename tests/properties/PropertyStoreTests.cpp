/*
 * Tests plain writes, current values, removals and transactions through an owner pointer that
 * starts out null and is filled by the first successful write or transaction. Tables of writes are
 * replayed against a fresh store, and the entry that shows is compared with the expected number. A
 * transaction lives in a handle: ending it without a commit puts the touched slots back, while
 * ending it after a commit carries out the detaches that were held back.
 */
#include "PropertyStoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Tovalin;
using namespace Tovalin::StoreTesting;
using Store = PropertyStore;

namespace {

// As a signed number this would be -1 and would win as the lowest tier, so it tells an unsigned
// comparison from a signed one.
constexpr std::uint32_t Max32 = 0xFFFFFFFF;

struct Write {
    ValueSource Source;
    ValueKind Kind;
    PropertyStore::PrecedenceKey Key;
    int Value;
};

// The order of the writes matters: with equal keys the later one has the higher sequence and wins.
// Writes of the same source and kind but with different keys stay separate entries, which the key
// cases below depend on.
void Apply(Store::OwnerPointer& store, const std::vector<Write>& writes)
{
    for (const Write& write : writes)
        Store::StoreValue(store, WidthProperty(), Int(write.Value), write.Source, write.Kind, write.Key);
}

// Both the exception type and the exact message must match. An exception of an unrelated type is
// not caught here and fails the test in GoogleTest.
template <class Exception>
void ExpectThrowsMessage(const std::function<void()>& action, const char* message)
{
    try {
        action();
        FAIL() << "expected: " << message;
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

} // namespace

TEST(PropertyStore, ReadsWithoutStoreFindNothingAndCreateNothing)
{
    Store::OwnerPointer store;
    EXPECT_TRUE(Store::GetEffectiveEntry(store, WidthProperty()).IsEmpty());
    EXPECT_TRUE(Store::FindEffectiveEntryExcluding(store, WidthProperty(), ValueSource::Animation).IsEmpty());
    EXPECT_EQ(Store::FindValue(store, WidthProperty(), 0, ValueSource::Default, ValueKind::Default), nullptr);
    EXPECT_FALSE(Store::HasAnyValue(store, WidthProperty()));
    EXPECT_FALSE(Store::HasLocalValue(store, WidthProperty()));
    EXPECT_EQ(store, nullptr);
}

TEST(PropertyStore, PicksEffectiveAndBaseEntriesByPrecedence)
{
    const auto S = ValueSource::Style;
    const auto L = ValueSource::Local;
    const auto A = ValueSource::Animation;
    const auto K6 = ValueKind::Style;
    const auto K3 = ValueKind::Constant;
    struct Case {
        const char* Name;
        std::vector<Write> Writes;
        int Effective;
        int Base; // -1: no base entry
    };
    // Several rows pair a win in one field with a loss in the next, such as weight 2, order 0
    // against weight 1, order 9, so comparing in the wrong order picks the wrong value. In the
    // rewrite row, 3 replaces the 1 in the Constant entry and takes a newer sequence than the
    // Binding entry's 2. Rank 0x80000000 must beat 1, although it would be negative if signed.
    const Case cases[] = {
        { "higher source beats any key", { { L, K3, PrecedenceKeyOf(), 1 }, { S, K6, PrecedenceKeyOf(0, 9, 9, 9, 9), 2 } }, 1, 1 },
        { "lower tier beats rank, weight, order, index",
            { { S, K6, PrecedenceKeyOf(0), 1 }, { S, K6, PrecedenceKeyOf(1, 9, 9, 9, 9), 2 } }, 1, 1 },
        { "rank beats weight", { { S, K6, PrecedenceKeyOf(0, 1, 9), 1 }, { S, K6, PrecedenceKeyOf(0, 2, 0), 2 } }, 2, 2 },
        { "weight beats order", { { S, K6, PrecedenceKeyOf(0, 0, 2, 0), 1 }, { S, K6, PrecedenceKeyOf(0, 0, 1, 9), 2 } }, 1, 1 },
        { "order beats index", { { S, K6, PrecedenceKeyOf(0, 0, 0, 2, 0), 1 }, { S, K6, PrecedenceKeyOf(0, 0, 0, 1, 9), 2 } }, 1, 1 },
        { "index beats sequence", { { S, K6, PrecedenceKeyOf(0, 0, 0, 0, 2), 1 }, { S, K6, PrecedenceKeyOf(0, 0, 0, 0, 1), 2 } }, 1, 1 },
        { "equal keys: the later write wins", { { L, K3, PrecedenceKeyOf(), 1 }, { L, ValueKind::Binding, PrecedenceKeyOf(), 2 } }, 2, 2 },
        { "a rewrite with a new value becomes the latest",
            { { L, K3, PrecedenceKeyOf(), 1 }, { L, ValueKind::Binding, PrecedenceKeyOf(), 2 }, { L, K3, PrecedenceKeyOf(), 3 } }, 3, 3 },
        { "tier compares unsigned", { { S, K6, PrecedenceKeyOf(Max32), 1 }, { S, K6, PrecedenceKeyOf(0), 2 } }, 2, 2 },
        { "rank compares unsigned", { { S, K6, PrecedenceKeyOf(0, 0x80000000u), 1 }, { S, K6, PrecedenceKeyOf(0, 1), 2 } }, 1, 1 },
        { "animation is effective, local is the base", { { L, K3, PrecedenceKeyOf(), 1 }, { A, ValueKind::Animation, PrecedenceKeyOf(), 2 } }, 2, 1 },
        { "animation alone has no base", { { A, ValueKind::Animation, PrecedenceKeyOf(), 2 } }, 2, -1 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Store::OwnerPointer store;
        Apply(store, testCase.Writes);
        EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), testCase.Effective);
        // The base is what would show without animations. With an animation alone there is none,
        // so the view is empty and IntOf gives -1.
        EXPECT_EQ(IntOf(Store::FindEffectiveEntryExcluding(store, WidthProperty(), ValueSource::Animation)), testCase.Base);
    }
}

TEST(PropertyStore, ExcludingAnotherSourceScansTheRemainingCandidates)
{
    Store::OwnerPointer store;
    // Without Local the two Style entries compete, and rank 2 beats rank 1, giving 3. Without
    // Style only the Local 2 is left, whatever the ranks.
    Apply(store, { { ValueSource::Style, ValueKind::Style, PrecedenceKeyOf(0, 1), 1 }, { ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf(), 2 },
                     { ValueSource::Style, ValueKind::Style, PrecedenceKeyOf(0, 2), 3 } });
    EXPECT_EQ(IntOf(Store::FindEffectiveEntryExcluding(store, WidthProperty(), ValueSource::Local)), 3);
    EXPECT_EQ(IntOf(Store::FindEffectiveEntryExcluding(store, WidthProperty(), ValueSource::Style)), 2);
}

TEST(PropertyStore, EqualWriteKeepsSequenceAndReportsNoChange)
{
    Store::OwnerPointer store;
    // The Binding write came later and wins the tie. Writing the Constant's 1 again must keep its
    // old sequence, since a new one would make 1 effective.
    Apply(store, { { ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf(), 1 }, { ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf(), 2 } });
    EXPECT_FALSE(Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf()));
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 2) << "an equal write must not take a new sequence";
}

TEST(PropertyStore, RejectsValuesOfTheWrongTypeWithoutTouchingTheStore)
{
    Store::OwnerPointer store;
    // Types are checked before a store is created, so after a double, an empty box and a string
    // the owner pointer is still null.
    ExpectThrowsMessage<std::invalid_argument>([&] {
        Store::StoreValue(store, WidthProperty(), ValueBox::Box(1.5), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    }, "PropertyStore rejected a value with the wrong type.");
    ExpectThrowsMessage<std::invalid_argument>([&] {
        Store::StoreValue(store, WidthProperty(), ValueBox(), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    }, "PropertyStore rejected a value with the wrong type.");
    ExpectThrowsMessage<std::invalid_argument>([&] {
        Store::SetCurrentValue(store, WidthProperty(), ValueBox::Box(std::string("x")), {});
    }, "PropertyStore rejected a current value with the wrong type.");
    EXPECT_EQ(store, nullptr);
}

TEST(PropertyStore, KeepsSlotsSortedByPropertyId)
{
    Store::OwnerPointer store;
    // Slots must come out by ascending id whatever the order of the writes. The strict comparison
    // also rules out two slots for one property.
    Store::StoreValue(store, TitleProperty(), ValueBox::Box(std::string("t")), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    Store::StoreValue(store, HeightProperty(), Int(2), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    const std::vector<Store::Slot>& slots = store->Slots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_LT(slots[0].Property->Id(), slots[1].Property->Id());
    EXPECT_LT(slots[1].Property->Id(), slots[2].Property->Id());
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, HeightProperty())), 2);
    EXPECT_EQ(Store::GetEffectiveEntry(store, TitleProperty()).Value->Unbox<std::string>(), "t");
}

// Each case lays a current value over some layer, then changes the store.
TEST(PropertyStore, KeepsOrDropsCurrentValuesAsTheirLayerChanges)
{
    using Step = std::function<bool(Store::OwnerPointer&)>;
    // The arguments are captured by value because the step runs after this call has returned.
    // StoreValue's result is passed on for the check of the last change.
    auto store = [](ValueSource source, ValueKind kind, int value) {
        return Step([=](Store::OwnerPointer& owner) { return Store::StoreValue(owner, WidthProperty(), Int(value), source, kind, PrecedenceKeyOf()); });
    };
    auto remove = [](ValueSource source) {
        return Step([=](Store::OwnerPointer& owner) { return Store::RemoveEntries(owner, WidthProperty(), source); });
    };
    const auto Style = ValueSource::Style;
    const auto Local = ValueSource::Local;
    const auto Animation = ValueSource::Animation;
    struct Case {
        const char* Name;
        std::vector<Step> Setup;
        bool OverEffective; // lay it over the effective entry; else over the default
        std::vector<Step> Changes;
        bool LastResult;
        int Shown; // the effective view's value afterwards; -1: none
        bool CurrentSurvives;
    };
    // The current value is 9 in each row. In the third, Style 1 is covered by 9, then Local 2
    // arrives and discards it; the fourth removes Local again and gets the 1, not the 9. An
    // animation only hides the 9, and a write to a layer below the covered entry leaves it
    // showing.
    const Case cases[] = {
        { "over the default, an animation does not drop it", {}, false,
            { store(Animation, ValueKind::Animation, 5) }, true, 5, true },
        { "over the default, the first non-animation value drops it", {}, false,
            { store(Local, ValueKind::Constant, 5) }, true, 5, false },
        { "over a style entry, a local value drops it", { store(Style, ValueKind::Style, 1) }, true,
            { store(Local, ValueKind::Constant, 2) }, true, 2, false },
        { "removing the local value shows the style entry without it", { store(Style, ValueKind::Style, 1) }, true,
            { store(Local, ValueKind::Constant, 2), remove(Local) }, true, 1, false },
        { "an equal rewrite of its entry drops it", { store(Style, ValueKind::Style, 1) }, true,
            { store(Style, ValueKind::Style, 1) }, true, 1, false },
        { "a value at another layer below keeps it", { store(Local, ValueKind::Constant, 1) }, true,
            { store(Style, ValueKind::Style, 2) }, true, 9, true },
        { "an animation over its entry hides but keeps it", { store(Local, ValueKind::Constant, 1) }, true,
            { store(Animation, ValueKind::Animation, 7) }, true, 7, true },
        { "over an animation entry, losing the effective entry drops it",
            { store(Animation, ValueKind::Animation, 1) }, true, { remove(Animation) }, true, -1, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Store::OwnerPointer owner;
        for (const Step& step : testCase.Setup)
            step(owner);
        // Taken before the 9 is laid on; the empty view stands for the default. Later only its id,
        // source and kind are read, not its value pointer, because the changes may have removed
        // the entry.
        const Store::EntryView target = testCase.OverEffective ? Store::GetEffectiveEntry(owner, WidthProperty()) : Store::EntryView {};
        ASSERT_TRUE(Store::SetCurrentValue(owner, WidthProperty(), Int(9), target));
        bool result = false;
        for (const Step& step : testCase.Changes)
            result = step(owner);
        EXPECT_EQ(result, testCase.LastResult);
        EXPECT_EQ(IntOf(Store::GetEffectiveEntry(owner, WidthProperty())), testCase.Shown);
        // Finds the current value of that layer even while it is hidden: with the animation on
        // top, 7 shows and the 9 is still found. Once the 9 is dropped the result is null,
        // although the entry under it may remain.
        const bool survives = Store::FindValue(owner, WidthProperty(), target.EntryId, target.Source, target.Kind) != nullptr;
        EXPECT_EQ(survives, testCase.CurrentSurvives);
    }
}

TEST(PropertyStore, CurrentValueShowsOnlyOverItsOwnEntry)
{
    Store::OwnerPointer store;
    Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Style, ValueKind::Style, PrecedenceKeyOf());
    const Store::EntryView style = Store::GetEffectiveEntry(store, WidthProperty());
    EXPECT_TRUE(Store::SetCurrentValue(store, WidthProperty(), Int(9), style));
    EXPECT_FALSE(Store::SetCurrentValue(store, WidthProperty(), Int(9), style)) << "an equal current value is no change";

    const Store::EntryView shown = Store::GetEffectiveEntry(store, WidthProperty());
    EXPECT_TRUE(shown.IsCurrentValue);
    EXPECT_EQ(IntOf(shown), 9);
    EXPECT_EQ(shown.Source, ValueSource::Style) << "a current value never changes the source shown";

    // An equal write to the entry still drops the current value over it.
    EXPECT_TRUE(Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Style, ValueKind::Style, PrecedenceKeyOf()));
    EXPECT_FALSE(Store::GetEffectiveEntry(store, WidthProperty()).IsCurrentValue);
}

TEST(PropertyStore, SlotWithOnlyACurrentValueStaysUntilTheValueIsCleared)
{
    Store::OwnerPointer store;
    // The empty view lays the 4 over the default. The slot then exists without an entry, so Single
    // is false and the effective view is empty despite the current value.
    EXPECT_TRUE(Store::SetCurrentValue(store, WidthProperty(), Int(4), {}));
    ASSERT_NE(Store::FindSlot(store, WidthProperty()), nullptr);
    EXPECT_FALSE(Store::FindSlot(store, WidthProperty())->Single);
    EXPECT_TRUE(Store::GetEffectiveEntry(store, WidthProperty()).IsEmpty());

    // There is no Local entry to remove, and the attempt must not discard a slot that still holds
    // the 4.
    EXPECT_FALSE(Store::RemoveEntries(store, WidthProperty(), ValueSource::Local));
    EXPECT_NE(Store::FindSlot(store, WidthProperty()), nullptr);

    EXPECT_TRUE(Store::ClearCurrentValue(store, WidthProperty()));
    EXPECT_EQ(Store::FindSlot(store, WidthProperty()), nullptr);
    EXPECT_FALSE(Store::ClearCurrentValue(store, WidthProperty()));
}

TEST(PropertyStore, RemovalsSelectBySourceKindAndExpression)
{
    auto expression = MakeExpression();
    Store::OwnerPointer store;
    Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    Store::StoreValue(store, WidthProperty(), Int(2), ValueSource::Local, ValueKind::Resource, PrecedenceKeyOf(1));
    const auto id = Store::AddExpressionEntry(store, WidthProperty(), expression, ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf(2));
    Store::SetExpressionValue(store, WidthProperty(), id, Int(3));
    // Commits with false, so the plain Local values stay; with true, 1 and 2 would be gone before
    // the removals could choose among them. Tier 0 puts the entry holding 1 on top.
    Store::CommitExpressionEntry(store, WidthProperty(), id, false);

    // Only the expression entry goes, and without an open transaction its expression is detached
    // at once.
    EXPECT_TRUE(Store::RemoveExpressionEntries(store, WidthProperty(), ValueSource::Local));
    EXPECT_EQ(expression->DetachCount, 1);
    EXPECT_FALSE(Store::RemoveExpressionEntries(store, WidthProperty(), ValueSource::Local));

    EXPECT_TRUE(Store::RemoveEntriesOfKind(store, WidthProperty(), ValueSource::Local, ValueKind::Resource));
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 1);
    EXPECT_FALSE(Store::RemoveEntries(store, WidthProperty(), ValueSource::Style));
    EXPECT_TRUE(Store::RemoveEntries(store, WidthProperty(), ValueSource::Local));
    EXPECT_EQ(Store::FindSlot(store, WidthProperty()), nullptr);
}

// ---- Transactions ----

TEST(PropertyStoreTransaction, RefusesOverlapButAllowsANewOneAfterCommit)
{
    Store::OwnerPointer store;
    // Beginning a transaction creates the store if there is none.
    Store::TransactionHandle first = Store::BeginTransaction(store);
    ASSERT_NE(store, nullptr);
    ExpectThrowsMessage<std::logic_error>([&] { Store::BeginTransaction(store); },
        "PropertyStore does not support overlapping transactions.");
    Store::CommitTransaction(store, first);
    // The first handle is still in scope, but its commit has freed the store, so a new transaction
    // may begin.
    Store::TransactionHandle second = Store::BeginTransaction(store);
    EXPECT_TRUE(first.IsCommitted());
    EXPECT_TRUE(second.HoldsTransaction());
}

TEST(PropertyStoreTransaction, RefusesHandlesThatAreNotTheActiveTransaction)
{
    Store::OwnerPointer store;
    Store::OwnerPointer other;
    Store::TransactionHandle handle = Store::BeginTransaction(store);
    // Three handles are refused: one active on another store, one never bound, and the store's own
    // after its commit. The failed attempts leave the active transaction usable.
    Store::TransactionHandle foreign = Store::BeginTransaction(other);
    Store::TransactionHandle empty;
    const char* message = "PropertyStore transaction does not belong to this store.";
    ExpectThrowsMessage<std::logic_error>([&] { Store::CommitTransaction(store, foreign); }, message);
    ExpectThrowsMessage<std::logic_error>([&] { Store::CommitTransaction(store, empty); }, message);
    Store::CommitTransaction(store, handle);
    ExpectThrowsMessage<std::logic_error>([&] { Store::CommitTransaction(store, handle); }, message);
}

TEST(PropertyStoreTransaction, RollbackRestoresEveryTouchedSlotAndNeverReusesIds)
{
    Store::OwnerPointer store;
    Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    Store::StoreValue(store, HeightProperty(), Int(2), ValueSource::Style, ValueKind::Style, PrecedenceKeyOf());
    const Store::EntryView height = Store::GetEffectiveEntry(store, HeightProperty());
    Store::SetCurrentValue(store, HeightProperty(), Int(20), height);
    // Slots are ordered by property id, so index 1 is Height only while Width has the lower id.
    // Height was written last and holds the highest sequence; the current value over it took none.
    const std::uint64_t sequenceBefore = store->Slots()[1].GetEntries()[0].Sequence;

    {
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        // Rewrites entry 1, so no id is used; the animation then takes id 3 and the Title entry id
        // 4. The steps change one slot, remove one and add one.
        Store::StoreValue(store, WidthProperty(), Int(10), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
        Store::StoreValue(store, WidthProperty(), Int(11), ValueSource::Animation, ValueKind::Animation, PrecedenceKeyOf());
        Store::RemoveEntries(store, HeightProperty(), ValueSource::Style);
        Store::StoreValue(store, TitleProperty(), ValueBox::Box(std::string("new")), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
        EXPECT_EQ(Store::FindSlot(store, HeightProperty()), nullptr);
    }

    ASSERT_EQ(store->Slots().size(), 2u);
    EXPECT_EQ(Store::FindSlot(store, TitleProperty()), nullptr);
    const Store::EntryView width = Store::GetEffectiveEntry(store, WidthProperty());
    EXPECT_EQ(IntOf(width), 1);
    EXPECT_TRUE(Store::FindSlot(store, WidthProperty())->Single);
    const Store::EntryView restored = Store::GetEffectiveEntry(store, HeightProperty());
    EXPECT_EQ(IntOf(restored), 20) << "the current value comes back with its slot";
    EXPECT_EQ(restored.EntryId, height.EntryId);

    // Sequences continue from the saved counter; entry ids do not go back.
    Store::StoreValue(store, WidthProperty(), Int(5), ValueSource::Style, ValueKind::Style, PrecedenceKeyOf());
    // Index 0 is the restored Local entry, so the new Style entry is at index 1. Its sequence
    // continues as if the transaction had not run, but its id is 5, not 3: an id handed out inside
    // may still be held somewhere and must not come to name another entry.
    const Store::Entry& added = store->Slots()[0].GetEntries()[1];
    EXPECT_EQ(added.Sequence, sequenceBefore + 1);
    EXPECT_EQ(added.Id, 5u) << "ids 3 and 4 were used inside the rolled-back transaction";
}

TEST(PropertyStoreTransaction, CommittedChangesStayAndTheStoreCanCycleAgain)
{
    Store::OwnerPointer store;
    for (int round = 1; round <= 3; ++round) {
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        Store::StoreValue(store, WidthProperty(), Int(round), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
        Store::CommitTransaction(store, handle);
    }
    {
        // Ends uncommitted, so the 99 gives way to the 3 of the last committed round.
        Store::TransactionHandle abandoned = Store::BeginTransaction(store);
        Store::StoreValue(store, WidthProperty(), Int(99), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    }
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 3);
}

TEST(PropertyStoreTransaction, ExceptionInsideTheTransactionRollsBackOnUnwinding)
{
    Store::OwnerPointer store;
    Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    try {
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        Store::StoreValue(store, WidthProperty(), Int(2), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
        // Refused after the 2 was already stored. Unwinding destroys the handle before the handler
        // runs, and the rollback brings back the 1.
        Store::StoreValue(store, WidthProperty(), ValueBox::Box(2.0), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    } catch (const std::invalid_argument&) {
    }
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 1);
    // This would throw if the earlier transaction were still active. The returned handle is
    // discarded at once, which ends the new transaction too.
    EXPECT_NO_THROW(Store::BeginTransaction(store));
}

TEST(PropertyStoreTransaction, RemovedExpressionIsDetachedOnlyWhenTheTransactionCommits)
{
    for (const bool commit : { false, true }) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        auto expression = MakeExpression();
        Store::OwnerPointer store;
        const auto id = Store::AddExpressionEntry(store, WidthProperty(), expression, ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf());
        Store::SetExpressionValue(store, WidthProperty(), id, Int(3));
        Store::CommitExpressionEntry(store, WidthProperty(), id, true);
        {
            Store::TransactionHandle handle = Store::BeginTransaction(store);
            // The expression was there before the transaction began, so the removal takes the
            // entry out but holds the detach back.
            EXPECT_TRUE(Store::RemoveExpressionEntry(store, WidthProperty(), id));
            EXPECT_EQ(expression->DetachCount, 0) << "a rollback may still bring it back";
            if (commit)
                Store::CommitTransaction(store, handle);
            // Even after the commit the count is 0: the detach waits until the handle leaves scope
            // at the closing brace.
            EXPECT_EQ(expression->DetachCount, 0);
        }
        EXPECT_EQ(expression->DetachCount, commit ? 1 : 0);
        EXPECT_EQ(Store::HasExpressionEntry(store, WidthProperty(), id), !commit);
        if (!commit) {
            EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 3);
        }
    }
}

TEST(PropertyStoreTransaction, RollbackDetachesExpressionsAddedDuringIt)
{
    auto added = MakeExpression();
    auto transient = MakeExpression();
    Store::OwnerPointer store;
    {
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        // Still present when the handle ends uncommitted, so the rollback has to detach this
        // expression as it removes the entry.
        Store::AddExpressionEntry(store, WidthProperty(), added, ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf());
        const auto id = Store::AddExpressionEntry(store, HeightProperty(), transient, ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf());
        // Added and removed within one transaction, so a rollback cannot bring the entry back and
        // the detach need not wait. The count after the scope shows that the rollback does not
        // detach it again.
        EXPECT_TRUE(Store::RemoveExpressionEntry(store, HeightProperty(), id));
        EXPECT_EQ(transient->DetachCount, 1) << "never part of the saved state, so detached at once";
    }
    EXPECT_EQ(added->DetachCount, 1);
    EXPECT_EQ(transient->DetachCount, 1);
    EXPECT_EQ(Store::FindSlot(store, WidthProperty()), nullptr);
}

TEST(PropertyStoreTransaction, DestroyedStoreLeavesTheHandleNothingToRollBack)
{
    Store::OwnerPointer store;
    Store::TransactionHandle handle = Store::BeginTransaction(store);
    Store::StoreValue(store, WidthProperty(), Int(1), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
    Store::DestroyStore(store);
    EXPECT_EQ(store, nullptr);
    // Assigning an empty handle ends the old one, which must notice that its store is gone and
    // neither touch nor recreate it.
    handle = Store::TransactionHandle {};
    EXPECT_EQ(store, nullptr);
}

TEST(PropertyStore, DestroyDetachesEveryExpressionAfterThePointerIsCleared)
{
    auto first = MakeExpression();
    auto second = MakeExpression();
    Store::OwnerPointer store;
    // Both expressions look at this owner pointer when Detach runs. Clearing it first means that
    // code run by a detach cannot reach a store under destruction through it.
    first->WatchedOwner = &store;
    second->WatchedOwner = &store;
    const auto id = Store::AddExpressionEntry(store, WidthProperty(), first, ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf());
    Store::CommitExpressionEntry(store, WidthProperty(), id, true);
    // Left staged and without a value: destroying the store must detach such an expression too,
    // not only a committed one.
    Store::AddExpressionEntry(store, HeightProperty(), second, ValueSource::Style, ValueKind::Binding, PrecedenceKeyOf());

    Store::DestroyStore(store);
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(first->DetachCount, 1);
    EXPECT_EQ(second->DetachCount, 1);
    EXPECT_TRUE(first->StoreWasGoneAtDetach);
    EXPECT_TRUE(second->StoreWasGoneAtDetach);
}
