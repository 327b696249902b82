/*
 * Builds small trees of logging visuals, changes them through the insertion, removal, move and
 * root calls, and compares child lists, parent links, roots and the exact callback log. A typical
 * test assembles its subtree while detached, clears the log, makes one change and reads back both
 * the tree and the log. Refusal tests run a table of bad calls against one shared tree, so a call
 * that changed something would also disturb the rows after it. The fixture's log and root are
 * shared by the visuals of one test, which is why entries from visuals and root can be compared as
 * a single sequence.
 */
#include "VisualTreeTestSupport.h"

#include "tovalin/controls/Control.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

// The protected base lets test bodies use the log, the root and the factory methods directly.
// GoogleTest builds a new fixture for each test, so no log entry or attached visual carries over.
class VisualTreeMutation : public ::testing::Test, protected TreeFixture {};

TEST_F(VisualTreeMutation, AttachRunsParentsFirstAndDetachRunsChildrenFirst)
{
    auto parent = MakeAttachedRoot("P");
    auto a = Make("A");
    auto b = Make("B");
    auto c = Make("C");
    a->AddVisualChild(b);
    a->AddVisualChild(c);
    log.clear();

    parent->AddVisualChild(a);
    // The render entry appears for A alone, the top of the inserted subtree, while the attach
    // entries go parent first and then through the children in list order.
    EXPECT_EQ(log, (EventLog { "render:A", "attach:A", "attach:B", "attach:C" }));
    EXPECT_EQ(c->GetVisualAttachState(), VisualAttachState::Attached);
    EXPECT_EQ(c->GetVisualRoot(), &root);

    log.clear();
    parent->RemoveVisualChild(a);
    // The detach order is the exact reverse of the attach order, siblings included: A, B, C
    // becomes C, B, A. For each visual the root hears of the departure before the visual's own
    // hook runs. The completed entries start after the last detach hook, and the batch markers
    // enclose the whole sequence.
    EXPECT_EQ(log,
        (EventLog { "batch-begin", "root-detached:C", "detach:C", "root-detached:B", "detach:B", "root-detached:A",
            "detach:A", "completed:C", "completed:B", "completed:A", "batch-end" }));
    EXPECT_EQ(b->GetVisualAttachState(), VisualAttachState::Detached);
    EXPECT_EQ(b->GetVisualRoot(), nullptr);
    EXPECT_EQ(a->GetVisualParent(), nullptr);
    // Removal cuts the link between P and A only. The removed subtree stays assembled, so it could
    // be inserted elsewhere as one piece.
    EXPECT_EQ(b->GetVisualParent(), a.get());
}

TEST_F(VisualTreeMutation, InsertionIntoADetachedParentRunsNoHooksButStillReportsTheChange)
{
    auto parent = Make("P");
    // Measuring first makes the layout valid, otherwise the later check that insertion invalidated
    // it would prove nothing.
    parent->Measure(Size { 10, 10 });
    ASSERT_TRUE(parent->IsMeasureValid());
    std::vector<std::int32_t> kinds;
    Subscription subscription = parent->SubscribeLogicalStructureChanged([&kinds](std::int32_t kind) { kinds.push_back(kind); });
    auto child = Make("C");

    parent->AddVisualChild(child);

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(child->GetVisualAttachState(), VisualAttachState::Detached);
    EXPECT_FALSE(parent->IsMeasureValid());
    EXPECT_EQ(kinds, std::vector<std::int32_t> { 1 });
    EXPECT_EQ(parent->childrenChanged, 1);

    // The counts below must stay at one, so a repeated insertion may neither notify again nor add
    // a second entry.
    parent->InsertVisualChild(0, child); // already a child: nothing happens
    EXPECT_EQ(kinds.size(), 1u);
    EXPECT_EQ(parent->childrenChanged, 1);
    EXPECT_EQ(ChildrenOf(*parent), std::vector<Visual*> { child.get() });
}

