/*
 * Checks the two kinds of entry that are not plain writes: expression entries, which are added
 * staged, given a value and then committed, and frames, which attach several declarations as one
 * unit under a shared frame id. The helpers keep the call order both need, so a test can start
 * from a committed state. A frame's plan carries the frame id, the entry ids and a weak link to
 * the store, and the release tests work through that link instead of the owner pointer.
 */
#include "PropertyStoreTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Tovalin;
using namespace Tovalin::StoreTesting;
using Store = PropertyStore;

namespace {

// Does nothing, but its address matters: a non-empty frame is refused without a detach function,
// and one test compares the address kept in the plan.
void NoDetach(Store::FramePlan&) { }

// Source and kind are fixed to Style, so a Local write hides a frame entry. Only the address of
// the property is kept, so the property must outlive the declaration. Values and expressions are
// not checked here, which lets tests build invalid combinations.
FrameDeclaration Declare(const PropertyBase& property, ValueBox value, std::uint8_t mode = FrameDeclaration::PlainValueMode,
    std::shared_ptr<IValueExpression> expression = nullptr)
{
    FrameDeclaration declaration;
    declaration.property = &property;
    declaration.source = ValueSource::Style;
    declaration.kind = ValueKind::Style;
    declaration.value = std::move(value);
    declaration.expression = std::move(expression);
    declaration.mode = mode;
    return declaration;
}

ValueFrame MakeFrame(FrameDeclaration first)
{
    ValueFrame frame;
    frame.push_back(std::move(first));
    return frame;
}

// Argument order becomes frame order, and tests index plan->entries by it: entries[0] belongs to
// first, entries[1] to second.
ValueFrame MakeFrame(FrameDeclaration first, FrameDeclaration second)
{
    ValueFrame frame = MakeFrame(std::move(first));
    frame.push_back(std::move(second));
    return frame;
}

// Attaches inside a committed transaction of its own.
std::shared_ptr<Store::FramePlan> AttachFrame(Store::OwnerPointer& store, ValueFrame frame)
{
    // BeginTransaction creates the store when the pointer is null, so callers may pass a fresh
    // one. If the attach throws, the commit is skipped and the handle rolls back on leaving scope.
    Store::TransactionHandle handle = Store::BeginTransaction(store);
    auto plan = Store::AttachFrame(store, std::move(frame), std::make_shared<Store::FramePlan>(), &NoDetach);
    Store::CommitTransaction(store, handle);
    return plan;
}

void ReleasePlan(const Store::FramePlan& plan)
{
    // Locking yields null once the store is destroyed, and then nothing is called. Otherwise the
    // local pointer keeps the lifetime object alive during the call.
    if (auto lifetime = plan.storeLifetime.lock())
        plan.storeOperations->ReleaseFrame(*lifetime, plan.frameId);
}

std::uint64_t CommittedExpression(Store::OwnerPointer& store, const std::shared_ptr<IValueExpression>& expression,
    ValueSource source, ValueKind kind, int value, bool replacesLocalValues = true)
{
    // The entry starts staged, so the value set next does not count yet; the commit then makes the
    // entry effective together with its value.
    const auto id = Store::AddExpressionEntry(store, WidthProperty(), expression, source, kind, PrecedenceKeyOf());
    Store::SetExpressionValue(store, WidthProperty(), id, Int(value));
    Store::CommitExpressionEntry(store, WidthProperty(), id, replacesLocalValues);
    return id;
}

} // namespace

// ---- Expression entries ----

TEST(PropertyStoreExpressions, StagedEntryCountsOnlyAfterItsCommit)
{
    Store::OwnerPointer store;
    const auto id = Store::AddExpressionEntry(store, WidthProperty(), MakeExpression(), ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf());
    EXPECT_TRUE(Store::HasExpressionEntry(store, WidthProperty(), id));
    EXPECT_TRUE(Store::SetExpressionValue(store, WidthProperty(), id, Int(4)));
    EXPECT_FALSE(Store::HasAnyValue(store, WidthProperty()));
    EXPECT_TRUE(Store::GetEffectiveEntry(store, WidthProperty()).IsEmpty());

    Store::CommitExpressionEntry(store, WidthProperty(), id, true);
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 4);
    EXPECT_TRUE(Store::HasLocalValue(store, WidthProperty()));

    // Clearing takes away only the value. Without one the entry stops counting, and a second clear
    // has nothing to change.
    EXPECT_TRUE(Store::ClearExpressionValue(store, WidthProperty(), id));
    EXPECT_FALSE(Store::HasAnyValue(store, WidthProperty()));
    EXPECT_TRUE(Store::HasExpressionEntry(store, WidthProperty(), id)) << "the entry and its expression stay";
    EXPECT_FALSE(Store::ClearExpressionValue(store, WidthProperty(), id));
}

