/*
 * Exercises replacing one child of an attached visual in three phases: PrepareChildReplacement
 * checks and reserves, Apply swaps the tree state, Complete delivers the callbacks. The tests
 * watch the event log and the kinds sent to the owner's logical structure subscription. The first
 * tests run the phases in order through Replace; later ones stop between phases, cancel or destroy
 * the prepared object, then probe with AddVisualChild, which throws while a visual is still
 * reserved.
 */
#include "VisualTreeTestSupport.h"

#include "tovalin/tree/VisualChildReplacement.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

class VisualChildReplacement : public ::testing::Test, protected TreeFixture {
protected:
    std::shared_ptr<TrackedVisual> owner = MakeAttachedRoot("O");
    std::vector<std::int32_t> kinds;
    // Declared after owner and kinds because members are built in declaration order and destroyed
    // in reverse: the subscription needs a live owner, and its handler writes to kinds.
    Subscription subscription =
        owner->SubscribeLogicalStructureChanged([this](std::int32_t kind) { kinds.push_back(kind); });

    // Null for oldChild makes this a plain insertion, null for newChild a plain removal.
    void Replace(std::shared_ptr<Visual> oldChild, std::shared_ptr<Visual> newChild)
    {
        auto replacement = owner->PrepareChildReplacement(std::move(oldChild), std::move(newChild));
        replacement->Apply();
        replacement->Complete();
    }
};

TEST_F(VisualChildReplacement, ReplacingNothingAttachesTheNewChild)
{
    auto child = Make("A");
    child->AddVisualChild(Make("B"));
    // Drops whatever building the A-B subtree logged, so the comparison sees only the
    // replacement's events.
    log.clear();

    Replace(nullptr, child);
    EXPECT_EQ(log, (EventLog { "render:A", "attach:A", "attach:B" }));
    EXPECT_EQ(kinds, std::vector<std::int32_t> { 2 });
    EXPECT_EQ(ChildrenOf(*owner), std::vector<Visual*> { child.get() });
    EXPECT_EQ(LogicalChildrenOf(*owner), std::vector<LogicalObject*> { child.get() });
    EXPECT_EQ(child->GetLogicalParent(), owner.get());
    EXPECT_TRUE(owner->SnapshotVisualChildren().IsCurrent(0));

    auto next = Make("N");
    log.clear();
    Replace(child, next);
    // The old subtree leaves deepest first, B before A, and the new child is attached before
    // either old one reports completion. The whole swap sits in one batch.
    EXPECT_EQ(log, (EventLog { "batch-begin", "root-detached:B", "detach:B", "root-detached:A", "detach:A",
                       "render:N", "attach:N", "completed:B", "completed:A", "batch-end" }));
    EXPECT_EQ(child->GetVisualParent(), nullptr);
    EXPECT_EQ(child->GetLogicalParent(), nullptr);

    Replace(next, nullptr);
    EXPECT_TRUE(ChildrenOf(*owner).empty());
    EXPECT_TRUE(owner->GetLogicalChildren().empty());
    EXPECT_EQ(next->GetVisualRoot(), nullptr);
    EXPECT_EQ(kinds.size(), 3u);
}

TEST_F(VisualChildReplacement, RefusedPreparationsReserveNothing)
{
    auto child = Make("A");
    Replace(nullptr, child);
    auto parented = Make("P");
    auto other = Make("other");
    other->AddVisualChild(parented);
    auto stray = Make("S");

    struct Case {
        const char* label;
        std::shared_ptr<Visual> oldChild;
        std::shared_ptr<Visual> newChild;
        std::string message;
    };
    const std::vector<Case> cases {
        { "same", child, child, "A prepared child replacement must change the child." },
        { "parented", child, parented, "Replacement child must be detached before adoption." },
        { "owner", child, owner, "Logical and visual child would create a parent cycle." },
        { "wrong old child", stray, Make("N"), "Property and child trees are inconsistent before replacement." },
        { "missing old child", nullptr, Make("N"), "Property and child trees are inconsistent before replacement." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // Stays empty when nothing is thrown, so a preparation that wrongly succeeds fails the
        // comparison below.
        std::string message;
        try {
            owner->PrepareChildReplacement(row.oldChild, row.newChild);
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, row.message);
    }
    // Nothing stayed reserved.
    owner->AddVisualChild(Make("extra"));
    // A leftover reservation would make these calls throw and fail the test; parented still
    // belongs to other and accepts children.
    parented->AddVisualChild(Make("x"));
    child->AddVisualChild(Make("y"));
}

TEST_F(VisualChildReplacement, APreparedReplacementReservesTheOwnerAndBothChildren)
{
    auto child = Make("A");
    auto next = Make("N");
    Replace(nullptr, child);
    auto replacement = owner->PrepareChildReplacement(child, next);

    const std::string reserved = "Visual tree mutation is reserved by a prepared child replacement.";
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { owner->AddVisualChild(Make("x")); }), reserved);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { child->AddVisualChild(Make("x")); }), reserved);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { next->AddVisualChild(Make("x")); }), reserved);

    // Completing too early must not use up the replacement: the old child stays, and the later
    // Apply still takes effect.
    replacement->Complete(); // without Apply: nothing
    EXPECT_EQ(ChildrenOf(*owner), std::vector<Visual*> { child.get() });
    replacement->Apply();
    // After Apply the moved children wait for their callbacks; the owner stays reserved.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { next->AddVisualChild(Make("x")); }),
        "Visual tree mutation is not allowed during attach or detach callbacks.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { owner->AddVisualChild(Make("x")); }), reserved);
    replacement->Cancel(); // after Apply: nothing
    EXPECT_EQ(ChildrenOf(*owner), std::vector<Visual*> { next.get() });
    // Complete ends both the callback wait and the reservation; the two additions below would
    // throw otherwise.
    replacement->Complete();
    owner->AddVisualChild(Make("x"));
    next->AddVisualChild(Make("x"));
}

TEST_F(VisualChildReplacement, CancelAndDestructionEndReplacementsWithoutCallbacks)
{
    auto child = Make("A");
    {
        auto replacement = owner->PrepareChildReplacement(nullptr, child);
        replacement->Cancel();
    }
    EXPECT_TRUE(ChildrenOf(*owner).empty());
    child->AddVisualChild(Make("free"));

    log.clear();
    {
        // Preparing the same child again works because the cancelled attempt left it detached.
        auto replacement = owner->PrepareChildReplacement(nullptr, child);
        replacement->Apply();
    } // destroyed applied, never completed
    // Tree state and callbacks part here: Apply alone leaves the child attached to the root, yet
    // no event is logged, and destruction does not deliver the missed ones.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ChildrenOf(*owner), std::vector<Visual*> { child.get() });
    EXPECT_EQ(child->GetVisualAttachState(), VisualAttachState::Attached);
    EXPECT_EQ(child->GetVisualRoot(), &root);
    owner->AddVisualChild(Make("x"));
}

} // namespace
} // namespace Tovalin::Testing
