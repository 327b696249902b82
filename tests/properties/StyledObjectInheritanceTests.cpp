/*
 * Checks where a StyledObject inherits from and what a change of that source sets off. An object
 * follows its logical parent unless an override names another object, or null to cut inheritance
 * off; the target in turn lists the object among its inheritance children, and both directions
 * must agree. Changes through the setters refresh values, resources and styles in the subtree, and
 * a link that would close a cycle is refused. Most tests write a probe property at the top and
 * read it further down, where 0 means that nothing was inherited.
 */
#include "StyledObjectTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace Tovalin::Testing {
namespace {

// Returns the children in visiting order, as plain pointers that own nothing. The downcast holds
// because the trees built here consist of StyledObjects.
std::vector<StyledObject*> InheritanceChildrenOf(StyledObject& object)
{
    std::vector<StyledObject*> children;
    auto collect = [&children](PropertyObject& child) { children.push_back(static_cast<StyledObject*>(&child)); };
    object.VisitInheritanceChildren(collect);
    return children;
}

TEST(StyledObjectInheritance, BareObjectFollowsOnlyItsOverride)
{
    StyledObject bare;
    StyledObject target;
    EXPECT_EQ(bare.GetInheritanceParent(), nullptr);

    // Null equals a bare object's logical parent: without an override this does nothing.
    bare.SetInheritanceParentOverride(nullptr);
    EXPECT_FALSE(bare.HasInheritanceParentOverride());

    bare.SetInheritanceParentOverride(&target);
    EXPECT_EQ(bare.GetInheritanceParent(), &target);

    // Null again equals the logical parent, which is absent, so this removes the override instead
    // of storing an override to null.
    bare.SetInheritanceParentOverride(nullptr);
    EXPECT_FALSE(bare.HasInheritanceParentOverride());
    EXPECT_EQ(bare.GetInheritanceParent(), nullptr);
}

TEST(StyledObjectInheritance, OverrideToNullCutsInheritedValuesOff)
{
    auto parent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    WriteProbe(*parent, 7);
    ASSERT_EQ(ReadProbe(*child), 7);

    int changes = 0;
    Subscription subscription = child->SubscribePropertyChanged(InheritedProbeProperty(),
        [&changes](const PropertyChangedEventArgs&) { ++changes; });
    // This child has a logical parent, so null differs from it and is kept as a real override. The
    // probe drops from 7 to 0, the first change; clearing the override brings 7 back, the second.
    child->SetInheritanceParentOverride(nullptr);

    EXPECT_TRUE(child->HasInheritanceParentOverride());
    EXPECT_EQ(child->GetInheritanceParent(), nullptr);
    EXPECT_EQ(ReadProbe(*child), 0);
    EXPECT_EQ(changes, 1);

    child->ClearInheritanceParentOverride();
    EXPECT_EQ(child->GetInheritanceParent(), parent.get());
    EXPECT_EQ(ReadProbe(*child), 7);
    EXPECT_EQ(changes, 2);
}

TEST(StyledObjectInheritance, OverrideChangeNotifiesTheMovedSubtree)
{
    auto a = MakeElement("a");
    auto b = MakeElement("b");
    auto moved = MakeElement("moved");
    auto below = MakeElement("below");
    moved->AddLogicalChild(below);
    WriteProbe(*a, 1);
    WriteProbe(*b, 2);
    moved->SetInheritanceParentOverride(a.get());
    int parentChanges = 0;
    Subscription subscription = moved->SubscribeInheritanceParentChanged([&parentChanges] { ++parentChanges; });
    // Attaching to the first target has already been recorded, so the records start afresh before
    // the move that is measured.
    moved->resourceChanges.clear();
    below->resourceChanges.clear();
    moved->stylesChanged = below->stylesChanged = 0;

    moved->SetInheritanceParentOverride(b.get());

    // The lower element has no override; it follows the moved one and so reads 2 instead of 1.
    EXPECT_EQ(ReadProbe(*below), 2);
    EXPECT_EQ(parentChanges, 1);
    for (RecordingElement* element : { moved.get(), below.get() }) {
        ASSERT_EQ(element->resourceChanges.size(), 1u) << element->name;
        EXPECT_EQ(element->resourceChanges[0].kind, ResourceChangeKind::Reset);
        // A reset names no single resource, so its key is invalid: anything looked up through the
        // old parent may have changed.
        EXPECT_FALSE(element->resourceChanges[0].key.IsValid());
        EXPECT_EQ(element->stylesChanged, 1) << element->name;
    }

    // The same target again changes nothing and raises nothing.
    moved->SetInheritanceParentOverride(b.get());
    EXPECT_EQ(parentChanges, 1);
    EXPECT_EQ(moved->stylesChanged, 1);
}

TEST(StyledObjectInheritance, OverrideThatWouldCloseACycleIsRefused)
{
    struct Case {
        const char* name;
        int target; // 0 self, 1 logical child, 2 an object overriding to the subject's child
    };
    const Case cases[] = { { "self", 0 }, { "logical child", 1 }, { "override descendant", 2 } };
    for (const Case& testCase : cases) {
        auto subject = MakeElement();
        auto child = MakeElement();
        StyledObject follower;
        subject->AddLogicalChild(child);
        // Builds the longest chain: follower to child to subject. Were the subject to follow the
        // follower, the loop would close through one override and one logical link, so the check
        // has to walk both kinds.
        follower.SetInheritanceParentOverride(child.get());
        StyledObject* targets[] = { subject.get(), child.get(), &follower };

        try {
            subject->SetInheritanceParentOverride(targets[testCase.target]);
            ADD_FAILURE() << testCase.name << ": no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Inheritance parent override would create a cycle.") << testCase.name;
        }
        // The refusal must come before anything is stored, leaving the subject without an
        // override.
        EXPECT_FALSE(subject->HasInheritanceParentOverride()) << testCase.name;
        EXPECT_EQ(subject->GetInheritanceParent(), nullptr) << testCase.name;
    }
}