TEST(PropertyStoreExpressions, ReportsMisuseWithItsMessages)
{
    Store::OwnerPointer store;
    EXPECT_THROW(Store::AddExpressionEntry(store, WidthProperty(), nullptr, ValueSource::Local, ValueKind::Binding, PrecedenceKeyOf()),
        std::invalid_argument);
    EXPECT_EQ(store, nullptr);

    try {
        // The store is still null here, so id 1 matches no entry. A commit treats that as an error
        // and throws instead of returning false.
        Store::CommitExpressionEntry(store, WidthProperty(), 1, true);
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Cannot commit an expression entry that is no longer present.");
    }
    const auto id = CommittedExpression(store, MakeExpression(), ValueSource::Local, ValueKind::Binding, 1);
    try {
        Store::CommitExpressionEntry(store, WidthProperty(), id, true);
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Cannot commit a non-staged expression entry.");
    }
    try {
        Store::SetExpressionValue(store, WidthProperty(), id, ValueBox::Box(1.0));
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "PropertyStore rejected an expression value with the wrong type.");
    }
    // The id belongs to Width, so the lookup under Height finds no entry. Here a miss is an
    // ordinary false, unlike in the commit above.
    EXPECT_FALSE(Store::SetExpressionValue(store, HeightProperty(), id, Int(1)));
}

TEST(PropertyStoreExpressions, CommitReplacesTheEarlierEntriesOfItsLayer)
{
    struct Case {
        const char* Name;
        ValueSource Source;
        ValueKind Kind;
        bool ReplacesLocalValues;
        int Effective;
        bool PlainValueKept;
        bool OtherKindKept;
    };
    const Case cases[] = {
        { "local, replacing local values", ValueSource::Local, ValueKind::Binding, true, 7, false, false },
        { "local, keeping plain local values: the newer commit wins", ValueSource::Local, ValueKind::Binding, false, 7, true, true },
        { "style of kind 6: same kind replaced, other kinds kept", ValueSource::Style, ValueKind::Style, true, 7, false, true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Store::OwnerPointer store;
        auto earlier = MakeExpression();
        // A Local commit can replace plain values of a different kind, so the plain value gets
        // one. A Style commit replaces only its own kind, so there the plain value shares it.
        const ValueKind plainKind = testCase.Source == ValueSource::Local ? ValueKind::Constant : testCase.Kind;
        // Before the commit under test the slot holds 1 and 2 as plain values, 3 from the frame
        // and, for Local only, 4 from an earlier expression. Committing 7 clears 1, 2 and 4 in the
        // first row, only 4 in the second, and only 1 in the third.
        Store::StoreValue(store, WidthProperty(), Int(1), testCase.Source, plainKind, PrecedenceKeyOf());
        Store::StoreValue(store, WidthProperty(), Int(2), testCase.Source, ValueKind::Resource, PrecedenceKeyOf());
        auto frame = AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(3))));
        if (testCase.Source == ValueSource::Local)
            CommittedExpression(store, earlier, testCase.Source, ValueKind::Binding, 4, false);

        auto expression = MakeExpression();
        CommittedExpression(store, expression, testCase.Source, testCase.Kind, 7, testCase.ReplacesLocalValues);

        EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), testCase.Effective);
        if (testCase.Source == ValueSource::Local) {
            EXPECT_EQ(earlier->DetachCount, 1) << "an earlier local expression is always replaced";
        }
        EXPECT_TRUE(Store::HasFrame(store, frame->frameId)) << "frame entries are never replaced";
        int plainKept = 0;
        int otherKindKept = 0;
        for (const Store::Entry& entry : Store::FindSlot(store, WidthProperty())->GetEntries()) {
            // Frame entries have a non-zero frame id and are left out. The expression check
            // matters in the Style row, where the new entry holding 7 has the same kind as the
            // plain value and would be counted as kept.
            plainKept += entry.FrameId == 0 && !entry.Expression && entry.Kind == plainKind ? 1 : 0;
            otherKindKept += entry.FrameId == 0 && entry.Kind == ValueKind::Resource ? 1 : 0;
        }
        EXPECT_EQ(plainKept == 1, testCase.PlainValueKept);
        EXPECT_EQ(otherKindKept == 1, testCase.OtherKindKept);
    }
}

