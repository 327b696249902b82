/*
 * Checks the logical tree: parent and child links, membership of a root, and the order in which
 * attach and detach callbacks run. TreeNode writes its callbacks into a log owned by the test, so
 * most tree tests attach or change a subtree, compare the log with the expected order, and then
 * ask the nodes for their root and state. A silent change is recognised by a log that stays empty,
 * which is why the log is cleared after the set-up steps. The later tests cover inheritance
 * overrides, prepared tree changes, snapshots, thread ownership and a Visual joining its root.
 */
#include "tests/support/InertVisualRoot.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

class TemplatedParentRecorder : public LogicalObject {
public:
    // Old and new parent of each call, in call order. The pointers are plain and own nothing; they
    // are only compared.
    std::vector<std::pair<LogicalObject*, LogicalObject*>> changes;

protected:
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override
    {
        changes.emplace_back(oldParent, newParent);
    }
};

TEST(LogicalObject, InsertsRemovesAndKeepsEarlierListsUnchanged)
{
    auto parent = std::make_shared<LogicalObject>();
    auto first = std::make_shared<LogicalObject>();
    auto second = std::make_shared<LogicalObject>();
    // second goes in first, so that inserting at index 0 must move it along instead of merely
    // appending.
    parent->AddLogicalChild(second);
    const LogicalObject::ChildList& before = parent->GetLogicalChildren();
    // auto drops the reference, so this is a separate list value holding one child. before itself
    // stays tied to the parent.
    auto snapshot = before;
    parent->InsertLogicalChild(0, first);
    // The list holds two children here, so index 2 is its end, a place a new child could take; the
    // repeated child is what makes the call do nothing.
    parent->InsertLogicalChild(2, first); // already a child: nothing changes

    EXPECT_EQ(parent->GetLogicalChildren(), (LogicalObject::ChildList { first, second }));
    EXPECT_EQ(first->GetLogicalParent(), parent.get());
    EXPECT_EQ(snapshot, LogicalObject::ChildList { second });

    parent->RemoveLogicalChild(first.get());
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    EXPECT_EQ(parent->GetLogicalChildren(), LogicalObject::ChildList { second });
    // The supposed ancestor is the first argument. With the two swapped the answer must be false,
    // since the check looks upwards only.
    EXPECT_TRUE(LogicalObject::IsLogicalAncestorOrSelf(parent.get(), second.get()));
    EXPECT_FALSE(LogicalObject::IsLogicalAncestorOrSelf(second.get(), parent.get()));
}

TEST(LogicalObject, RefusesChildrenThatBreakTheTree)
{
    auto grandparent = std::make_shared<LogicalObject>();
    auto parent = std::make_shared<LogicalObject>();
    auto adopted = std::make_shared<LogicalObject>();
    grandparent->AddLogicalChild(parent);
    grandparent->AddLogicalChild(adopted);

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(nullptr); }), "Logical child cannot be null.");
    // The parent has no children yet, so 0 is the only index an insert can use and 1 is already
    // past the end.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { parent->InsertLogicalChild(1, std::make_shared<LogicalObject>()); }),
        "Logical child index is out of range.");
    // grandparent is above parent, so placing it below would make a walk up the parents run in a
    // circle.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(grandparent); }),
        "Logical child would create a parent cycle.");
    // An element counts as its own ancestor. parent also has a parent already, yet the cycle
    // message is expected, so the cycle check comes before the check for an existing parent.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(parent); }),
        "Logical child would create a parent cycle.");
    // A child is not moved over from its present parent by adding it elsewhere; it has to be
    // removed there first.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(adopted); }), "Logical child already has a parent.");
    EXPECT_TRUE(parent->GetLogicalChildren().empty());
}

