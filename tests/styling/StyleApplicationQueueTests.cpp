/*
 * Exercises the queue that collects style requests for one window and applies them on a flush.
 * Tree changes reach it through a test root that forwards them to Request, while the merge tests
 * call Enqueue directly to set up exact entries. Flush runs the style engine over the pending
 * entries, and the host logs each element it is told was styled. The fixture builds a small tree
 * of content, parent and child, empties the queue, and connects the root to it last, so that a
 * test sees just the requests it causes itself.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/presentation/PresentationStyleHost.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TrackedStyleCondition.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// A type of its own lets Selector::OfType<QueuedProbe> match the child without matching its plain
// Control parent, so a rule placed on the parent can style the child alone.
class QueuedProbe : public Control {
};

// A window root that sends its controls' style requests to the queue, as the
// presentation services do.
class QueueTestRoot final : public Testing::InertVisualRoot {
public:
    // Null until SetUp has built the tree. Requests that arrive before then are dropped, although
    // QueueStyleUpdate still answers true.
    StyleApplicationQueue* queue = nullptr;

    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change) override
    {
        if (queue != nullptr)
            queue->Request(element, scope, reason, change);
        return true;
    }
};

class RecordingStyleHost final : public Internal::PresentationStyleHost {
public:
    std::vector<const LogicalObject*> styled;
    // Runs inside a flush, after the element is logged and before the base class is told. A test
    // can therefore queue more work from here and check that it does not join the flush in
    // progress.
    std::function<void(LogicalObject&)> onStyled;

    void OnStylesApplied(LogicalObject& element) override
    {
        styled.push_back(&element);
        if (onStyled)
            onStyled(element);
        PresentationStyleHost::OnStylesApplied(element);
    }
};

class StyleQueue : public ::testing::Test {
protected:
    // The root gets its queue pointer last, so attaching and adding children sends nothing through
    // it. The flush and the cleared log remove what is left of the setup, which the exact
    // comparisons of entries and styled elements rely on.
    void SetUp() override
    {
        layers->AttachToVisualRoot(&root);
        layers->SetContent(content);
        content->AddChild(parent);
        parent->AddChild(child);
        queue.Flush();
        host.styled.clear();
        root.queue = &queue;
    }

    // Members are destroyed in reverse order, so the queue goes before the root. Without this
    // reset the root would hold a dangling pointer while the remaining controls are torn down.
    void TearDown() override { root.queue = nullptr; }

    // Copies element and scope in queue order and leaves the reason out. Tests that depend on the
    // reason read the entries themselves.
    std::vector<std::pair<const LogicalObject*, StyleUpdateScope>> PendingScopes() const
    {
        std::vector<std::pair<const LogicalObject*, StyleUpdateScope>> scopes;
        for (const StyleApplicationEntry& entry : queue.GetPendingEntries())
            scopes.emplace_back(entry.element, entry.scope);
        return scopes;
    }

    QueueTestRoot root;
    std::shared_ptr<Control> content = std::make_shared<Control>();
    std::shared_ptr<VisualLayerManager> layers = std::make_shared<VisualLayerManager>();
    RecordingStyleHost host;
    // Built from the root, the layers and the host, so those three must stay declared above it:
    // they are then constructed earlier and destroyed later.
    StyleApplicationQueue queue { root, *layers, host };
    std::shared_ptr<Control> parent = std::make_shared<Control>();
    std::shared_ptr<QueuedProbe> child = std::make_shared<QueuedProbe>();
};

constexpr auto Self = StyleUpdateScope::Self;
constexpr auto Subtree = StyleUpdateScope::Subtree;
constexpr auto State = StyleUpdateReason::State;
// Scope here is a reason for an update, not an extent. Self and Subtree are the extents, so {
// Self, Scope } means one element whose reason is Scope.
constexpr auto Scope = StyleUpdateReason::Scope;

// One element has at most one entry, which keeps the wider extent and the stronger reason:
// Self/Scope followed by Self/State stays Self/Scope. Across elements, a Subtree entry with reason
// Scope covers whatever is queued below it, while one with reason State covers State entries
// alone. So a child's Self/Scope followed by the parent's Subtree/State leaves two entries, in the
// order they came.
TEST_F(StyleQueue, MergesRequestsByElementAndSubtree)
{
    struct Request {
        bool onParent;
        StyleUpdateScope scope;
        StyleUpdateReason reason;
    };
    struct Expected {
        bool onParent;
        StyleUpdateScope scope;
        StyleUpdateReason reason;
    };
    struct Case {
        const char* label;
        std::vector<Request> requests;
        std::vector<Expected> pending;
    };
    const Case cases[] = {
        { "same element upgrades to subtree", { { false, Self, State }, { false, Subtree, State } }, { { false, Subtree, State } } },
        { "same element upgrades to scope", { { false, Self, Scope }, { false, Self, State } }, { { false, Self, Scope } } },
        { "subtree scope entry covers a child", { { true, Subtree, Scope }, { false, Self, State } }, { { true, Subtree, Scope } } },
        { "subtree state entry covers a child's state", { { true, Subtree, State }, { false, Self, State } }, { { true, Subtree, State } } },
        { "subtree state entry does not cover a child's scope",
            { { true, Subtree, State }, { false, Self, Scope } }, { { true, Subtree, State }, { false, Self, Scope } } },
        { "subtree scope request removes a child's entries",
            { { false, Self, Scope }, { true, Subtree, Scope } }, { { true, Subtree, Scope } } },
        { "subtree state request removes a child's state entry",
            { { false, Self, State }, { true, Subtree, State } }, { { true, Subtree, State } } },
        { "subtree state request keeps a child's scope entry",
            { { false, Self, Scope }, { true, Subtree, State } }, { { false, Self, Scope }, { true, Subtree, State } } },
        { "a self request covers nothing below", { { true, Self, Scope }, { false, Self, State } },
            { { true, Self, Scope }, { false, Self, State } } },
    };
    for (const Case& c : cases) {
        // The cases share one queue, so entries of the previous case must be gone before the next
        // one counts its own.
        queue.Flush();
        for (const Request& request : c.requests)
            queue.Enqueue(request.onParent ? static_cast<LogicalObject&>(*parent) : *child, request.scope, request.reason);
        const auto entries = queue.GetPendingEntries();
        // Must be an assertion that stops the test, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(entries.size(), c.pending.size()) << c.label;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const Expected& expected = c.pending[index];
            const LogicalObject* element = expected.onParent ? static_cast<LogicalObject*>(parent.get()) : child.get();
            EXPECT_EQ(entries[index].element, element) << c.label << " #" << index;
            EXPECT_EQ(entries[index].scope, expected.scope) << c.label << " #" << index;
            EXPECT_EQ(entries[index].reason, expected.reason) << c.label << " #" << index;
        }
    }
}

// A subtree request removes the covered entries however it finds them: by
// walking a subtree smaller than the list, or by scanning the list when the
// subtree is the larger; entries outside it keep their order.
TEST_F(StyleQueue, ASubtreeRequestRemovesCoveredEntriesInSmallAndLargeSubtrees)
{
    std::vector<std::shared_ptr<Control>> siblings;
    // With 40 siblings, the parent's subtree is far larger than the three entries queued before
    // the covering request, while siblings[7] and its one child are smaller than that list. The
    // two cases thus fall on either side of the size comparison.
    for (int index = 0; index < 40; ++index) {
        siblings.push_back(std::make_shared<Control>());
        parent->AddChild(siblings.back());
    }
    auto grandchild = std::make_shared<Control>();
    siblings[7]->AddChild(grandchild);
    auto outside = std::make_shared<Control>();
    content->AddChild(outside);
    queue.Flush();
    struct Case {
        const char* label;
        Control* covering;
        std::vector<const LogicalObject*> pending;
    };
    const Case cases[] = {
        { "small subtree", siblings[7].get(), { outside.get(), child.get(), siblings[7].get() } },
        { "large subtree", parent.get(), { outside.get(), parent.get() } },
        { "everything", content.get(), { content.get() } },
    };
    for (const Case& c : cases) {
        queue.Flush();
        // The list starts as outside, child, grandchild. Covering siblings[7] drops the grandchild
        // and leaves outside, child, siblings[7]; covering the parent drops child and grandchild;
        // covering the content drops the three of them. The covering entry is appended last, and
        // the reason Scope lets it cover both State and Scope entries.
        queue.Enqueue(*outside, Self, State);
        queue.Enqueue(*child, Self, State);
        queue.Enqueue(*grandchild, Self, Scope);
        queue.Enqueue(*c.covering, Subtree, Scope);
        std::vector<const LogicalObject*> pending;
        for (const StyleApplicationEntry& entry : queue.GetPendingEntries())
            pending.push_back(entry.element);
        EXPECT_EQ(pending, c.pending) << c.label;
    }
}

TEST_F(StyleQueue, NamedStateChangesAreLeftToTheTriggers)
{
    child->AddClass("accent");
    child->SetPseudoClass("pressed", true);
    EXPECT_FALSE(queue.HasPending());

    // A default StyleStateChange names no class or pseudo-class, so no trigger could pick it up.
    // Such a State request has to be queued, unlike the two named changes above.
    queue.Request(*child, Self, State, StyleStateChange {});
    EXPECT_EQ(PendingScopes().size(), 1u);
}

TEST_F(StyleQueue, RequestsOfOtherWindowsOrDetachedElementsQueueNothing)
{
    // Declared before the control attached to it, so that the root outlives the control.
    Testing::InertVisualRoot otherRoot;
    auto foreign = std::make_shared<Control>();
    foreign->AttachToVisualRoot(&otherRoot);
    auto detached = std::make_shared<Control>();

    // Called directly, since neither element hangs under the fixture's root and so would not send
    // its requests here. The broadest request, Subtree with Scope, shows that the element's window
    // decides and not the kind of request.
    queue.Request(*foreign, Subtree, Scope, StyleStateChange {});
    queue.Request(*detached, Subtree, Scope, StyleStateChange {});

    EXPECT_FALSE(queue.HasPending());
}

TEST_F(StyleQueue, FlushAppliesStylesToTheQueuedSubtree)
{
    parent->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<QueuedProbe>()).AddSetter(Control::WidthProperty(), 12.0));
    // No request is made by hand: adding a rule to an attached control's sheet already sends one
    // through the root.
    EXPECT_TRUE(queue.HasPending());

    queue.Flush();

    EXPECT_EQ(child->GetWidth(), 12.0);
    EXPECT_FALSE(queue.HasPending());
    // The single request on the parent styles the child too, and the parent comes first.
    EXPECT_EQ(host.styled, (std::vector<const LogicalObject*> { parent.get(), child.get() }));
}

TEST_F(StyleQueue, PseudoClassChangesReachTheTriggersAtOnce)
{
    parent->GetOrCreateStyles().AddRule(
        StyleRule(Selector::OfType<QueuedProbe>().PseudoClass("pointerover")).AddSetter(Control::WidthProperty(), 4.0));
    // The rule must be applied once before its trigger can react. From here on the test does not
    // flush, so the width changes below come from the pseudo-class change itself.
    queue.Flush();

    child->SetPseudoClass("pointerover", true);
    EXPECT_EQ(child->GetWidth(), 4.0);
    child->SetPseudoClass("pointerover", false);
    // An unset width is NaN, which compares unequal to itself, so EXPECT_EQ could not check for
    // it.
    EXPECT_TRUE(std::isnan(child->GetWidth()));
    EXPECT_FALSE(queue.HasPending());
}

TEST_F(StyleQueue, TheEndOfAnUpdateBatchProcessesTheTriggerWork)
{
    parent->GetOrCreateStyles().AddRule(
        StyleRule(Selector::OfType<QueuedProbe>().PseudoClass("pointerover")).AddSetter(Control::WidthProperty(), 4.0));
    queue.Flush();
    // Opens the batch on the engine, while the queue's EndUpdateBatch closes it. Trigger work
    // waits until that call, and a further end without a matching begin throws std::logic_error.
    queue.GetEngine().BeginBatch();
    child->SetPseudoClass("pointerover", true);
    EXPECT_TRUE(std::isnan(child->GetWidth()));

    queue.EndUpdateBatch();
    EXPECT_EQ(child->GetWidth(), 4.0);

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { queue.EndUpdateBatch(); }), "Unbalanced style update batch.");
}

// A flush works on the entries it started with. The child's request, made while the parent is
// being styled, stays pending, which keeps a callback that queues more work from prolonging the
// current flush.
TEST_F(StyleQueue, ARequestMadeWhileApplyingWaitsForTheNextFlush)
{
    host.onStyled = [&](LogicalObject& element) {
        if (&element == parent.get())
            queue.Request(*child, Self, Scope, StyleStateChange {});
    };
    queue.Request(*parent, Self, Scope, StyleStateChange {});

    queue.Flush();
    EXPECT_EQ(host.styled, (std::vector<const LogicalObject*> { parent.get() }));
    ASSERT_EQ(PendingScopes().size(), 1u);
    EXPECT_EQ(queue.GetPendingEntries()[0].element, child.get());

    host.onStyled = nullptr;
    queue.Flush();
    // The log is not cleared between the flushes: the parent comes from the first and the child
    // from the second.
    EXPECT_EQ(host.styled, (std::vector<const LogicalObject*> { parent.get(), child.get() }));
}

// The queue holds child, faulty, second when the flush starts. The child succeeds and its callback
// requests the parent, then faulty throws before second is reached. The failed entry and the
// untried one return ahead of the new request, giving faulty, second, parent, and the finished
// child is not repeated.
TEST_F(StyleQueue, AFailedFlushPutsTheRestBackInFrontOfNewRequests)
{
    auto faulty = std::make_shared<QueuedProbe>();
    auto second = std::make_shared<Control>();
    content->AddChild(faulty);
    content->AddChild(second);
    queue.Flush();
    host.onStyled = [&](LogicalObject& element) {
        if (&element == child.get())
            queue.Request(*parent, Self, Scope, StyleStateChange {});
    };
    queue.Request(*child, Self, Scope, StyleStateChange {});
    // Adding the rule also queues faulty, which puts it between child and second. The read-only
    // property is refused when the style is applied and not when the setter is added, so the
    // exception comes out of Flush.
    faulty->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<QueuedProbe>()).AddSetter(Control::IsFocusedProperty(), true));
    queue.Request(*second, Self, Scope, StyleStateChange {});

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { queue.Flush(); }),
        "Style setter cannot target read-only property 'Tovalin::Control.IsFocused'.");

    std::vector<const LogicalObject*> order;
    for (const StyleApplicationEntry& entry : queue.GetPendingEntries())
        order.push_back(entry.element);
    EXPECT_EQ(order, (std::vector<const LogicalObject*> { faulty.get(), second.get(), parent.get() }));
}

TEST_F(StyleQueue, FlushingAWindowThatHostsNothingEmptiesTheQueue)
{
    parent->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<QueuedProbe>()).AddSetter(Control::WidthProperty(), 12.0));
    queue.Flush();
    ASSERT_EQ(child->GetWidth(), 12.0);
    // Attaching the parent straight to the root keeps it in this window, so its request is
    // accepted although the layers no longer host any content. The flush then withdraws the styles
    // applied earlier and drops the engine's targets instead of styling the parent.
    layers->SetContent(nullptr);
    content->RemoveChild(parent);
    parent->AttachToVisualRoot(&root);
    queue.Request(*parent, Subtree, Scope, StyleStateChange {});

    queue.Flush();

    EXPECT_FALSE(queue.HasPending());
    EXPECT_TRUE(std::isnan(child->GetWidth()));
    EXPECT_EQ(queue.GetEngine().GetTargetCount(), 0u);
}

// The condition serves as a way into the middle of an evaluation. It removes the parent, reports
// the detachment and gives up the fixture's reference, after which the queue must hold the control
// until the engine no longer uses it.
TEST_F(StyleQueue, AControlDetachedDuringEvaluationStaysAliveUntilTheEngineIsDone)
{
    auto sibling = std::make_shared<QueuedProbe>();
    content->AddChild(sibling);
    content->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<Control>()).AddSetter(Control::HeightProperty(), 3.0));
    queue.Flush();
    ASSERT_NE(queue.GetEngine().FindState(*parent), nullptr);
    const std::size_t targetsBefore = queue.GetEngine().GetTargetCount();
    std::weak_ptr<Control> watcher = parent;
    bool keptDuringEvaluation = false;
    sibling->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<QueuedProbe>().When(TrackedStyleCondition::Make(
        [&](const Control&) {
            // The condition may be evaluated more than once. After the reset this test fails, so
            // the removal happens a single time.
            if (parent) {
                content->RemoveChild(parent);
                queue.OnControlDetached(*parent);
                parent.reset();
                keptDuringEvaluation = !watcher.expired();
            }
            return true;
        },
        StyleDependency::PseudoClass("pressed", StyleDependencyScope::Self)))));

    queue.Flush();

    EXPECT_TRUE(keptDuringEvaluation);
    EXPECT_TRUE(watcher.expired());
    // The detachment is reported for the parent alone, so exactly one target disappears.
    EXPECT_EQ(queue.GetEngine().GetTargetCount(), targetsBefore - 1);
}

// A control on the stack has no shared owner, so the queue cannot extend its life until the
// evaluation ends and throws instead. The exception is caught inside the condition, which lets the
// flush itself finish normally.
TEST_F(StyleQueue, AControlWithoutSharedOwnershipCannotLeaveDuringEvaluation)
{
    Control unshared;
    std::string message;
    child->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<QueuedProbe>().When(TrackedStyleCondition::Make(
        [&](const Control&) {
            // Keeps the first message if the condition is evaluated again.
            if (message.empty())
                message = ExceptionMessageOf<std::logic_error>([&] { queue.OnControlDetached(unshared); });
            return true;
        },
        StyleDependency::PseudoClass("pressed", StyleDependencyScope::Self)))));

    queue.Flush();

    EXPECT_EQ(message, "A control detached during style evaluation must have shared ownership.");
}

TEST_F(StyleQueue, TransitionsAreSuppressedWhileWithdrawingAndForFirstValues)
{
    EXPECT_FALSE(queue.SuppressesTransitions(ValueKind::Default));
    {
        // The engine counts as withdrawing while this object lives. The inner block ends it before
        // the last check, which asks about the same value kind and gets the opposite answer.
        StyleEngine::WithdrawalScope withdrawal(queue.GetEngine());
        EXPECT_TRUE(queue.SuppressesTransitions(ValueKind::Style));
    }
    EXPECT_FALSE(queue.SuppressesTransitions(ValueKind::Style));
}

} // namespace
} // namespace Tovalin