TEST_F(VisualTreeMutation, RefusedInsertionsChangeNothing)
{
    InertVisualRoot otherRoot; // outlives the visuals attached to it
    auto parent = MakeAttachedRoot("P");
    auto existing = Make("E");
    parent->AddVisualChild(existing);
    auto grandChild = Make("G");
    existing->AddVisualChild(grandChild);
    auto stranger = Make("S");
    auto strangerChild = Make("SC");
    stranger->AddVisualChild(strangerChild);
    auto attachedElsewhere = Make("X");
    // X has a root but no parent, so its row can fail only on the attachment rule and not on the
    // parent rule.
    attachedElsewhere->AttachToVisualRoot(&otherRoot);
    log.clear();

    struct Case {
        const char* label;
        std::function<void()> insert;
        std::string message;
    };
    // Each row breaks one precondition. P holds a single child, so index 2 lies beyond even the
    // append position 1. The ancestor row would close the loop P, E, G, P, which takes a walk up
    // the parent chain to notice, not just a comparison of the two visuals.
    const std::vector<Case> cases {
        { "null", [&] { parent->AddVisualChild(nullptr); }, "Visual child cannot be null." },
        { "index", [&] { parent->InsertVisualChild(2, Make("N")); }, "Visual child index is out of range." },
        { "self", [&] { parent->AddVisualChild(parent); }, "Visual child would create a parent cycle." },
        { "ancestor", [&] { grandChild->AddVisualChild(parent); }, "Visual child would create a parent cycle." },
        { "other parent", [&] { parent->AddVisualChild(strangerChild); }, "Visual child already has a parent." },
        { "attached", [&] { parent->AddVisualChild(attachedElsewhere); }, "Visual child must be detached before adoption." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // The message starts empty, so a row whose call does not throw fails the comparison below
        // instead of passing unnoticed.
        std::string message;
        try {
            row.insert();
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, row.message);
        // These checks run after every row because the rows share one tree: E must still be P's
        // only child, SC must still belong to S, and no callback may have been logged on the way
        // to the refusal.
        EXPECT_EQ(ChildrenOf(*parent), std::vector<Visual*> { existing.get() });
        EXPECT_EQ(strangerChild->GetVisualParent(), stranger.get());
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(VisualTreeMutation, RefusedCombinedInsertionsChangeNeitherTree)
{
    auto parent = Make("P");
    auto logicalOnlyAncestor = Make("LA");
    // This link exists in the logical tree alone. P has no visual parent, so a cycle check that
    // climbed only visual parents would let the ancestor row through.
    logicalOnlyAncestor->AddLogicalChild(parent);
    auto existing = Make("E");
    parent->AddChild(existing);
    auto otherParent = Make("O");
    auto adopted = Make("A");
    // A already has a logical parent but no visual one, so the combined insertion has to look at
    // the logical side as well before it takes a child.
    otherParent->AddLogicalChild(adopted);
    auto attached = Make("X");
    attached->AttachToVisualRoot(&root);
    log.clear();

    struct Case {
        const char* label;
        std::function<void()> insert;
        std::string message;
    };
    // In the index row the first index, 1, is a valid append position for P's single child and the
    // second, 2, is not. One bad index is enough to refuse the call, and neither list may receive
    // the child.
    const std::vector<Case> cases {
        { "null", [&] { parent->AddChild(nullptr); }, "Logical and visual child cannot be null." },
        { "index", [&] { parent->InsertChild(1, 2, Make("N")); }, "Logical and visual child index is out of range." },
        { "logical ancestor", [&] { parent->AddChild(logicalOnlyAncestor); },
            "Logical and visual child would create a parent cycle." },
        { "other parent", [&] { parent->AddChild(adopted); }, "Logical and visual child already has a different parent." },
        { "attached", [&] { parent->AddChild(attached); }, "Logical and visual child must be detached before adoption." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        std::string message;
        try {
            row.insert();
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, row.message);
        // Both lists are compared because a refusal that came after one of them was updated would
        // leave the trees disagreeing about P's children.
        EXPECT_EQ(ChildrenOf(*parent), std::vector<Visual*> { existing.get() });
        EXPECT_EQ(LogicalChildrenOf(*parent), std::vector<LogicalObject*> { existing.get() });
        EXPECT_EQ(adopted->GetLogicalParent(), otherParent.get());
        EXPECT_EQ(adopted->GetVisualParent(), nullptr);
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(VisualTreeMutation, AFailedSubtreePreparationLeavesTheTreeUntouched)
{
    auto parent = MakeAttachedRoot("P");
    auto top = Make("A");
    auto inner = Make("B");
    top->AddVisualChild(inner);
    // The nested node is reserved by a pending replacement; the walk finds it
    // only after it listed the top.
    auto holder = Make("H");
    inner->AddVisualChild(holder);
    // The prepared replacement keeps H reserved until it is cancelled, so the returned object has
    // to be held for the duration of the refused insertion.
    auto replacement = holder->PrepareChildReplacement(nullptr, Make("R"));
    log.clear();

    // The reserved visual sits three levels down, A, B, H, so the refusal depends on checking the
    // whole subtree. It must come before any link, root or state is written, as the checks below
    // show for both the top and a nested visual.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { parent->AddVisualChild(top); }),
        "Visual tree mutation is reserved by a prepared child replacement.");
    EXPECT_TRUE(ChildrenOf(*parent).empty());
    EXPECT_EQ(top->GetVisualParent(), nullptr);
    EXPECT_EQ(top->GetVisualRoot(), nullptr);
    EXPECT_EQ(inner->GetVisualAttachState(), VisualAttachState::Detached);
    EXPECT_TRUE(log.empty());

    // Cancelling lifts the reservation, after which the same insertion succeeds and the root
    // reaches H at the bottom of the subtree.
    replacement->Cancel();
    parent->AddVisualChild(top);
    EXPECT_EQ(holder->GetVisualRoot(), &root);
}

TEST_F(VisualTreeMutation, AHookThatMutatesTheAttachingSubtreeIsRefusedAfterTheTreeIsConsistent)
{
    auto parent = MakeAttachedRoot("P");
    auto a = Make("A");
    auto b = Make("B");
    a->AddVisualChild(b);
    // This runs inside A's attach callback, when B's callback is still to come. Adding a child
    // here would alter the very subtree that is being attached.
    a->onAttached = [&](TrackedVisual& self) { self.AddVisualChild(Make("late")); };
    log.clear();

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { parent->AddVisualChild(a); }),
        "Visual tree mutation is not allowed during attach or detach callbacks.");
    // The insertion completed; the hooks after the failure did not run.
    EXPECT_EQ(ChildrenOf(*parent), std::vector<Visual*> { a.get() });
    EXPECT_EQ(log, (EventLog { "render:A", "attach:A" }));
    EXPECT_EQ(a->GetVisualAttachState(), VisualAttachState::Attached);
    // B counts as attached even though its hook was skipped, so a visual's state must not be read
    // as proof that its attach hook has run.
    EXPECT_EQ(b->GetVisualAttachState(), VisualAttachState::Attached);
    EXPECT_EQ(ChildrenOf(*a), std::vector<Visual*> { b.get() });
}

TEST_F(VisualTreeMutation, AVisualDiscardedByAnAttachHookStaysDetached)
{
    auto parent = MakeAttachedRoot("P");
    auto a = Make("A");
    auto b = Make("B");
    a->AddVisualChild(b);
    // Unlike adding a child, discarding one is accepted inside an attach hook. B therefore leaves
    // the tree while its own attach callback is still pending.
    a->onAttached = [&](TrackedVisual& self) { self.DiscardVisualChild(b); };
    log.clear();

    parent->AddVisualChild(a);
    // There is no entry for B: a visual that left before its turn must not be told that it was
    // attached.
    EXPECT_EQ(log, (EventLog { "render:A", "attach:A" }));
    EXPECT_EQ(b->GetVisualRoot(), nullptr);
    EXPECT_EQ(b->GetVisualAttachState(), VisualAttachState::Detached);
    // Still usable: it can join the tree again.
    parent->AddVisualChild(b);
    // P can take B directly only because the discard also cleared its parent link to A; a
    // remaining link would be refused as a second parent.
    EXPECT_EQ(b->GetVisualAttachState(), VisualAttachState::Attached);
}

TEST_F(VisualTreeMutation, AThrowingDetachHookDoesNotStopTheOthers)
{
    auto parent = MakeAttachedRoot("P");
    auto a = Make("A");
    auto b = Make("B");
    auto c = Make("C");
    a->AddVisualChild(b);
    a->AddVisualChild(c);
    parent->AddVisualChild(a);
    // C detaches before B, so of the two exceptions this one is thrown first.
    c->onDetached = [](TrackedVisual&) { throw std::runtime_error("first"); };
    b->onDetached = [](TrackedVisual&) { throw std::runtime_error("second"); };
    log.clear();

    // The first exception reaches the caller once the removal has finished, and the later one from
    // B is dropped.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { parent->RemoveVisualChild(a); }), "first");
    // This is the same sequence as a removal without exceptions. The hooks throw after their
    // detach entry is written, and the remaining visuals, the completed callbacks and the end of
    // the batch still follow.
    EXPECT_EQ(log,
        (EventLog { "batch-begin", "root-detached:C", "detach:C", "root-detached:B", "detach:B", "root-detached:A",
            "detach:A", "completed:C", "completed:B", "completed:A", "batch-end" }));
    for (const auto& visual : { a, b, c })
        EXPECT_EQ(visual->GetVisualAttachState(), VisualAttachState::Detached);
    // The exception reports a failed hook, not a failed removal: a caller that catches it finds
    // the child gone and must not remove it again.
    EXPECT_TRUE(ChildrenOf(*parent).empty());
}

TEST_F(VisualTreeMutation, CombinedInsertionKeepsBothTreesAndRootsTogether)
{
    auto parent = MakeAttachedRoot("P");
    // The fixture's helper attaches the visual root only. The logical root is joined separately
    // here, so that the children can be seen to receive both.
    parent->AttachToLogicalRoot(&root);
    auto first = Make("A");
    auto second = Make("B");
    parent->AddChild(first);
    // InsertChildAt uses one index for both lists, whereas InsertChild below takes a separate
    // index for each.
    parent->InsertChildAt(0, second);

    EXPECT_EQ(LogicalChildrenOf(*parent), (std::vector<LogicalObject*> { second.get(), first.get() }));
    EXPECT_EQ(ChildrenOf(*parent), (std::vector<Visual*> { second.get(), first.get() }));
    EXPECT_EQ(second->GetLogicalParent(), parent.get());
    EXPECT_EQ(second->GetLogicalRoot(), &root);
    EXPECT_EQ(second->GetVisualRoot(), &root);

    parent->InsertChild(0, 1, second); // already in both lists: nothing happens
    EXPECT_EQ(ChildrenOf(*parent).size(), 2u);

    auto onlyLogical = Make("L");
    parent->AddLogicalChild(onlyLogical);
    // L is in the logical list but not in the visual one. Neither adding nor removing it through
    // the combined calls completes the missing half; both report the mismatch and leave it to the
    // caller.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { parent->AddChild(onlyLogical); }),
        "Logical and visual child state is inconsistent.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { parent->RemoveChild(onlyLogical); }),
        "Logical and visual child state is inconsistent.");
    parent->RemoveChild(Make("stranger")); // neither list nor parent: nothing happens

    // One call has to clear the logical parent as well as both roots, since a leftover on either
    // side would block a later insertion.
    parent->RemoveChild(second);
    EXPECT_EQ(second->GetLogicalParent(), nullptr);
    EXPECT_EQ(second->GetLogicalRoot(), nullptr);
    EXPECT_EQ(second->GetVisualRoot(), nullptr);
    EXPECT_EQ(ChildrenOf(*parent), std::vector<Visual*> { first.get() });
}

TEST_F(VisualTreeMutation, InsertionsAndRemovalsAtAnyIndexKeepBothListsInOneOrder)
{
    auto parent = Make("P");
    // The map keeps its own reference to each child, so C and D outlive their removal and can be
    // inserted again by a later step.
    std::map<std::string, std::shared_ptr<Visual>> children;
    for (const char* name : { "A", "B", "C", "D", "E", "F" })
        children[name] = Make(name);
    // Steps build on one another, and the expected string is the whole order after the step. The
    // index is read by insert steps alone; for add and remove it is a filler.
    struct Step {
        const char* action;
        const char* child;
        std::size_t index;
        std::string expected;
    };
    // An index names the place the child takes in the result: E inserted at 2 into DABC gives
    // DAEBC. An index equal to the current count appends, as when F goes to 2 in AB.
    const std::vector<Step> steps {
        { "add", "A", 0, "A" },
        { "add", "B", 0, "AB" },
        { "add", "C", 0, "ABC" },
        { "insert", "D", 0, "DABC" },
        { "insert", "E", 2, "DAEBC" },
        { "remove", "C", 0, "DAEB" },
        { "remove", "D", 0, "AEB" },
        { "remove", "E", 0, "AB" },
        { "insert", "F", 2, "ABF" },
        { "insert", "C", 1, "ACBF" },
        { "remove", "B", 0, "ACF" },
        { "insert", "D", 3, "ACFD" },
        { "remove", "C", 0, "AFD" },
    };
    for (const Step& step : steps) {
        const std::shared_ptr<Visual>& child = children[step.child];
        if (std::string(step.action) == "add")
            parent->AddChild(child);
        else if (std::string(step.action) == "insert")
            parent->InsertChildAt(step.index, child);
        else
            parent->RemoveChild(child);
        const bool removed = std::string(step.action) == "remove";
        std::string visualOrder;
        for (Visual* entry : ChildrenOf(*parent))
            visualOrder += TrackedNameOf(*entry);
        std::string logicalOrder;
        // The cast is valid because every child in this list was created by Make and is therefore
        // a visual.
        for (LogicalObject* entry : LogicalChildrenOf(*parent))
            logicalOrder += TrackedNameOf(static_cast<Visual&>(*entry));
        EXPECT_EQ(visualOrder, step.expected) << step.action << " " << step.child;
        EXPECT_EQ(logicalOrder, step.expected) << step.action << " " << step.child;
        EXPECT_EQ(child->GetVisualParent(), removed ? nullptr : parent.get()) << step.child;
        EXPECT_EQ(child->GetLogicalParent(), removed ? nullptr : parent.get()) << step.child;
    }

    // A child of another parent is not this parent's to remove.
    auto other = Make("O");
    auto foreign = Make("X");
    other->AddChild(foreign);
    // The call returns without an exception and X stays with O. Size 3 is what the last step, AFD,
    // left behind.
    parent->RemoveChild(foreign);
    EXPECT_EQ(foreign->GetVisualParent(), other.get());
    EXPECT_EQ(ChildrenOf(*parent).size(), 3u);
}

TEST_F(VisualTreeMutation, MoveChildrenRotatesBothLists)
{
    struct Case {
        std::size_t start;
        std::size_t count;
        std::size_t destination;
        std::string expected;
    };
    // The destination is where the block starts in the finished list, counted after the block has
    // been taken out. Moving two entries from 0 to 1 lifts A and B out of ABC, leaves C, and puts
    // them back at 1, giving CAB. Moving A to 2 gives BCA, not BAC. A count of zero leaves the
    // order alone.
    const std::vector<Case> cases {
        { 0, 1, 2, "BCA" },
        { 2, 1, 0, "CAB" },
        { 0, 2, 1, "CAB" },
        { 1, 0, 0, "ABC" },
    };
    for (const Case& row : cases) {
        auto parent = Make("P");
        for (const char* name : { "A", "B", "C" })
            parent->AddChild(Make(name));
        parent->MoveChildren(row.start, row.count, row.destination);
        std::string visualOrder;
        for (Visual* child : ChildrenOf(*parent))
            visualOrder += TrackedNameOf(*child);
        std::string logicalOrder;
        for (LogicalObject* child : LogicalChildrenOf(*parent))
            logicalOrder += TrackedNameOf(static_cast<Visual&>(*child));
        EXPECT_EQ(visualOrder, row.expected);
        EXPECT_EQ(logicalOrder, row.expected);
    }

    auto parent = Make("P");
    auto a = Make("A");
    parent->AddChild(a);
    parent->AddChild(Make("B"));
    // Start 1 plus count 2 reaches 3, past the two children present.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { parent->MoveChildren(1, 2, 0); }),
        "Logical and visual child range is out of range.");
    // With two children the highest destination is 1. Index 2 would be an append position for an
    // insertion, but a move does not lengthen the list.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { parent->MoveChild(a, 2); }),
        "Logical and visual child index is out of range.");
    // A visual that is not a child is answered with false instead of an exception, so the caller
    // has to look at the result.
    EXPECT_FALSE(parent->MoveChild(Make("stranger"), 1));
    EXPECT_TRUE(parent->MoveChild(a, 1));
    EXPECT_EQ(ChildrenOf(*parent)[1], a.get());
}