TEST(LogicalObject, DestroyedParentReleasesChildrenSilently)
{
    auto child = std::make_shared<LogicalObject>();
    auto parent = std::make_shared<LogicalObject>();
    parent->AddLogicalChild(child);
    // Drops the only owner of the parent while the test still holds the child. Both upward links
    // must be cleared during destruction, or the child would keep pointers to freed memory.
    parent.reset();
    EXPECT_EQ(child->GetLogicalParent(), nullptr);
    EXPECT_EQ(child->GetInheritanceParent(), nullptr);
}

TEST(LogicalObject, TemplatedParentChangesOnce)
{
    auto control = std::make_shared<LogicalObject>();
    auto part = std::make_shared<TemplatedParentRecorder>();
    int signalled = 0;
    Subscription subscription = part->SubscribeTemplatedParentChanged([&signalled] { ++signalled; });
    // An empty callable gives back a subscription that tests false, so a caller can tell that
    // nothing was connected.
    EXPECT_FALSE(part->SubscribeTemplatedParentChanged({}));

    part->SetTemplatedParent(control.get());
    // Setting the same parent again must reach neither the override nor the signal; the counts of
    // one below depend on this.
    part->SetTemplatedParent(control.get());

    EXPECT_EQ(part->GetTemplatedParent(), control.get());
    ASSERT_EQ(part->changes.size(), 1u);
    EXPECT_EQ(part->changes[0], std::make_pair(static_cast<LogicalObject*>(nullptr), control.get()));
    EXPECT_EQ(signalled, 1);
    EXPECT_FALSE(part->SubscribeLostFocus({}));
    // A callable that does nothing is still a real one and is accepted, unlike the empty one
    // above.
    EXPECT_TRUE(part->SubscribeLostFocus([] {}));
}