TEST(PropertyStoreExpressions, EqualValueIsNoChangeUnlessItDropsACurrentValue)
{
    Store::OwnerPointer store;
    const auto id = CommittedExpression(store, MakeExpression(), ValueSource::Style, ValueKind::Binding, 5);
    EXPECT_FALSE(Store::SetExpressionValue(store, WidthProperty(), id, Int(5)));

    // With 9 laid over the entry, writing the same 5 is a change after all: it drops the current
    // value and the entry's own 5 shows again.
    Store::SetCurrentValue(store, WidthProperty(), Int(9), Store::GetEffectiveEntry(store, WidthProperty()));
    EXPECT_TRUE(Store::SetExpressionValue(store, WidthProperty(), id, Int(5)));
    const Store::EntryView view = Store::GetEffectiveEntry(store, WidthProperty());
    EXPECT_FALSE(view.IsCurrentValue);
    EXPECT_EQ(IntOf(view), 5);
}

TEST(PropertyStoreExpressions, RemovingTheEntryDetachesItsExpressionOnce)
{
    auto expression = MakeExpression();
    Store::OwnerPointer store;
    const auto id = CommittedExpression(store, expression, ValueSource::Local, ValueKind::Binding, 5);
    EXPECT_TRUE(Store::RemoveExpressionEntry(store, WidthProperty(), id));
    EXPECT_FALSE(Store::RemoveExpressionEntry(store, WidthProperty(), id));
    EXPECT_EQ(expression->DetachCount, 1);
    EXPECT_EQ(Store::FindSlot(store, WidthProperty()), nullptr);
}

// ---- Frame entries ----

TEST(PropertyStoreFrames, EmptyFrameNeedsNoTransactionButOthersDo)
{
    Store::OwnerPointer store;
    // An empty frame is answered before the transaction check and before a store is created; the
    // result is null, not the plan passed in.
    EXPECT_EQ(Store::AttachFrame(store, ValueFrame {}, std::make_shared<Store::FramePlan>(), &NoDetach), nullptr);
    EXPECT_EQ(store, nullptr);

    // Outside a transaction even an invalid declaration gets the transaction message first.
    try {
        // The double would fail the type check for Width, so the message shows which of the two
        // checks runs first.
        Store::AttachFrame(store, MakeFrame(Declare(WidthProperty(), ValueBox::Box(1.0))), std::make_shared<Store::FramePlan>(), &NoDetach);
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Value frames must be attached inside a PropertyStore transaction.");
    }
}

// A valid Width declaration stands in front of each invalid one, so an attach that stored entries
// while still checking would leave Width behind.
TEST(PropertyStoreFrames, InvalidDeclarationAddsNothingAndTakesNoFrameId)
{
    auto expression = MakeExpression();
    struct Case {
        const char* Name;
        FrameDeclaration Second;
    };
    // A plain value needs a value and no expression, expression mode needs an expression and no
    // value, and a managed slot takes no expression.
    Case cases[] = {
        { "wrong value type", Declare(HeightProperty(), ValueBox::Box(1.0)) },
        { "missing property", Declare(HeightProperty(), Int(1)) },
        { "plain value without a value", Declare(HeightProperty(), ValueBox()) },
        { "plain value with an expression", Declare(HeightProperty(), Int(1), FrameDeclaration::PlainValueMode, expression) },
        { "expression with a value", Declare(HeightProperty(), Int(1), FrameDeclaration::ExpressionMode, expression) },
        { "expression missing", Declare(HeightProperty(), ValueBox(), FrameDeclaration::ExpressionMode) },
        { "managed slot with an expression", Declare(HeightProperty(), ValueBox(), FrameDeclaration::ManagedSlotMode, expression) },
        { "unknown mode", Declare(HeightProperty(), Int(1), 3) },
    };
    // Declare takes a reference and cannot express a missing property, so the pointer is cleared
    // afterwards. The index must follow the row if the table changes.
    cases[1].Second.property = nullptr;
    for (Case& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Store::OwnerPointer store;
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        try {
            Store::AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1)), std::move(testCase.Second)),
                std::make_shared<Store::FramePlan>(), &NoDetach);
            FAIL();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "ValueFrame contains a missing property or a value with the wrong type.");
        }
        EXPECT_TRUE(store->Slots().empty());
        // The failed attach leaves the transaction open. It has to end here, because the helper on
        // the next line begins its own and overlapping ones are refused.
        Store::CommitTransaction(store, handle);
        // A store's first frame gets id 1, so getting it here shows that the failed attach used
        // none.
        EXPECT_EQ(AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1))))->frameId, 1u);
    }
}

