/*
 * Checks how an inheritable value travels through a tree of nodes: what a descendant reads, which
 * nodes are notified and how often, and what happens when a handler changes the tree or another
 * property during the walk. Tests build a small tree, change a value near the top and compare
 * reads with a log of notifications per node. Reads climb towards the ancestors while changes run
 * downwards, and both have to agree on where a node's own value ends the inheritance.
 */
#include "tests/properties/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace EngineTesting;

namespace {

// Counts the notifications each node receives for one property.
struct NotificationLog {
    // The callback captures the log and the node by reference, so the log must not move and each
    // watched node must outlive its subscription. Only the source of the latest notification is
    // kept, whereas the count adds up.
    void Watch(Node& node, const PropertyBase& property)
    {
        subscriptions.push_back(node.SubscribePropertyChanged(property, [this, &node](const PropertyChangedEventArgs& args) {
            ++counts[&node];
            sources[&node] = args.source;
        }));
    }
    int CountOf(const Node& node) const
    {
        // Uses find instead of the index operator, which would insert an entry and cannot be
        // called on a const map. A node that was never notified counts as 0.
        auto found = counts.find(&node);
        return found == counts.end() ? 0 : found->second;
    }

    std::vector<Subscription> subscriptions;
    std::map<const Node*, int> counts;
    std::map<const Node*, ValueSource> sources;
};

const StyledProperty<double>& FontSize() { return *Properties::FontSize(); }

} // namespace

TEST(InheritancePropagation, ReadsWalkUpToTheFirstAncestorWithAValueBeneathAnyAnimation)
{
    Node root;
    Node middle(&root);
    Node leaf(&middle);
    EXPECT_EQ(ValueOf(leaf, FontSize()), 12.0);
    SetLocal(root, FontSize(), Box(20.0));
    // The animation shows 30 on the root itself, but descendants inherit the value beneath it, so
    // the leaf still reads 20.
    root.SetValue(FontSize(), Box(30.0), ValueSource::Animation, ValueKind::Default, {});
    const EffectiveValue value = leaf.GetValue(FontSize());
    EXPECT_EQ(value.value.Unbox<double>(), 20.0);
    EXPECT_EQ(value.source, ValueSource::Inherited);
    EXPECT_EQ(value.kind, ValueKind::Inherited);
    EXPECT_EQ(value.entry, 0u);
}

TEST(InheritancePropagation, ChangeReachesEveryDescendantOnceExceptUnderAnOwnValue)
{
    Node root;
    Node middle(&root);
    Node leaf(&middle);
    Node shielded(&root);
    Node underShield(&shielded);
    SetLocal(shielded, FontSize(), Box(8.0));
    NotificationLog log;
    // Watching starts after shielded received its 8, so the log holds only what the change at the
    // root causes.
    for (Node* node : { &middle, &leaf, &shielded, &underShield })
        log.Watch(*node, FontSize());

    SetLocal(root, FontSize(), Box(16.0));
    EXPECT_EQ(log.CountOf(middle), 1);
    EXPECT_EQ(log.CountOf(leaf), 1);
    EXPECT_EQ(log.sources[&leaf], ValueSource::Inherited);
    // The value 8 stays in effect on shielded, so nothing changes for it or for the node beneath,
    // and both stay silent.
    EXPECT_EQ(log.CountOf(shielded), 0);
    EXPECT_EQ(log.CountOf(underShield), 0);
    EXPECT_EQ(ValueOf(leaf, FontSize()), 16.0);
    EXPECT_EQ(ValueOf(underShield, FontSize()), 8.0);
}

TEST(InheritancePropagation, NodeWithoutThePropertyPassesTheWalkOn)
{
    Special root;
    // This node does not carry the property, yet it lies on the only path from root to leaf, so
    // the 4 has to pass through it.
    Node plain(&root);
    Special leaf(&plain);
    NotificationLog log;
    log.Watch(leaf, *Properties::SpecialSize());
    SetLocal(root, *Properties::SpecialSize(), Box(4.0));
    EXPECT_EQ(log.CountOf(leaf), 1);
    EXPECT_EQ(ValueOf(leaf, *Properties::SpecialSize()), 4.0);
}