TEST(LogicalObject, WeakSelfAndThreadChecks)
{
    auto element = std::make_shared<LogicalObject>();
    EXPECT_EQ(element->WeakSelf().lock().get(), static_cast<PropertyObject*>(element.get()));
    // The element has joined no root, and a dispatcher is reached through the root, so there is
    // none to return.
    EXPECT_EQ(element->GetDispatcher(), nullptr);

    std::string message;
    // The exception has to be caught inside the worker, because one that leaves a thread function
    // terminates the process. join() also makes the write to message visible before it is read.
    std::thread([&] { message = ExceptionMessageOf<std::runtime_error>([&] { element->GetLogicalParent(); }); }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

// The smallest root a tree can join. The address of its handle shows from which root an element
// got its dispatcher.
class FakeRoot final : public IRoot {
public:
    const DispatcherHandle* GetDispatcher() const override { return &handle; }
    DispatcherHandle handle;
};

// Logs its attach and detach callbacks; a test can make one of them act.
class TreeNode : public LogicalObject {
public:
    // The log is kept by reference and written in later callbacks, so it must outlive the node.
    TreeNode(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}

    // Runs last in the attach callback, after the log entry is written, so an action that throws
    // still leaves its own "attach" line behind.
    std::function<void()> onAttached;
    std::string attachedParentName;

protected:
    void OnAttachedToLogicalTree(const LogicalTreeAttachmentArgs& args) override
    {
        m_log.push_back("attach " + m_name);
        // The parent may be null or a plain LogicalObject. The cast gives null in both cases, and
        // the recorded name is then empty.
        auto* parent = dynamic_cast<TreeNode*>(args.parent);
        attachedParentName = parent != nullptr ? parent->m_name : "";
        if (onAttached)
            onAttached();
    }

    void OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs&) override { m_log.push_back("detach " + m_name); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// root -> a -> (a1, a2), root -> b
class LogicalTreeFixture : public ::testing::Test {
protected:
    std::shared_ptr<TreeNode> Make(const char* name) { return std::make_shared<TreeNode>(name, log); }

    void SetUp() override
    {
        tree->AddLogicalChild(a);
        tree->AddLogicalChild(b);
        a->AddLogicalChild(a1);
        a->AddLogicalChild(a2);
    }

    // Lists the nodes parents first, a with its children before b, which is the order attach
    // callbacks are expected in. The pointers are copied at the call, so nodes replaced later do
    // not change a list already taken.
    std::vector<std::shared_ptr<TreeNode>> All() const { return { tree, a, a1, a2, b }; }

    // Declared ahead of the nodes on purpose: Make binds each node to this log while the members
    // are being initialised, and members die in reverse order, so the log and both roots are still
    // there when the nodes are released.
    std::vector<std::string> log;
    FakeRoot root;
    FakeRoot otherRoot;
    std::shared_ptr<TreeNode> tree = Make("tree");
    std::shared_ptr<TreeNode> a = Make("a");
    std::shared_ptr<TreeNode> a1 = Make("a1");
    std::shared_ptr<TreeNode> a2 = Make("a2");
    std::shared_ptr<TreeNode> b = Make("b");
};

TEST_F(LogicalTreeFixture, AttachingARootAttachesTheSubtreeParentsFirst)
{
    EXPECT_TRUE(log.empty()); // building a detached tree runs no callback
    tree->AttachToLogicalRoot(&root);

    // A node comes before its children, and a branch is finished before its next sibling: a1 and
    // a2 are therefore reported ahead of b.
    EXPECT_EQ(log, (std::vector<std::string> { "attach tree", "attach a", "attach a1", "attach a2", "attach b" }));
    EXPECT_EQ(a1->attachedParentName, "a");
    for (const auto& node : All()) {
        EXPECT_EQ(node->GetLogicalRoot(), &root);
        EXPECT_EQ(node->GetLogicalRootState(), LogicalRootState::Attached);
    }
    // a2 was given no dispatcher of its own; it reports the handle of the root two levels above
    // tree's children.
    EXPECT_EQ(a2->GetDispatcher(), &root.handle);
    tree->AttachToLogicalRoot(&root); // same root: nothing happens
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(LogicalTreeFixture, RemovingAnAttachedChildDetachesDescendantsBeforeAncestors)
{
    tree->AttachToLogicalRoot(&root);
    log.clear();
    tree->RemoveLogicalChild(a.get());

    // Exactly the attach order of this branch (a, a1, a2) read backwards, so a child can still
    // count on its ancestors while its own detach callback runs.
    EXPECT_EQ(log, (std::vector<std::string> { "detach a2", "detach a1", "detach a" }));
    for (const auto& node : { a, a1, a2 }) {
        EXPECT_EQ(node->GetLogicalRoot(), nullptr);
        EXPECT_EQ(node->GetLogicalRootState(), LogicalRootState::Detached);
        EXPECT_EQ(node->GetDispatcher(), nullptr);
    }
    EXPECT_EQ(a->GetLogicalParent(), nullptr);
    // Only the link between tree and a is cut. The removed branch keeps its inner shape and can be
    // added again as a whole.
    EXPECT_EQ(a1->GetLogicalParent(), a.get());
    EXPECT_EQ(b->GetLogicalRoot(), &root);
}

TEST_F(LogicalTreeFixture, MovingToAnotherRootDetachesFirst)
{
    tree->AttachToLogicalRoot(&root);
    log.clear();
    tree->AttachToLogicalRoot(&otherRoot);
    EXPECT_EQ(log.front(), "detach b");
    // The five nodes leave first, as b, a2, a1, a, tree in entries 0 to 4. Entry 5 is therefore
    // the first one written for the new root.
    EXPECT_EQ(log[5], "attach tree");
    EXPECT_EQ(b->GetLogicalRoot(), &otherRoot);

    tree->DetachFromLogicalRoot(&root); // not its root: nothing
    EXPECT_EQ(tree->GetLogicalRoot(), &otherRoot);
    tree->DetachFromLogicalRoot(&otherRoot);
    EXPECT_FALSE(a2->IsAttachedToLogicalRoot());
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { tree->AttachToLogicalRoot(nullptr); }), "Logical root cannot be null.");
}

TEST_F(LogicalTreeFixture, ThrowingAttachCallbackStopsLaterCallbacksButCompletesTheChange)
{
    // tree logs, then a logs and throws, so a1, a2 and b get no callback. Their root and state
    // must still be set, because a caller that catches the exception would otherwise be left with
    // a tree that is half attached.
    a->onAttached = [] { throw std::runtime_error("attach failed"); };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { tree->AttachToLogicalRoot(&root); }), "attach failed");
    EXPECT_EQ(log, (std::vector<std::string> { "attach tree", "attach a" }));
    for (const auto& node : All()) {
        EXPECT_EQ(node->GetLogicalRoot(), &root);
        EXPECT_EQ(node->GetLogicalRootState(), LogicalRootState::Attached);
    }
}