TEST_F(VisualTreeMutation, RemoveAllChildrenKeepsTheParentReservedThroughTheCallbacks)
{
    auto parent = MakeAttachedRoot("P");
    auto a = Make("A");
    auto b = Make("B");
    parent->AddChild(a);
    parent->AddChild(b);
    // The hook tries to put a new child into P while P is still being emptied. B's detach callback
    // is the moment at which the reservation has to hold.
    b->onDetached = [&](TrackedVisual&) { parent->AddVisualChild(Make("late")); };
    log.clear();

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { parent->RemoveAllChildren(); }),
        "Visual tree mutation is reserved by a prepared child replacement.");
    // The exception from the hook does not undo the removal: both lists are empty and the parent
    // links on both sides are cleared.
    EXPECT_TRUE(ChildrenOf(*parent).empty());
    EXPECT_TRUE(parent->GetLogicalChildren().empty());
    EXPECT_EQ(a->GetVisualParent(), nullptr);
    EXPECT_EQ(b->GetLogicalParent(), nullptr);
    EXPECT_EQ(b->GetVisualAttachState(), VisualAttachState::Detached);
    // The reservation ends with the operation.
    parent->AddVisualChild(Make("after"));
    // A single child means that the refused one left nothing behind.
    EXPECT_EQ(ChildrenOf(*parent).size(), 1u);
}