// A class whose own registration of an inheritable property does not inherit
// it ends the walk there even while it holds no value; a class that inherits
// it too, or does not carry it, passes the walk on.
TEST(InheritancePropagation, AnOwnerThatDoesNotInheritEndsTheWalkWithoutAValueOfItsOwn)
{
    struct Case {
        const char* label;
        bool specialInherits;
        double expected;
    };
    const Case cases[] = {
        { "special owner does not inherit", false, 2.0 },
        { "special owner inherits", true, 6.0 },
    };
    int registered = 0;
    for (const Case& c : cases) {
        // A running number gives the names EngineOwnerWalk0 and EngineOwnerWalk1, so each case
        // works on its own property with its own second owner.
        const std::string name = "EngineOwnerWalk" + std::to_string(registered++);
        const auto* property = StyledProperty<double>::Register<Node>(
            name.c_str(), StyledPropertyMetadata<double>(2.0, PropertyFlags { .Inherits = true }));
        property->AddOwner<Special>(StyledPropertyMetadata<double>(2.0, PropertyFlags { .Inherits = c.specialInherits }));
        Node root;
        Special middle(&root);
        Node leaf(&middle);
        // If the special owner does not inherit, the leaf's walk ends at middle and yields 2;
        // otherwise it goes on to the root and finds 6.
        SetLocal(root, *property, Box(6.0));

        EXPECT_EQ(ValueOf(leaf, *property), c.expected) << c.label;
        // The typed read has to give the same answer as the boxed one.
        EXPECT_EQ(leaf.GetValue<double>(*property), c.expected) << c.label;
    }
}

TEST(InheritancePropagation, WalkOfAnotherPropertyStartedInsideAWalkNestsAndBothFinish)
{
    Special root;
    Special middle(&root);
    Special leaf(&middle);
    NotificationLog special;
    special.Watch(middle, *Properties::SpecialSize());
    special.Watch(leaf, *Properties::SpecialSize());
    // The font walk's first step starts a walk of the other property.
    const Subscription nested = middle.SubscribePropertyChanged(FontSize(), [&](const PropertyChangedEventArgs&) {
        // The property starts at its default 1 and is set to 3 here, so the nested walk starts
        // once. The later font change finds 3 and does not start it again.
        if (ValueOf(root, *Properties::SpecialSize()) == 1.0)
            SetLocal(root, *Properties::SpecialSize(), Box(3.0));
    });

    // The walk reaches middle first. Its handler runs the other property's walk over the same
    // nodes to the end, and only then does the font walk go on to the leaf.
    SetLocal(root, FontSize(), Box(16.0));
    EXPECT_EQ(special.CountOf(middle), 1);
    EXPECT_EQ(special.CountOf(leaf), 1);
    EXPECT_EQ(ValueOf(leaf, *Properties::SpecialSize()), 3.0);
    EXPECT_EQ(ValueOf(leaf, FontSize()), 16.0);

    // Both walks are over: a later change walks afresh.
    NotificationLog font;
    font.Watch(leaf, FontSize());
    SetLocal(root, FontSize(), Box(18.0));
    EXPECT_EQ(font.CountOf(leaf), 1);
    EXPECT_EQ(ValueOf(leaf, FontSize()), 18.0);
}

TEST(InheritancePropagation, ParentChangeDropsAChildsCurrentValue)
{
    Node root;
    Node child(&root);
    child.SetCurrentValue(FontSize(), Box(40.0));
    EXPECT_EQ(ValueOf(child, FontSize()), 40.0);
    // The current value of 40 covers the inherited one only until that one changes. The new 18
    // removes it and the overridden mark with it.
    SetLocal(root, FontSize(), Box(18.0));
    EXPECT_EQ(ValueOf(child, FontSize()), 18.0);
    EXPECT_FALSE(child.GetValue(FontSize()).overridden);
}