TEST_F(LogicalTreeFixture, CallbacksCannotMutateTheTreeBeingChanged)
{
    std::string message;
    // The refused call is caught inside the callback, so the attach itself carries on. a has
    // already had its own callback by then, but the change that covers it is still running.
    a1->onAttached = [&] {
        message = ExceptionMessageOf<std::logic_error>([&] { a->AddLogicalChild(std::make_shared<LogicalObject>()); });
    };
    tree->AttachToLogicalRoot(&root);
    EXPECT_EQ(message, "Logical tree mutation is not allowed during attach or detach callbacks.");
    // Still a1 and a2: the refusal came before the new child was linked.
    EXPECT_EQ(a->GetLogicalChildren().size(), 2u);
}

TEST_F(LogicalTreeFixture, AddingToAnAttachedParentAttachesTheNewSubtree)
{
    tree->AttachToLogicalRoot(&root);
    auto detachedParent = Make("c");
    auto grandchild = Make("c1");
    detachedParent->AddLogicalChild(grandchild);
    log.clear();
    b->AddLogicalChild(detachedParent);
    // One call brings in the whole new branch, parent first, and takes the root from b.
    EXPECT_EQ(log, (std::vector<std::string> { "attach c", "attach c1" }));
    EXPECT_EQ(grandchild->GetLogicalRoot(), &root);

    auto attachedElsewhere = Make("d");
    // This node is the top of its own tree, so it has a root but no logical parent. The refusal
    // below is thus about the root and not about an earlier parent.
    attachedElsewhere->AttachToLogicalRoot(&otherRoot);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { b->AddLogicalChild(attachedElsewhere); }),
        "Logical child must be detached before adoption.");
    EXPECT_EQ(attachedElsewhere->GetLogicalParent(), nullptr);
}

TEST_F(LogicalTreeFixture, DetachLogicalChildClearsTheSubtreeSilently)
{
    tree->AttachToLogicalRoot(&root);
    // Taken while the nodes are attached, in the order of All(), so that each count can be
    // compared with its own node after the detach.
    std::vector<std::uint32_t> generations;
    for (const auto& node : All())
        generations.push_back(node->GetRootGeneration());
    log.clear();
    tree->DetachLogicalChild(a.get());

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->GetLogicalParent(), nullptr);
    const auto nodes = All();
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        // a and its two children leave with it; tree and b stay, and their generation must not
        // move.
        const bool detached = nodes[index] == a || nodes[index] == a1 || nodes[index] == a2;
        // The generation goes up by exactly one for a node that leaves its root, even though no
        // callback tells of it.
        EXPECT_EQ(nodes[index]->GetRootGeneration(), generations[index] + (detached ? 1 : 0)) << index;
        EXPECT_EQ(nodes[index]->GetLogicalRootState(), detached ? LogicalRootState::Detached : LogicalRootState::Attached);
    }
    // Detached again, the subtree can join another root.
    a->AttachToLogicalRoot(&otherRoot);
    EXPECT_EQ(a2->GetLogicalRoot(), &otherRoot);
}