TEST_F(VisualTreeMutation, RootAttachAndDetachIgnoreOtherRoots)
{
    InertVisualRoot other;
    auto top = Make("T");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { top->AttachToVisualRoot(nullptr); }),
        "Visual root cannot be null.");
    top->AttachToVisualRoot(&root);
    // T is attached to a different root than the one named here, so the call does nothing. The log
    // below confirms it, with no entry between the first attach and the move.
    top->DetachFromVisualRoot(&other);
    EXPECT_EQ(top->GetVisualRoot(), &root);

    top->AttachToVisualRoot(&other); // leaves the first root before joining
    // The last attach has no render entry before it because the second root does not write to this
    // log; the first root wrote the entry at the start. The batch in the middle is the full
    // departure from the first root.
    EXPECT_EQ(log, (EventLog { "render:T", "attach:T", "batch-begin", "root-detached:T", "detach:T", "completed:T",
                        "batch-end", "attach:T" }));
    EXPECT_EQ(top->GetVisualRoot(), &other);
}

TEST_F(VisualTreeMutation, MovingToAnotherRootOutlivesADetachHookThatReleasesTheVisual)
{
    InertVisualRoot other;
    std::shared_ptr<TrackedVisual> holder = MakeAttachedRoot("T");
    TrackedVisual* visual = holder.get();
    // A weak reference observes the visual's lifetime without extending it.
    const std::weak_ptr<TrackedVisual> watch = holder;
    holder->onDetached = [&holder](TrackedVisual&) { holder.reset(); };

    // The call goes through a raw pointer, and the hook drops the test's only strong reference
    // halfway through. The visual must therefore keep itself alive until the call returns, after
    // which this pointer may no longer be used.
    visual->AttachToVisualRoot(&other);

    EXPECT_TRUE(watch.expired());
    // The final attach entry shows that the move went on to the new root after the hook had
    // released the visual.
    EXPECT_EQ(log, (EventLog { "batch-begin", "root-detached:T", "detach:T", "completed:T", "batch-end", "attach:T" }));
}