TEST(PropertyStoreFrames, NonEmptyFrameNeedsAPlanAndADetachFunction)
{
    Store::OwnerPointer store;
    Store::TransactionHandle handle = Store::BeginTransaction(store);
    EXPECT_THROW(Store::AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1))), nullptr, &NoDetach), std::logic_error);
    EXPECT_THROW(Store::AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1))), std::make_shared<Store::FramePlan>(), nullptr),
        std::logic_error);
    EXPECT_TRUE(store->Slots().empty());
}

TEST(PropertyStoreFrames, AttachFillsThePlanWithEntryIdsInDeclarationOrder)
{
    Store::OwnerPointer store;
    // Height is declared first, so entries[0] is Height's id. The plan follows the declarations,
    // whatever the order of the slots, which goes by property id.
    auto plan = AttachFrame(store, MakeFrame(Declare(HeightProperty(), Int(2)), Declare(WidthProperty(), Int(1))));
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->entries.size(), 2u);
    EXPECT_EQ(plan->detachFunction, &NoDetach);
    EXPECT_EQ(Store::GetEffectiveEntry(store, HeightProperty()).EntryId, plan->entries[0]);
    EXPECT_EQ(Store::GetEffectiveEntry(store, WidthProperty()).EntryId, plan->entries[1]);
    EXPECT_EQ(Store::GetEffectiveEntry(store, WidthProperty()).FrameId, plan->frameId);
    auto lifetime = plan->storeLifetime.lock();
    ASSERT_NE(lifetime, nullptr);
    EXPECT_TRUE(plan->storeOperations->HasFrame(*lifetime, plan->frameId));
}

TEST(PropertyStoreFrames, ExpressionDeclarationCountsOnceItsExpressionDeliversAValue)
{
    Store::OwnerPointer store;
    auto plan = AttachFrame(store, MakeFrame(Declare(WidthProperty(), ValueBox(), FrameDeclaration::ExpressionMode, MakeExpression())));
    EXPECT_FALSE(Store::HasAnyValue(store, WidthProperty()));
    // An entry that came with a frame needs no separate commit: the first value set by its entry
    // id makes it count.
    EXPECT_TRUE(Store::SetExpressionValue(store, WidthProperty(), plan->entries[0], Int(6)));
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 6);
}

TEST(PropertyStoreFrames, ManagedSlotIsUpdatedInPlace)
{
    Store::OwnerPointer store;
    auto plan = AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1), FrameDeclaration::ManagedSlotMode),
                                  Declare(HeightProperty(), Int(2))));
    const auto managed = plan->entries[0];
    const auto frameId = plan->frameId;
    Store::TransactionHandle handle = Store::BeginTransaction(store);

    // The slot goes from 1 to 1, 8, empty and empty again. Repeating the present content is no
    // change, whether that is a value or an empty box.
    EXPECT_FALSE(Store::UpdateManagedFrameSlot(store, WidthProperty(), frameId, managed, Int(1)));
    EXPECT_TRUE(Store::UpdateManagedFrameSlot(store, WidthProperty(), frameId, managed, Int(8)));
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 8);
    EXPECT_TRUE(Store::UpdateManagedFrameSlot(store, WidthProperty(), frameId, managed, ValueBox()));
    EXPECT_FALSE(Store::HasAnyValue(store, WidthProperty()));
    EXPECT_FALSE(Store::UpdateManagedFrameSlot(store, WidthProperty(), frameId, managed, ValueBox()));
    EXPECT_TRUE(Store::HasFrame(store, frameId)) << "the emptied entry stays";
    EXPECT_FALSE(Store::UpdateManagedFrameSlot(store, WidthProperty(), frameId + 1, managed, Int(3)));

    EXPECT_THROW(Store::UpdateManagedFrameSlot(store, WidthProperty(), frameId, managed, ValueBox::Box(1.0)), std::invalid_argument);
    try {
        // The value has the right type and the entry exists, yet the update is refused because
        // Height was declared as a plain value, not as a managed slot.
        Store::UpdateManagedFrameSlot(store, HeightProperty(), frameId, plan->entries[1], Int(3));
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Only an engine-managed frame slot can be updated in place.");
    }
}