TEST_F(LogicalTreeFixture, SilentDetachReachesEveryNodeOfADeepAndWideSubtree)
{
    // Three nodes a level, the next level under the middle one, far deeper
    // than a walk would keep positions for.
    std::vector<std::shared_ptr<TreeNode>> nodes;
    // The ladder hangs below a2, two levels under the child that is detached later. The pointer
    // owns nothing; nodes keeps the elements alive.
    LogicalObject* level = a2.get();
    // 100 levels of three make 300 nodes. The siblings on both sides of the middle one test that
    // the walk finds its way back after going down.
    for (int depth = 0; depth < 100; ++depth) {
        for (const char* name : { "first", "middle", "last" }) {
            nodes.push_back(Make(name));
            level->AddLogicalChild(nodes.back());
        }
        // The last three entries are first, middle and last, so size minus two is the middle one:
        // index 1 after the first level, index 4 after the second.
        level = nodes[nodes.size() - 2].get();
    }
    tree->AttachToLogicalRoot(&root);
    log.clear();
    tree->DetachLogicalChild(a.get());

    EXPECT_TRUE(log.empty());
    // A failing index divided by three gives the level the walk missed, since the nodes were
    // stored level by level.
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        EXPECT_EQ(nodes[index]->GetLogicalRoot(), nullptr) << index;
        EXPECT_EQ(nodes[index]->GetLogicalRootState(), LogicalRootState::Detached) << index;
    }
    EXPECT_EQ(b->GetLogicalRoot(), &root);
}

TEST_F(LogicalTreeFixture, DestroyedParentDetachesItsSubtreeSilently)
{
    // A separate tree with a root attachment of its own. The local is its only owner, so the reset
    // below destroys it while it is still attached.
    auto parent = Make("p");
    auto child = Make("p1");
    parent->AddLogicalChild(child);
    parent->AttachToLogicalRoot(&root);
    const std::uint32_t generation = child->GetRootGeneration();
    log.clear();
    parent.reset();

    EXPECT_TRUE(log.empty());
    EXPECT_EQ(child->GetLogicalParent(), nullptr);
    EXPECT_EQ(child->GetLogicalRoot(), nullptr);
    EXPECT_EQ(child->GetLogicalRootState(), LogicalRootState::Detached);
    // The child leaves the root because its parent died, and this must count as a departure just
    // as a detach does.
    EXPECT_EQ(child->GetRootGeneration(), generation + 1);
}

// An attach callback that takes part of the subtree out of the tree silently
// (its root's last owner dropped, or a silent detach) leaves that part
// Detached without a root; the later callbacks of that part do not run.
TEST_F(LogicalTreeFixture, SubtreeDetachedSilentlyByAnAttachCallbackStaysDetached)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The actions capture the fixture and read tree and b when they run, so they meet the nodes
    // made for the current round. Both act while AddLogicalChild on b is still in progress; in the
    // first one b lives on because the fixture holds it as well.
    const Case cases[] = {
        { "root's last owner dropped", [this] { tree.reset(); } },
        { "silent detach", [this] { b->DetachLogicalChild(b->GetLogicalChildren().back().get()); } },
    };
    for (const Case& row : cases) {
        // Built anew in each round, because the first action leaves the tree member null.
        tree = Make("tree");
        b = Make("b");
        tree->AddLogicalChild(b);
        tree->AttachToLogicalRoot(&root);
        auto child = Make("c");
        auto grandchild = Make("c1");
        child->AddLogicalChild(grandchild);
        child->onAttached = row.act;
        log.clear();

        b->AddLogicalChild(child);

        // c is logged before it acts. c1 has left the tree by the time its turn would come, so no
        // entry for it may follow.
        EXPECT_EQ(log, (std::vector<std::string> { "attach c" })) << row.name;
        for (const auto& node : { child, grandchild }) {
            EXPECT_EQ(node->GetLogicalRoot(), nullptr) << row.name;
            EXPECT_EQ(node->GetLogicalRootState(), LogicalRootState::Detached) << row.name;
        }
        // Otherwise the attach below would run the action again, and in the second case b has no
        // child left for back() to return.
        child->onAttached = nullptr;
        child->AttachToLogicalRoot(&otherRoot);
        EXPECT_EQ(grandchild->GetLogicalRoot(), &otherRoot) << row.name;
    }
}