TEST(InheritancePropagation, AnimatedDescendantGetsTheBaseValueSignalButNoPropertyChange)
{
    Node root;
    Node child(&root);
    Node grandchild(&child);
    // The animation's 50 hides what the child inherits, so its effective value stays the same
    // while its base value goes from 12 to 14.
    child.SetValue(FontSize(), Box(50.0), ValueSource::Animation, ValueKind::Default, {});
    NotificationLog log;
    log.Watch(child, FontSize());
    log.Watch(grandchild, FontSize());
    std::vector<double> baseValues;
    Subscription onBase = child.SubscribeBaseValueChanged(
        FontSize(), [&](const Internal::BaseValueChangedEventArgs& args) { baseValues.push_back(AsDouble(args.after.value)); });

    SetLocal(root, FontSize(), Box(14.0));
    EXPECT_EQ(log.CountOf(child), 0);
    EXPECT_EQ(baseValues, (std::vector<double> { 14.0 }));
    EXPECT_EQ(log.CountOf(grandchild), 1); // inherits the animated child's base value
    EXPECT_EQ(ValueOf(grandchild, FontSize()), 14.0);
}

TEST(InheritancePropagation, ManyDescendantsAreEachReevaluatedExactlyOnce)
{
    Node root;
    std::vector<std::unique_ptr<Node>> nodes;
    Node* parent = &root;
    for (int i = 0; i < 40; ++i) {
        // Every third node, from index 0 on, hangs directly under the root and the others continue
        // from the node before. This gives thirteen chains of three and one single node, so the
        // walk meets both breadth and depth.
        nodes.push_back(std::make_unique<Node>(i % 3 == 0 ? &root : parent));
        parent = nodes.back().get();
    }
    NotificationLog log;
    for (auto& node : nodes)
        log.Watch(*node, FontSize());
    SetLocal(root, FontSize(), Box(22.0));
    // A count of 0 would mean a branch was missed, and 2 that a node was reached twice.
    for (auto& node : nodes)
        EXPECT_EQ(log.CountOf(*node), 1);
}

TEST(InheritancePropagation, HandlerThatDestroysASiblingDuringTheWalkSkipsIt)
{
    Node root;
    auto first = std::make_unique<Node>(&root);
    auto second = std::make_unique<Node>(&root);
    int secondNotified = 0;
    Subscription onSecond = second->SubscribePropertyChanged([&](const PropertyChangedEventArgs&) { ++secondNotified; });
    // The walk is depth-first from the last child pushed, so the second child
    // is reached first; it destroys the first before its turn.
    Subscription destroyer = second->SubscribePropertyChanged([&](const PropertyChangedEventArgs&) { first.reset(); });
    // The reset runs the first child's destructor, which takes it out of the root's child list in
    // the middle of the walk. The walk must then pass over it without touching the destroyed node.
    EXPECT_NO_THROW(SetLocal(root, FontSize(), Box(11.0)));
    EXPECT_EQ(secondNotified, 1);
    EXPECT_EQ(first, nullptr);
}

TEST(InheritancePropagation, MovingUnderAnotherParentNotifiesOnlyWhenTheInheritedValueDiffers)
{
    Node left;
    Node right;
    Node same;
    SetLocal(left, FontSize(), Box(10.0));
    SetLocal(right, FontSize(), Box(24.0));
    SetLocal(same, FontSize(), Box(10.0));
    Node moving(&left);
    Node below(&moving);
    NotificationLog log;
    log.Watch(moving, FontSize());
    log.Watch(below, FontSize());

    // The new parent holds 10 just like the old one, so what the node inherits does not change and
    // no one is notified.
    moving.MoveTo(&same);
    EXPECT_EQ(log.CountOf(moving), 0);
    // Here the inherited value goes from 10 to 24, so the moved node and the one beneath it are
    // notified once each.
    moving.MoveTo(&right);
    EXPECT_EQ(log.CountOf(moving), 1);
    EXPECT_EQ(log.CountOf(below), 1);
    EXPECT_EQ(ValueOf(below, FontSize()), 24.0);
}