TEST(StyledObjectInheritance, ClearingRefusesADefaultParentThatLeadsBack)
{
    auto a = MakeElement();
    auto b = MakeElement();
    StyledObject c;
    a->AddLogicalChild(b);
    b->SetInheritanceParentOverride(&c);
    // The chain now runs from a to b to c. Clearing the override on b would send it back to its
    // logical parent a, which follows b.
    a->SetInheritanceParentOverride(b.get());

    try {
        b->ClearInheritanceParentOverride();
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Default inheritance parent would create a cycle.");
    }
    EXPECT_EQ(b->GetInheritanceParent(), &c);
    // The refused call must leave both directions intact: b still points to c, and c still lists
    // b.
    EXPECT_EQ(InheritanceChildrenOf(c), std::vector<StyledObject*> { b.get() });
}

TEST(StyledObjectInheritance, LogicalParentValidationHonoursOverrides)
{
    auto x = MakeElement();
    auto y = MakeElement();
    StyledObject elsewhere;
    y->SetInheritanceParentOverride(x.get());

    try {
        // y already follows x, so taking x as its logical child would have each inherit from the
        // other.
        y->AddLogicalChild(x);
        FAIL() << "adopted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Logical parent would create an inheritance cycle.");
    }
    EXPECT_EQ(x->GetLogicalParent(), nullptr);

    // With an override in force the logical parent plays no part in inheritance.
    x->SetInheritanceParentOverride(&elsewhere);
    // Now x inherits from elsewhere, so y as its logical parent closes no inheritance loop.
    EXPECT_NO_THROW(StyledObject::ValidateLogicalParent(*x, y.get()));
}

TEST(StyledObjectInheritance, RepeatedOverridesRegisterOnce)
{
    StyledObject p;
    StyledObject q;
    StyledObject child;
    child.SetInheritanceParentOverride(&p);
    child.SetInheritanceParentOverride(&q);
    child.SetInheritanceParentOverride(&p);

    // Each switch has to take the child off the old target's list. A leftover entry would show as
    // a second one here, or as a stale one in q.
    EXPECT_EQ(p.GetOrCreateExtendedState().overrideChildren.size(), 1u);
    EXPECT_TRUE(q.GetOrCreateExtendedState().overrideChildren.empty());
}

TEST(StyledObjectInheritance, DestroyedTargetReleasesOverrideChildrenSilently)
{
    auto logicalParent = MakeElement();
    auto child = MakeElement();
    logicalParent->AddLogicalChild(child);
    WriteProbe(*logicalParent, 3);
    auto target = std::make_unique<StyledObject>();
    WriteProbe(*target, 9);
    child->SetInheritanceParentOverride(target.get());
    int parentChanges = 0;
    int valueChanges = 0;
    Subscription parentSubscription = child->SubscribeInheritanceParentChanged([&parentChanges] { ++parentChanges; });
    Subscription valueSubscription = child->SubscribePropertyChanged([&valueChanges](const PropertyChangedEventArgs&) { ++valueChanges; });

    // The child falls back to its logical parent, so the probe reads 3 instead of 9, yet neither
    // subscription hears of it.
    target.reset();

    EXPECT_FALSE(child->HasInheritanceParentOverride());
    EXPECT_EQ(child->GetInheritanceParent(), logicalParent.get());
    EXPECT_EQ(parentChanges, 0);
    EXPECT_EQ(valueChanges, 0);
    EXPECT_EQ(ReadProbe(*child), 3);
}