// Leaving the root by any path, with callbacks or without, ends references.
TEST_F(LogicalTreeFixture, ReferencesStopResolvingOnceTheElementLeavesItsRoot)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // The first two ways take only a and its children off the root; the last two move tree as a
    // whole, b included.
    const Case cases[] = {
        { "RemoveLogicalChild", [this] { tree->RemoveLogicalChild(a.get()); } },
        { "DetachLogicalChild", [this] { tree->DetachLogicalChild(a.get()); } },
        { "DetachFromLogicalRoot", [this] { tree->DetachFromLogicalRoot(&root); } },
        { "moved to another root", [this] { tree->AttachToLogicalRoot(&otherRoot); } },
    };
    for (const Case& row : cases) {
        // The first two ways also cut a from tree, so the next round has to link it again before
        // attaching.
        if (a->GetLogicalParent() == nullptr)
            tree->AddLogicalChild(a);
        tree->AttachToLogicalRoot(&root);
        // Made while the elements are attached, since it is the later departure that has to end
        // them.
        const ElementReference toChild(a.get());
        const ElementReference toGrandchild(a1.get());
        const ElementReference toSibling(b.get());

        row.leave();

        EXPECT_EQ(toChild.Resolve(), nullptr) << row.name;
        EXPECT_EQ(toGrandchild.Resolve(), nullptr) << row.name;
        // b is still on the root after the first two ways and must resolve to itself. After the
        // other two it has left as well, so null is expected.
        EXPECT_EQ(toSibling.Resolve(), b->GetLogicalRoot() == &root ? b.get() : nullptr) << row.name;
        // Puts tree back to detached for the next round. After the third way it has no root;
        // passing &root then changes nothing, whereas the tree's own null root is not handed over.
        tree->DetachFromLogicalRoot(tree->GetLogicalRoot() != nullptr ? tree->GetLogicalRoot() : &root);
    }
}

// An override target that dies sends its override children back to their
// logical parents, except where that parent inherits from the child.
TEST(LogicalObject, DyingOverrideTargetNeverLeavesAnInheritanceCycle)
{
    struct Case {
        const char* name;
        bool adoptFirst;
    };
    // Either order of linking must end the same way, because the inheritance parent is worked out
    // both when a child is adopted and when an override is set.
    const Case cases[] = { { "adopted after the overrides", false }, { "overrides after adoption", true } };
    for (const Case& row : cases) {
        auto parent = std::make_shared<LogicalObject>();
        auto child = std::make_shared<LogicalObject>();
        auto target = std::make_shared<LogicalObject>();
        if (row.adoptFirst)
            parent->AddLogicalChild(child);
        // Gives the chain parent, child, target. When target dies, child would normally fall back
        // to its logical parent; here that would read child, parent, child without end.
        child->SetInheritanceParentOverride(target.get());
        parent->SetInheritanceParentOverride(child.get());
        if (!row.adoptFirst)
            parent->AddLogicalChild(child);

        target.reset();

        // A sound chain has one step from child and two from parent. Counting stops at four, so a
        // cycle fails the test instead of hanging it.
        for (const StyledObject* start : { static_cast<StyledObject*>(child.get()), static_cast<StyledObject*>(parent.get()) }) {
            int steps = 0;
            for (const StyledObject* object = start; object != nullptr && steps < 4; object = object->GetInheritanceParent())
                ++steps;
            // ASSERT and not EXPECT: it leaves the test at once, so the reads below run only on
            // chains known to end.
            ASSERT_LT(steps, 4) << row.name;
        }
        // The override set on parent is still in force; only the one that pointed at the dead
        // target is gone.
        EXPECT_EQ(parent->GetInheritanceParent(), child.get()) << row.name;
        EXPECT_TRUE(parent->GetDataContext().IsEmpty()) << row.name;
    }
}

