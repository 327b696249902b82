/*
 * Checks what can be read from a visual's child list: snapshots, stacking order, child tokens and
 * the observer count, as well as destruction of an attached visual and access from another thread.
 * Snapshots are taken, the tree is changed, and the old snapshot is then asked both what it
 * recorded and what still holds. The visuals come from the shared fixture, so silent operations
 * can be recognised by an empty log.
 */
#include "VisualTreeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

// Copies the children in snapshot order as raw pointers, which stay usable after a temporary
// snapshot is gone as long as the test still holds the children.
std::vector<Visual*> EntriesOf(const Visual::VisualChildrenSnapshot& snapshot)
{
    std::vector<Visual*> entries;
    for (std::size_t index = 0; index < snapshot.Size(); ++index)
        entries.push_back(snapshot.At(index).child.get());
    return entries;
}

class VisualTree : public ::testing::Test, protected TreeFixture {};

TEST_F(VisualTree, AVisualWithoutChildrenGivesEmptySnapshots)
{
    auto visual = Make("V");
    EXPECT_EQ(visual->SnapshotVisualChildren().Size(), 0u);
    EXPECT_EQ(visual->SnapshotVisualChildrenInZOrder().Size(), 0u);
    EXPECT_TRUE(visual->GetVisualChildren().empty());
    // Access is bounds-checked, so even index 0 throws when there are no children.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { visual->SnapshotVisualChildren().At(0); }),
        "InlineVector index is out of range.");
}

TEST_F(VisualTree, ZOrderIsStableByAscendingZIndex)
{
    auto parent = Make("P");
    auto first = Make("1");
    auto second = Make("2");
    auto third = Make("3");
    for (const auto& child : { first, second, third })
        parent->AddVisualChild(child);
    // Reading the order once before any change gives the parent something to store, so the next
    // check would catch an order that was not dropped.
    EXPECT_EQ(EntriesOf(parent->SnapshotVisualChildrenInZOrder()),
        (std::vector<Visual*> { first.get(), second.get(), third.get() }));

    second->SetZIndex(1);
    // A ZIndex change drops the parent's stored order.
    EXPECT_EQ(EntriesOf(parent->SnapshotVisualChildrenInZOrder()),
        (std::vector<Visual*> { first.get(), third.get(), second.get() }));
    // The ZIndex affects the sorted snapshot only; the plain one keeps insertion order.
    EXPECT_EQ(EntriesOf(parent->SnapshotVisualChildren()),
        (std::vector<Visual*> { first.get(), second.get(), third.get() }));

    // Two children now tie at -1 and keep their insertion order, 1 before 3, with 2 last at ZIndex
    // 1.
    first->SetZIndex(-1);
    third->SetZIndex(-1);
    EXPECT_EQ(EntriesOf(parent->SnapshotVisualChildrenInZOrder()),
        (std::vector<Visual*> { first.get(), third.get(), second.get() }));
}

TEST_F(VisualTree, SnapshotsSurviveRemovalReinsertionAndTheOwnersDeath)
{
    auto parent = Make("P");
    auto a = Make("A");
    auto b = Make("B");
    parent->AddVisualChild(a);
    parent->AddVisualChild(b);
    const Visual::VisualChildrenSnapshot before = parent->SnapshotVisualChildren();
    const std::uint64_t oldToken = before.At(0).token;

    parent->RemoveVisualChild(a);
    EXPECT_EQ(before.Size(), 2u);
    // The snapshot still returns the removed child, while IsCurrent and Contains answer for the
    // tree as it is now. Code that walks a snapshot while callbacks change the tree has to ask
    // before it acts on an entry.
    EXPECT_EQ(before.At(0).child, a);
    EXPECT_FALSE(before.IsCurrent(0));
    EXPECT_TRUE(before.IsCurrent(1));
    EXPECT_FALSE(before.Contains(a.get()));
    EXPECT_TRUE(before.Contains(b.get()));

    parent->InsertVisualChild(0, a);
    EXPECT_FALSE(before.IsCurrent(0)); // a new token for the re-inserted child
    const Visual::VisualChildrenSnapshot after = parent->SnapshotVisualChildren();
    // The same visual at the same index gets a different token, so comparing pointers alone would
    // take the old entry for a current one.
    EXPECT_NE(after.At(0).token, oldToken);
    EXPECT_TRUE(after.IsCurrent(0));

    // The snapshot outlives the parent it was taken from, and its questions must still be
    // answered, with false, once that parent is gone.
    parent.reset();
    EXPECT_FALSE(after.IsCurrent(0));
    EXPECT_FALSE(after.IsCurrent(1));
    EXPECT_EQ(a->GetVisualParent(), nullptr);
}

TEST_F(VisualTree, TokensStartAtOne)
{
    auto visual = Make("V");
    // Each call advances the counter, so these lines depend on their order.
    EXPECT_EQ(visual->NextChildToken(), 1u);
    EXPECT_EQ(visual->NextChildToken(), 2u);
    EXPECT_EQ(visual->NextChildToken(), 3u);
}

TEST_F(VisualTree, PopupGeometryObserverCountSaturates)
{
    auto visual = Make("V");
    // Removing at zero stays at zero; an unsigned count that wrapped would jump to 65535.
    visual->RemovePopupGeometryObserver();
    EXPECT_EQ(visual->GetPopupGeometryObserverCount(), 0u);
    for (int index = 0; index < std::numeric_limits<std::uint16_t>::max(); ++index)
        visual->AddPopupGeometryObserver();
    // The count is now 65535, the most its 16 bits hold. One more is refused with an exception,
    // and the value checked below is unchanged.
    EXPECT_EQ(ExceptionMessageOf<std::overflow_error>([&] { visual->AddPopupGeometryObserver(); }),
        "Visual popup geometry observer count overflow.");
    EXPECT_EQ(visual->GetPopupGeometryObserverCount(), std::numeric_limits<std::uint16_t>::max());
}

TEST_F(VisualTree, DestroyingAnAttachedVisualDetachesItsSubtreeSilently)
{
    auto top = MakeAttachedRoot("T");
    auto child = Make("C");
    auto grandChild = Make("G");
    child->AddVisualChild(grandChild);
    top->AddVisualChild(child);
    log.clear();
    const std::uint32_t generation = grandChild->GetRootGeneration();

    // This drops the only strong reference to T, while the test keeps C and G alive so that their
    // state can be examined afterwards.
    top.reset();
    EXPECT_TRUE(log.empty());
    // Three visuals leave the tree, but the root is told once.
    EXPECT_EQ(root.detachedNoThrow, 1);
    EXPECT_EQ(child->GetVisualParent(), nullptr);
    EXPECT_EQ(child->GetVisualRoot(), nullptr);
    EXPECT_EQ(grandChild->GetVisualAttachState(), VisualAttachState::Detached);
    // Only the link to the destroyed parent is cut; C keeps G, although both lost the root.
    EXPECT_EQ(grandChild->GetVisualParent(), child.get());
    EXPECT_NE(grandChild->GetRootGeneration(), generation);
}

TEST_F(VisualTree, TreeQueriesRefuseOtherThreads)
{
    auto visual = Make("V");
    std::string message;
    // The exception is caught inside the thread, since one escaping a thread function ends the
    // program. Joining before the comparison makes the message complete and readable here.
    std::thread([&] {
        message = ExceptionMessageOf<std::runtime_error>([&] { visual->GetVisualChildren(); });
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

} // namespace
} // namespace Tovalin::Testing