TEST(StyledObjectInheritance, DescendantReleasedByItsOwnHandlerOutlivesThePropagationThatNotifiesIt)
{
    // Each case releases one shared descendant from its own change handler:
    // taken out of its parent, its last owner dropped.
    struct Case {
        const char* name;
        bool releaseGrandchild;
    };
    for (const Case c : { Case { "child of the root", false }, Case { "grandchild", true } }) {
        auto root = MakeElement();
        auto child = MakeElement();
        auto grandchild = MakeElement();
        auto below = MakeElement();
        root->AddLogicalChild(child);
        child->AddLogicalChild(grandchild);
        grandchild->AddLogicalChild(below);
        // Once the matching local is reset below, this pointer and the parent are the remaining
        // owners. The handler drops both, so the element would die in the middle of its own
        // notification unless the propagation holds on to it.
        std::shared_ptr<RecordingElement> released = c.releaseGrandchild ? grandchild : child;
        LogicalObject* parent = c.releaseGrandchild ? child.get() : root.get();
        const std::weak_ptr<RecordingElement> watched = released;
        (c.releaseGrandchild ? grandchild : child).reset();
        int handled = 0;
        Subscription subscription = released->SubscribePropertyChanged([&](const PropertyChangedEventArgs&) {
            ++handled;
            parent->RemoveLogicalChild(released.get());
            released.reset();
        });

        WriteProbe(*root, 7);

        // A lower bound, because removing the element takes the inherited value away and may raise
        // a further change.
        EXPECT_GE(handled, 1) << c.name;
        EXPECT_TRUE(watched.expired()) << c.name;
        EXPECT_EQ(ReadProbe(*below), 0) << c.name; // cut off from the root with the released element
    }
}

TEST(StyledObjectInheritance, OverrideChildrenAreVisitedAfterLogicalChildren)
{
    auto parent = MakeElement();
    auto first = MakeElement();
    auto borrowed = MakeElement();
    auto last = MakeElement();
    auto other = MakeElement();
    auto otherChild = MakeElement();
    parent->AddLogicalChild(first);
    parent->AddLogicalChild(borrowed);
    parent->AddLogicalChild(last);
    other->AddLogicalChild(otherChild);
    // The borrowed element keeps its logical place under the parent but inherits from the other
    // one, so it must leave the first list and join the second, behind the logical child.
    borrowed->SetInheritanceParentOverride(other.get());

    EXPECT_EQ(InheritanceChildrenOf(*parent), (std::vector<StyledObject*> { first.get(), last.get() }));
    EXPECT_EQ(InheritanceChildrenOf(*other), (std::vector<StyledObject*> { otherChild.get(), borrowed.get() }));
}

TEST(StyledObjectInheritance, VisitSkipsChildrenTheVisitorMovedAway)
{
    auto parent = MakeElement();
    auto first = MakeElement();
    auto second = MakeElement();
    StyledObject elsewhere;
    parent->AddLogicalChild(first);
    parent->AddLogicalChild(second);

    std::vector<StyledObject*> visited;
    auto visit = [&](PropertyObject& child) {
        visited.push_back(static_cast<StyledObject*>(&child));
        // Runs while the first child is being visited. The walk therefore has to check each
        // child's current inheritance parent just before visiting it; going by a list taken at the
        // start would still hand over the second.
        second->SetInheritanceParentOverride(&elsewhere);
    };
    parent->VisitInheritanceChildren(visit);

    EXPECT_EQ(visited, std::vector<StyledObject*> { first.get() });
}

TEST(StyledObjectInheritance, WeakLifetimeFollowsSharedOwnershipOrAToken)
{
    auto shared = MakeElement();
    std::weak_ptr<void> sharedLifetime = shared->GetWeakLifetime();
    // The untyped pointer holds the address of the PropertyObject base, so that is the type it can
    // be cast back to.
    EXPECT_EQ(sharedLifetime.lock().get(), static_cast<void*>(static_cast<PropertyObject*>(shared.get())));

    std::weak_ptr<void> first;
    std::weak_ptr<void> second;
    {
        // An object on the stack has no shared owner to observe, so its lifetime is followed
        // through a token that ends with it.
        StyledObject unshared;
        first = unshared.GetWeakLifetime();
        second = unshared.GetWeakLifetime();
        EXPECT_FALSE(first.expired());
        // With neither ordered before the other, both references share one control block: the
        // second call reuses the token of the first.
        EXPECT_FALSE(first.owner_before(second) || second.owner_before(first));
    }
    EXPECT_TRUE(first.expired());
    shared.reset();
    EXPECT_TRUE(sharedLifetime.expired());
}

TEST(StyledObjectInheritance, ExpireWeakLifetimeEndsHandedOutReferences)
{
    StyledObject object;
    std::weak_ptr<void> lifetime = object.GetWeakLifetime();
    // The object itself lives on; just the references handed out so far end early.
    object.ExpireWeakLifetime();
    EXPECT_TRUE(lifetime.expired());
}

TEST(StyledObjectInheritance, ParentLinksBelongToTheOwnerThread)
{
    StyledObject object;
    StyledObject target;
    std::string message;
    // The exception is caught inside the thread, since one that escaped would terminate the
    // program. The message is read after the join, so it needs no lock.
    std::thread([&] {
        try {
            object.SetInheritanceParentOverride(&target);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_FALSE(object.HasInheritanceParentOverride());
}

} // namespace
} // namespace Tovalin::Testing