TEST(LogicalTreeChange, RefusedPreparationLeavesTheTreeUnchanged)
{
    FakeRoot first;
    FakeRoot second;
    auto attached = std::make_shared<LogicalObject>();
    attached->AttachToLogicalRoot(&first);
    auto left = std::make_shared<LogicalObject>();
    auto right = std::make_shared<LogicalObject>();
    auto other = std::make_shared<LogicalObject>();

    struct Case {
        const char* name;
        // Receives the change from outside, so that one row can prepare several subtrees in the
        // same change and provoke a conflict between them.
        std::function<void(LogicalTreeChange&)> prepare;
        std::string message;
    };
    const Case cases[] = {
        { "two target roots", [&](LogicalTreeChange& change) { change.Prepare(*left, &first); change.Prepare(*right, &second); },
            "One logical tree change cannot attach to different roots." },
        { "attached to another root", [&](LogicalTreeChange& change) { change.Prepare(*attached, &second); },
            "Logical subtree must be detached before attachment." },
        { "two source roots", [&](LogicalTreeChange& change) {
             // A null target means leaving the present root. attached leaves first and other
             // leaves second, which makes two source roots in one change.
             change.Prepare(*attached, nullptr);
             other->AttachToLogicalRoot(&second);
             change.Prepare(*other, nullptr);
         },
            "One logical tree change cannot detach from different roots." },
    };
    for (const Case& row : cases) {
        {
            // The change is prepared and then destroyed without being carried out, before the
            // checks below look at the tree.
            LogicalTreeChange change;
            EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { row.prepare(change); }), row.message) << row.name;
        }
        EXPECT_EQ(attached->GetLogicalRoot(), &first) << row.name;
        EXPECT_EQ(right->GetLogicalRootState(), LogicalRootState::Detached) << row.name;
        // Brings both back to detached for the next row. For a row that never attached them the
        // call does nothing, since the root does not match.
        left->DetachFromLogicalRoot(&first);
        other->DetachFromLogicalRoot(&second);
    }
}

TEST(LogicalTreeChange, NestedChangesUseTheirOwnScratch)
{
    FakeRoot root;
    std::vector<std::string> log;
    auto outer = std::make_shared<TreeNode>("outer", log);
    auto inner = std::make_shared<TreeNode>("inner", log);
    // A second change begins while the first is still running its callbacks. It is allowed because
    // inner is in a tree of its own, so the ban on changing the tree in progress does not apply.
    // Each change must keep its own working data, or the inner one would disturb the outer one.
    outer->onAttached = [&] { inner->AttachToLogicalRoot(&root); };
    outer->AttachToLogicalRoot(&root);
    EXPECT_EQ(log, (std::vector<std::string> { "attach outer", "attach inner" }));
    EXPECT_EQ(inner->GetLogicalRootState(), LogicalRootState::Attached);
    EXPECT_EQ(outer->GetLogicalRootState(), LogicalRootState::Attached);
}

TEST(LogicalObject, SnapshotsKeepTheirChildrenAfterMutation)
{
    auto parent = std::make_shared<LogicalObject>();
    // With no children there is no list at all, so a caller has to test the snapshot for null
    // before reading it.
    EXPECT_EQ(parent->GetLogicalChildrenSnapshot(), nullptr);
    auto first = std::make_shared<LogicalObject>();
    auto second = std::make_shared<LogicalObject>();
    parent->AddLogicalChild(first);
    auto snapshot = parent->GetLogicalChildrenSnapshot();
    parent->AddLogicalChild(second);
    parent->RemoveLogicalChild(first.get());
    // Neither the later add nor the removal shows here. The snapshot holds the list as it was when
    // taken, with first still in it.
    EXPECT_EQ(*snapshot, LogicalObject::ChildList { first });
    EXPECT_EQ(parent->GetLogicalChildren(), LogicalObject::ChildList { second });
}