TEST_F(VisualTreeMutation, RefusesNullRootsAndMismatchedChildListsWithoutChanges)
{
    auto top = Make("T");
    auto logicalOnly = Make("P");
    logicalOnly->AddLogicalChild(Make("L"));
    auto swapped = Make("S");
    auto a = Make("A");
    auto b = Make("B");
    // The logical order is A, B and the visual order B, A. The counts agree, so only a comparison
    // entry by entry can find the mismatch.
    swapped->AddLogicalChild(a);
    swapped->AddLogicalChild(b);
    swapped->AddVisualChild(b);
    swapped->AddVisualChild(a);
    struct Case {
        const char* label;
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases {
        { "visual detach", [&] { top->DetachFromVisualRoot(nullptr); }, "Visual root cannot be null." },
        { "logical detach", [&] { top->DetachFromLogicalRoot(nullptr); }, "Logical root cannot be null." },
        { "counts differ", [&] { logicalOnly->RemoveAllChildren(); },
            "Logical and visual child collections are inconsistent." },
        { "orders differ", [&] { swapped->RemoveAllChildren(); },
            "Logical and visual child collections are inconsistent." },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>(row.call), row.message);
    }
    // Both parents keep their children, so the lists are compared before the first child is
    // removed.
    EXPECT_EQ(logicalOnly->GetLogicalChildren().size(), 1u);
    EXPECT_EQ(ChildrenOf(*swapped), (std::vector<Visual*> { b.get(), a.get() }));
}

