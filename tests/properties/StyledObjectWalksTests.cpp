/*
 * Checks the order in which the inheritance walk and the logical walk visit a tree, and how they
 * cope with visitors that remove, destroy, nest or throw. In the fixture's tree b is a logical
 * child of root but inherits from other, so the two walks give different answers. The later tests
 * follow the changes that spread through the tree: resource and style changes take the inheritance
 * subtree, data template changes the logical one. A refresh takes the logical subtree and, when
 * asked, also the outside objects that inherit from it.
 */
#include "StyledObjectTestSupport.h"

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/styling/StyleSheet.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::Testing {
namespace {

// The cast is unchecked, so each object must have been made by MakeElement and must still be
// alive.
std::vector<std::string> NamesOf(const std::vector<StyledObject*>& objects)
{
    std::vector<std::string> names;
    for (StyledObject* object : objects)
        names.push_back(static_cast<RecordingElement*>(object)->name);
    return names;
}

// root
// ├── a
// │   └── a1
// ├── b (overrides to other)
// └── c
// other
// └── o1
class StyledObjectWalks : public ::testing::Test {
protected:
    void SetUp() override
    {
        root->AddLogicalChild(a);
        root->AddLogicalChild(b);
        root->AddLogicalChild(c);
        a->AddLogicalChild(a1);
        other->AddLogicalChild(o1);
        // Moves only the inheritance parent; b remains a logical child of root.
        b->SetInheritanceParentOverride(other.get());
        // Building the tree already ran the hooks, so the records are cleared to let each test
        // count from zero.
        for (RecordingElement* element : { root.get(), a.get(), a1.get(), b.get(), c.get(), other.get(), o1.get() }) {
            element->stylesChanged = element->dataTemplatesChanged = 0;
            element->resourceChanges.clear();
        }
    }

    // Names are read after the walk has ended, so this suits only walks that destroy nothing.
    // Tests whose visitor destroys objects note the names as they go.
    std::vector<std::string> InheritanceWalkFrom(StyledObject& start)
    {
        std::vector<StyledObject*> visited;
        start.VisitInheritanceSubtree([&visited](StyledObject& object) { visited.push_back(&object); });
        return NamesOf(visited);
    }

    std::vector<std::string> LogicalWalkFrom(StyledObject& start)
    {
        std::vector<StyledObject*> visited;
        start.VisitLogicalSubtree([&visited](StyledObject& object) { visited.push_back(&object); });
        return NamesOf(visited);
    }

    // These members hold a strong reference to each element. A test that wants an element to die
    // when the tree lets go of it must reset the member first.
    std::shared_ptr<RecordingElement> root = MakeElement("root");
    std::shared_ptr<RecordingElement> a = MakeElement("a");
    std::shared_ptr<RecordingElement> a1 = MakeElement("a1");
    std::shared_ptr<RecordingElement> b = MakeElement("b");
    std::shared_ptr<RecordingElement> c = MakeElement("c");
    std::shared_ptr<RecordingElement> other = MakeElement("other");
    std::shared_ptr<RecordingElement> o1 = MakeElement("o1");
};

TEST_F(StyledObjectWalks, InheritanceWalkFollowsOverridesAfterLogicalChildren)
{
    EXPECT_EQ(InheritanceWalkFrom(*root), (std::vector<std::string> { "root", "a", "a1", "c" }));
    // b follows o1 because the objects that override to a parent come after its logical children.
    // The walk from root leaves b out for the same reason that it appears here.
    EXPECT_EQ(InheritanceWalkFrom(*other), (std::vector<std::string> { "other", "o1", "b" }));
}

TEST_F(StyledObjectWalks, LogicalWalkIgnoresOverrides)
{
    EXPECT_EQ(LogicalWalkFrom(*root), (std::vector<std::string> { "root", "a", "a1", "b", "c" }));
}

TEST_F(StyledObjectWalks, InheritanceWalkSkipsADescendantTheVisitorDestroyed)
{
    std::weak_ptr<RecordingElement> weakC = c;
    // From here on only the tree owns c, so removing it from root destroys it.
    c.reset();
    std::vector<std::string> visited;
    root->VisitInheritanceSubtree([&](StyledObject& object) {
        visited.push_back(static_cast<RecordingElement&>(object).name);
        // a is visited before c, so c is removed while the walk still has it ahead. The temporary
        // from lock() keeps it alive just until the call has finished.
        if (&object == a.get())
            root->RemoveLogicalChild(weakC.lock().get());
    });
    EXPECT_TRUE(weakC.expired());
    EXPECT_EQ(visited, (std::vector<std::string> { "root", "a", "a1" }));
}

TEST_F(StyledObjectWalks, LogicalWalkKeepsPendingChildrenAlive)
{
    std::weak_ptr<RecordingElement> weakC = c;
    // As above, only the tree owns c now, so whatever keeps it alive after its removal must be the
    // walk.
    c.reset();
    std::vector<std::string> visited;
    root->VisitLogicalSubtree([&](StyledObject& object) {
        visited.push_back(static_cast<RecordingElement&>(object).name);
        if (&object == a.get()) {
            // Removal detaches c, so it is skipped, but it stays alive while it waits.
            root->RemoveLogicalChild(weakC.lock().get());
            EXPECT_FALSE(weakC.expired());
        }
    });
    // The walk held the last reference and has given it up by the time it returns.
    EXPECT_TRUE(weakC.expired());
    EXPECT_EQ(visited, (std::vector<std::string> { "root", "a", "a1", "b" }));
}

TEST_F(StyledObjectWalks, BothWalksSkipASubtreeMovedAwayWhileItWaits)
{
    auto moveAAway = [&](StyledObject& object) {
        // The fixture still owns a, so this concerns a living object that has merely left the
        // subtree. Both a and its child a1 must be left out.
        if (&object == root.get())
            root->RemoveLogicalChild(a.get());
    };
    std::vector<std::string> inheritance;
    root->VisitInheritanceSubtree([&](StyledObject& object) {
        inheritance.push_back(static_cast<RecordingElement&>(object).name);
        moveAAway(object);
    });
    EXPECT_EQ(inheritance, (std::vector<std::string> { "root", "c" }));

    // Puts a back so that the second walk starts with it in the tree and its visitor can remove it
    // again.
    root->AddLogicalChild(a);
    std::vector<std::string> logical;
    root->VisitLogicalSubtree([&](StyledObject& object) {
        logical.push_back(static_cast<RecordingElement&>(object).name);
        moveAAway(object);
    });
    EXPECT_EQ(logical, (std::vector<std::string> { "root", "b", "c" }));
}

TEST_F(StyledObjectWalks, LogicalWalkStopsAtARootItsVisitorDestroyed)
{
    auto doomed = MakeElement("doomed");
    doomed->AddLogicalChild(MakeElement("orphan"));
    std::vector<std::string> visited;
    // The hook releases the only owner, so the object is destroyed during its own refresh. The
    // name is recorded before that, while it can still be read.
    doomed->onStylesChanged = [&](RecordingElement& object) {
        visited.push_back(object.name);
        doomed.reset();
    };
    // The refresh runs the root's own hooks, which may destroy it; the walk
    // must then not read its children.
    doomed->RefreshLogicalSubtree(true);
    EXPECT_EQ(visited, std::vector<std::string> { "doomed" });
}

TEST_F(StyledObjectWalks, NestedWalkOfTheSameKindIsIndependent)
{
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    root->VisitInheritanceSubtree([&](StyledObject& object) {
        outer.push_back(static_cast<RecordingElement&>(object).name);
        if (&object == a.get())
            inner = InheritanceWalkFrom(*other);
    });
    EXPECT_EQ(outer, (std::vector<std::string> { "root", "a", "a1", "c" }));
    EXPECT_EQ(inner, (std::vector<std::string> { "other", "o1", "b" }));
}

TEST_F(StyledObjectWalks, AThrowingVisitorEndsTheWalkAndReleasesTheStack)
{
    std::vector<std::string> visited;
    EXPECT_THROW(root->VisitInheritanceSubtree([&](StyledObject& object) {
        visited.push_back(static_cast<RecordingElement&>(object).name);
        if (&object == a.get())
            throw std::runtime_error("visitor failed");
    }),
        std::runtime_error);
    EXPECT_EQ(visited, (std::vector<std::string> { "root", "a" }));
    // An empty visitor throws at its first call, which takes the logical walk through an exception
    // as well.
    EXPECT_THROW(root->VisitLogicalSubtree(std::function<void(StyledObject&)> {}), std::bad_function_call);

    // The thread's stacks were released: later walks start from scratch.
    EXPECT_EQ(InheritanceWalkFrom(*root), (std::vector<std::string> { "root", "a", "a1", "c" }));
    EXPECT_EQ(LogicalWalkFrom(*a), (std::vector<std::string> { "a", "a1" }));
}

TEST_F(StyledObjectWalks, WideSubtreeIsWalkedWholly)
{
    auto wide = MakeElement("wide");
    for (int index = 0; index < 2000; ++index)
        wide->AddLogicalChild(MakeElement("leaf"));
    // 2000 leaves and the wide element itself.
    EXPECT_EQ(InheritanceWalkFrom(*wide).size(), 2001u);
    EXPECT_EQ(LogicalWalkFrom(*wide).size(), 2001u);
    // A small walk after a large one must not pick up leftovers: root, a, a1 and c make 4.
    EXPECT_EQ(InheritanceWalkFrom(*root).size(), 4u);
}

TEST_F(StyledObjectWalks, ResourceChangeReachesTheInheritanceSubtree)
{
    int signalled = 0;
    // The signal does not exist until someone needs it, so the test creates it before connecting.
    a1->GetOrCreateExtendedState().ResourcesChanged = std::make_unique<Signal<const ResourceChangedEventArgs&>>();
    Subscription subscription
        = a1->GetOrCreateExtendedState().ResourcesChanged->Connect([&signalled](const ResourceChangedEventArgs&) { ++signalled; });

    ResourceChangedEventArgs change;
    change.kind = ResourceChangeKind::Added;
    root->NotifyResourcesChanged(change);

    EXPECT_EQ(signalled, 1);
    for (RecordingElement* element : { root.get(), a.get(), a1.get(), c.get() })
        EXPECT_EQ(element->resourceChanges.size(), 1u) << element->name;
    // b inherits from other, so a change announced at root does not concern it even though root is
    // its logical parent.
    EXPECT_TRUE(b->resourceChanges.empty());
}

TEST_F(StyledObjectWalks, ResourceStepSkipsTheHookOfAnObjectItsSignalDestroyed)
{
    a1->GetOrCreateExtendedState().ResourcesChanged = std::make_unique<Signal<const ResourceChangedEventArgs&>>();
    std::weak_ptr<RecordingElement> weakA1 = a1;
    // Leaves the tree as the only owner, so that the handler below really destroys a1.
    a1.reset();
    // The signal is raised before the hook. This handler removes a1 from its parent and thereby
    // destroys it, so the walk has to find out whether the object survived before it calls the
    // hook.
    Subscription subscription = weakA1.lock()->GetOrCreateExtendedState().ResourcesChanged->Connect(
        [&](const ResourceChangedEventArgs&) { a->RemoveLogicalChild(weakA1.lock().get()); });
    // Calling OnResourcesChanged on the destroyed object would touch freed
    // memory (an address-sanitised run reports it); the survivors show that
    // the walk went on.
    root->NotifyResourcesChanged(ResourceChangedEventArgs {});
    EXPECT_TRUE(weakA1.expired());
    EXPECT_EQ(a->resourceChanges.size(), 1u);
    EXPECT_EQ(c->resourceChanges.size(), 1u);
}

TEST_F(StyledObjectWalks, OwnStylesFanOutOverTheInheritanceSubtree)
{
    // Reading never creates the sheet: the answer is null until GetOrCreateStyles has run, which
    // then returns the same sheet each time.
    EXPECT_EQ(root->GetStyles(), nullptr);
    StyleSheet& styles = root->GetOrCreateStyles();
    EXPECT_EQ(root->GetStyles(), &styles);
    EXPECT_EQ(&root->GetOrCreateStyles(), &styles);

    styles.NotifyChanged();

    for (RecordingElement* element : { root.get(), a.get(), a1.get(), c.get() })
        EXPECT_EQ(element->stylesChanged, 1) << element->name;
    EXPECT_EQ(b->stylesChanged, 0);
}

TEST_F(StyledObjectWalks, DataTemplateChangesFollowTheLogicalTree)
{
    int signalled = 0;
    Subscription subscription = b->SubscribeDataTemplatesChanged([&signalled] { ++signalled; });
    // An empty handler gives a Subscription that tests as false, not an exception.
    EXPECT_FALSE(b->SubscribeDataTemplatesChanged(std::function<void()> {}));

    EXPECT_EQ(root->GetDataTemplates(), nullptr);
    DataTemplateCollection& templates = root->GetOrCreateDataTemplates();
    EXPECT_EQ(root->GetDataTemplates(), &templates);

    // A null entry is enough here, since the test needs only the announcement that the collection
    // changed.
    templates.Add(nullptr);

    EXPECT_EQ(signalled, 1);
    // b is included this time, because data templates follow the logical parent and ignore the
    // override.
    for (RecordingElement* element : { root.get(), a.get(), a1.get(), b.get(), c.get() })
        EXPECT_EQ(element->dataTemplatesChanged, 1) << element->name;
    EXPECT_EQ(other->dataTemplatesChanged, 0);
}

TEST_F(StyledObjectWalks, RefreshReachesOverrideChildrenOutsideTheSubtree)
{
    // x lives outside root's subtree but inherits from a1; inside is root's own
    // descendant c, which overrides to a and is reached by the logical walk.
    auto x = MakeElement("x");
    auto x1 = MakeElement("x1");
    x->AddLogicalChild(x1);
    x->SetInheritanceParentOverride(a1.get());
    // c now inherits from a but stays a logical child of root, so the refresh could reach it by
    // two routes and must still visit it once.
    c->SetInheritanceParentOverride(a.get());
    std::vector<std::string> journal;
    // The journal is connected after all the overrides are set, so it records the refresh alone.
    for (RecordingElement* element : { root.get(), a.get(), a1.get(), b.get(), c.get(), x.get(), x1.get(), other.get() }) {
        element->journal = &journal;
        element->stylesChanged = 0;
    }

    root->RefreshLogicalSubtree(true);

    // The logical subtree comes first, with c once in its logical place. x follows because it
    // inherits from a1, and brings its own child x1 along; other inherits from none of them and is
    // absent.
    EXPECT_EQ(journal, (std::vector<std::string> { "root", "a", "a1", "b", "c", "x", "x1" }));

    journal.clear();
    // Without the flag the refresh stays inside the logical subtree, so x and x1 are left alone.
    root->RefreshLogicalSubtree(false);
    EXPECT_EQ(journal, (std::vector<std::string> { "root", "a", "a1", "b", "c" }));
}

TEST_F(StyledObjectWalks, ReparentingRefreshesTheMovedSubtree)
{
    auto newParent = MakeElement("new");
    WriteProbe(*newParent, 5);
    root->RemoveLogicalChild(a.get());
    // Removing a already refreshed it and its child; clearing this leaves only what the new parent
    // causes.
    for (RecordingElement* element : { a.get(), a1.get() }) {
        element->stylesChanged = element->dataTemplatesChanged = 0;
        element->resourceChanges.clear();
    }

    newParent->AddLogicalChild(a);

    // The value set on the new parent reaches a1 through a, two levels down.
    EXPECT_EQ(ReadProbe(*a1), 5);
    for (RecordingElement* element : { a.get(), a1.get() }) {
        EXPECT_EQ(element->stylesChanged, 1) << element->name;
        EXPECT_EQ(element->dataTemplatesChanged, 1) << element->name;
        // Must be an assertion that ends the test, because the next line reads the first element.
        ASSERT_EQ(element->resourceChanges.size(), 1u) << element->name;
        EXPECT_EQ(element->resourceChanges[0].kind, ResourceChangeKind::Reset);
    }
}

} // namespace
} // namespace Tovalin::Testing