TEST(LogicalObject, TemplatedParentDetachedHookRunsOnlyForItsTemplatedParent)
{
    // The hook below captures nothing, so it can report only through variables of static lifetime.
    // They outlast the test, hence the reset to null before use.
    static LogicalObject* hookedElement = nullptr;
    static LogicalObject* hookedParent = nullptr;
    hookedElement = hookedParent = nullptr;
    auto control = std::make_shared<LogicalObject>();
    auto stranger = std::make_shared<LogicalObject>();
    auto part = std::make_shared<LogicalObject>();
    part->SetTemplatedParent(control.get());
    part->SetTemplatedParentDetachedHook([](LogicalObject& element, LogicalObject& parent, LogicalObject::TemplatedParentBinding&) {
        hookedElement = &element;
        hookedParent = &parent;
    });
    // Not the templated parent that was set, so the notice must be dropped without calling the
    // hook.
    part->NotifyTemplatedParentDetached(stranger.get());
    EXPECT_EQ(hookedElement, nullptr);
    part->NotifyTemplatedParentDetached(control.get());
    EXPECT_EQ(hookedElement, part.get());
    EXPECT_EQ(hookedParent, control.get());

    hookedElement = nullptr;
    part->SetTemplatedParentDetachedHook(nullptr);
    // control is still the templated parent, so only the cleared hook can explain that nothing
    // runs.
    part->NotifyTemplatedParentDetached(control.get());
    EXPECT_EQ(hookedElement, nullptr);
}

TEST(LogicalObjectDeathTest, DestructionOffTheOwnerThreadTerminates)
{
    // In this style the child process runs the test from its start instead of going on from a
    // fork, which suits a statement that starts a thread. Moving the pointer into the lambda
    // leaves the worker as sole owner, so the destructor runs there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto element = std::make_shared<LogicalObject>();
            std::thread([moved = std::move(element)]() mutable { moved.reset(); }).join();
        },
        "");
}

TEST(Visual, AttachmentToARootNotifiesStyledObservers)
{
    // Declared before the visual, so both roots outlive it.
    Testing::InertVisualRoot roots[2];
    IVisualRoot* first = &roots[0];
    IVisualRoot* second = &roots[1];
    auto visual = std::make_shared<Visual>();
    auto& state = visual->GetOrCreateExtendedState();
    // The test creates the signal itself, so that there is something to connect to before the
    // first attach.
    state.VisualTreeAttachmentChanged = std::make_unique<Signal<>>();
    int notifications = 0;
    Subscription subscription = state.VisualTreeAttachmentChanged->Connect([&notifications] { ++notifications; });

    visual->AttachToVisualRoot(first);
    visual->AttachToVisualRoot(first);
    EXPECT_TRUE(visual->IsAttachedToVisualTree());
    EXPECT_EQ(notifications, 1);

    visual->DetachFromVisualRoot(second); // not its root: nothing happens
    EXPECT_EQ(visual->GetVisualRoot(), first);
    visual->AttachToVisualRoot(second); // leaves the first root before joining
    // One notice for leaving the first root and one for joining the second, on top of the earlier
    // one.
    EXPECT_EQ(notifications, 3);
    visual->DetachFromVisualRoot(second);
    EXPECT_FALSE(visual->IsAttachedToVisualTree());
    EXPECT_EQ(notifications, 4);

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { visual->AttachToVisualRoot(nullptr); }), "Visual root cannot be null.");
}

} // namespace
} // namespace Tovalin