TEST_F(VisualTreeMutation, AVisualThatIsItsOwnRootIsMarkedSo)
{
    // One object plays both roles, so the pointer passed as the root refers to the very visual
    // being attached.
    class RootVisual : public Visual, public InertVisualRoot {};
    auto top = std::make_shared<RootVisual>();
    auto child = Make("C");
    top->AddVisualChild(child);
    top->AttachToVisualRoot(top.get());
    EXPECT_TRUE(top->IsVisualRoot());
    // The child shares the root but is not that root, so the mark is not inherited down the tree.
    EXPECT_FALSE(child->IsVisualRoot());
    top->DetachFromVisualRoot(top.get());
    EXPECT_FALSE(top->IsVisualRoot());
}

TEST_F(VisualTreeMutation, OnlyTheTopmostAttachedControlsAreQueuedForStyling)
{
    auto parent = MakeAttachedRoot("P");
    // outer control > plain visual > inner control, plus a control under a plain top.
    auto outer = std::make_shared<Control>();
    auto middle = Make("M");
    auto inner = std::make_shared<Control>();
    middle->AddChild(inner);
    outer->AddChild(middle);
    auto plainTop = Make("T");
    auto lone = std::make_shared<Control>();
    plainTop->AddChild(lone);
    auto container = Make("C");
    container->AddChild(outer);
    container->AddChild(plainTop);

    // The container is assembled first and attached in one step, so the choice of topmost controls
    // is made over the whole subtree at once.
    parent->AddChild(container);
    // The inner control is left out because the outer one stands above it, even with a plain
    // visual between them. The lone control has only plain visuals above it inside the container
    // and is queued itself.
    EXPECT_EQ(root.styleRequests, (std::vector<const LogicalObject*> { outer.get(), lone.get() }));
}