TEST(PropertyStoreFrames, ReleasedFrameKeepsItsValuesUntilRemoved)
{
    Store::OwnerPointer store;
    auto plan = AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1)), Declare(HeightProperty(), Int(2))));
    EXPECT_FALSE(Store::HasPendingFrameDetaches(store));

    // A release only marks the frame, and its values stay effective. The second one must not raise
    // the pending count, or the single removal below would not bring it back to zero.
    ReleasePlan(*plan);
    ReleasePlan(*plan);
    EXPECT_TRUE(Store::HasPendingFrameDetaches(store));
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 1);

    Store::TransactionHandle handle = Store::BeginTransaction(store);
    EXPECT_TRUE(Store::RemoveFrameEntries(store, plan->frameId));
    EXPECT_FALSE(Store::HasPendingFrameDetaches(store)) << "two releases count once";
    EXPECT_TRUE(store->Slots().empty());
    EXPECT_FALSE(Store::RemoveFrameEntries(store, plan->frameId));
}

TEST(PropertyStoreFrames, ReleaseDetachesASharedExpressionOnceAndKeepsValues)
{
    auto shared = MakeExpression();
    Store::OwnerPointer store;
    // One expression object stands behind both entries, so a release that detached once per entry
    // would bring the count to 2.
    auto plan = AttachFrame(store, MakeFrame(Declare(WidthProperty(), ValueBox(), FrameDeclaration::ExpressionMode, shared),
                                  Declare(HeightProperty(), ValueBox(), FrameDeclaration::ExpressionMode, shared)));
    Store::SetExpressionValue(store, WidthProperty(), plan->entries[0], Int(3));

    ReleasePlan(*plan);
    EXPECT_EQ(shared->DetachCount, 1);
    EXPECT_EQ(IntOf(Store::GetEffectiveEntry(store, WidthProperty())), 3);
    EXPECT_FALSE(Store::HasExpressionEntry(store, WidthProperty(), plan->entries[0]));

    Store::TransactionHandle handle = Store::BeginTransaction(store);
    Store::RemoveFrameEntries(store, plan->frameId);
    Store::CommitTransaction(store, handle);
    // Detaches held back by a transaction run when its handle ends, not at the commit. Replacing
    // the handle ends it, so an unwanted second detach would show in the next check.
    handle = Store::TransactionHandle {};
    EXPECT_EQ(shared->DetachCount, 1);
}

TEST(PropertyStoreFrames, RollbackKeepsTheReleaseCountOfAFrameReleasedInside)
{
    Store::OwnerPointer store;
    auto plan = AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1))));
    {
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        // This write touches the Width slot before the release, so the slot is saved while its
        // entry is still unmarked. The rollback puts the saved slot back but has to carry the mark
        // over; otherwise the frame would be counted as pending with no marked entry.
        Store::StoreValue(store, WidthProperty(), Int(5), ValueSource::Local, ValueKind::Constant, PrecedenceKeyOf());
        ReleasePlan(*plan);
    }
    // The release is not undone: the restored entry is still marked and counted.
    EXPECT_TRUE(Store::HasPendingFrameDetaches(store));
    EXPECT_TRUE(Store::FindSlot(store, WidthProperty())->GetEntries()[0].DetachPending);
    Store::TransactionHandle handle = Store::BeginTransaction(store);
    EXPECT_TRUE(Store::RemoveFrameEntries(store, plan->frameId));
    EXPECT_FALSE(Store::HasPendingFrameDetaches(store));
}

TEST(PropertyStoreFrames, RollbackOfTheAttachRemovesTheFrame)
{
    Store::OwnerPointer store;
    std::shared_ptr<Store::FramePlan> plan;
    {
        Store::TransactionHandle handle = Store::BeginTransaction(store);
        plan = Store::AttachFrame(store, MakeFrame(Declare(WidthProperty(), Int(1))), std::make_shared<Store::FramePlan>(), &NoDetach);
    }
    EXPECT_FALSE(Store::HasFrame(store, plan->frameId));
    // The store is still alive, so the lifetime can be locked; only the frame is gone.
    auto lifetime = plan->storeLifetime.lock();
    ASSERT_NE(lifetime, nullptr);
    EXPECT_FALSE(plan->storeOperations->HasFrame(*lifetime, plan->frameId));
}

TEST(PropertyStoreFrames, PlanOutlivingItsStoreFindsNothingToDo)
{
    auto expression = MakeExpression();
    Store::OwnerPointer store;
    auto plan = AttachFrame(store, MakeFrame(Declare(WidthProperty(), ValueBox(), FrameDeclaration::ExpressionMode, expression)));
    // Destroying the store detaches the expression and ends the lifetime that the plan watches.
    // The later release then finds no store to call, and the count stays at 1.
    Store::DestroyStore(store);
    EXPECT_EQ(expression->DetachCount, 1);
    EXPECT_EQ(plan->storeLifetime.lock(), nullptr);
    ReleasePlan(*plan);
    EXPECT_EQ(expression->DetachCount, 1);
}