TEST_F(VisualTreeMutation, SilentRemovalRunsNoCallbacks)
{
    auto parent = MakeAttachedRoot("P");
    auto a = Make("A");
    auto b = Make("B");
    a->AddVisualChild(b);
    parent->AddVisualChild(a);
    log.clear();

    parent->DiscardVisualChild(a);
    EXPECT_TRUE(log.empty());
    // The root hears about the discarded top alone, once, and not about B below it.
    EXPECT_EQ(root.detachedNoThrow, 1);
    EXPECT_EQ(a->GetVisualParent(), nullptr);
    EXPECT_EQ(b->GetVisualRoot(), nullptr);
    EXPECT_EQ(b->GetVisualAttachState(), VisualAttachState::Detached);
    EXPECT_EQ(b->GetVisualParent(), a.get());

    // The value is read after A has already left the root, so the change checked below comes from
    // the second discard alone.
    const std::uint32_t generation = b->GetRootGeneration();
    a->DiscardAllVisualChildren();
    EXPECT_EQ(b->GetVisualParent(), nullptr);
    // The generation moves on even though B had no root to lose, so an unchanged value also means
    // that B was not dropped by its parent in between.
    EXPECT_NE(b->GetRootGeneration(), generation);
}

} // namespace
} // namespace Tovalin::Testing
