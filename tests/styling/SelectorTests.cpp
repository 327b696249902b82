/*
 * Checks how a Selector picks controls, how its specificity is counted, and how style conditions
 * declare what they depend on. A selector gives two separate answers: Matches covers type,
 * classes, parent and ancestors, while ConditionsHold covers pseudo-classes and added conditions,
 * which can change from moment to moment. Conditions pair a predicate with dependencies, and a
 * dependency's scope names the related element to look at. Most tests are tables of cases run
 * against a small tree of controls, with the case name added to any failure.
 */
#include "tovalin/styling/Selector.h"

#include "tovalin/controls/Control.h"
#include "tovalin/runtime/StringInterner.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Empty on purpose: the tests need nothing but their types and the inheritance from SelectorButton
// to SelectorAccentButton, which tells an exact type test from one that accepts derived controls.
class SelectorButton : public Control {};
class SelectorAccentButton : public SelectorButton {};
class SelectorPanel : public Control {};

// panel > holder > button, the button an accent button with the class
// "accent" and the pseudo-class "pressed".
struct SelectorTree {
    std::shared_ptr<SelectorPanel> panel = std::make_shared<SelectorPanel>();
    std::shared_ptr<Control> holder = std::make_shared<Control>();
    std::shared_ptr<SelectorAccentButton> button = std::make_shared<SelectorAccentButton>();
    // Not added to the tree, so it serves as an element without a parent. It also lacks the accent
    // type, class and pseudo-class of the button.
    std::shared_ptr<SelectorButton> lone = std::make_shared<SelectorButton>();

    SelectorTree()
    {
        panel->AddChild(holder);
        holder->AddChild(button);
        button->AddClass("accent");
        button->SetPseudoClass("pressed", true);
    }
};

// The predicate and the declared dependency must name the same class: one computes the answer, the
// other says which change can alter it. The name is captured by copy because the condition
// outlives this call's argument.
TrackedStyleCondition SelectorClassCondition(const std::string& name)
{
    return TrackedStyleCondition::Make([name](const Control& control) { return control.HasClass(name); },
        StyleDependency::Class(name, StyleDependencyScope::Self));
}

TEST(Selector, SpecificityCountsTypesParentsAncestorsAndNewClassesOnly)
{
    struct Case {
        const char* name;
        std::function<Selector()> build;
        std::int32_t specificity;
        std::size_t classes;
        std::size_t conditions;
    };
    // The type, the parent test and each ancestor test add 1, a new class adds 100, and conditions
    // add nothing. The last row is thus 1 + 1 + 1 + 100 = 103. A repeated class is stored and
    // counted once, hence 101 and not 201.
    const Case cases[] = {
        { "no type test", [] { return Selector(); }, 0, 0, 0 },
        { "type", [] { return Selector::OfType<SelectorButton>(); }, 1, 0, 0 },
        { "class added twice", [] { return Selector::OfType<SelectorButton>().Class("accent").Class("accent"); }, 101, 1, 0 },
        { "two classes", [] { return Selector::OfType<SelectorButton>().Class("accent").Class("wide"); }, 201, 2, 0 },
        { "pseudo-class", [] { return Selector::OfType<SelectorButton>().PseudoClass("pressed"); }, 1, 0, 1 },
        { "when", [] { return Selector::OfType<SelectorButton>().When(SelectorClassCondition("accent")); }, 1, 0, 1 },
        { "child of", [] { return Selector::OfType<SelectorButton>().ChildOf<SelectorPanel>(); }, 2, 0, 0 },
        { "descendant of twice",
            [] { return Selector::OfType<SelectorButton>().DescendantOf<SelectorPanel>().DescendantOf<Control>(); }, 3, 0, 0 },
        { "everything",
            [] {
                return Selector::OfType<SelectorButton>().ChildOf<Control>().DescendantOf<SelectorPanel>().Class("accent").PseudoClass("pressed");
            },
            103, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Selector selector = c.build();
        EXPECT_EQ(selector.GetSpecificity(), c.specificity);
        EXPECT_EQ(selector.GetClasses().size(), c.classes);
        EXPECT_EQ(selector.GetConditions().size(), c.conditions);
    }
}

TEST(Selector, PseudoClassAddsOneTrackedConditionOnTheControlItself)
{
    const Selector selector = Selector::OfType<SelectorButton>().PseudoClass("pressed");
    EXPECT_EQ(selector.GetTargetType(), &typeid(SelectorButton));
    // Fatal, because the next line indexes the first condition.
    ASSERT_EQ(selector.GetConditions().size(), 1u);
    const auto dependencies = selector.GetConditions()[0].GetDependencies();
    ASSERT_EQ(dependencies.size(), 1u);
    // A pseudo-class is identified by its interned name, so the property pointer stays null and
    // the flag 0.
    EXPECT_EQ(dependencies[0].property, nullptr);
    EXPECT_EQ(dependencies[0].kind, StyleDependencyKind::PseudoClass);
    EXPECT_EQ(dependencies[0].scope, StyleDependencyScope::Self);
    EXPECT_EQ(dependencies[0].flag, 0);
    EXPECT_EQ(dependencies[0].name, StringInterner::TryFind("pressed"));
}

TEST(Selector, MatchesStructureAndTellsConditionsApart)
{
    SelectorTree tree;
    struct Case {
        const char* name;
        Selector selector;
        const Control* element;
        // The two results are independent. A selector without conditions reports that its
        // conditions hold even where the structure does not match, so a caller needs both answers.
        bool matches;
        bool conditionsHold;
    };
    // Most rows start from Control, which any element here satisfies, so a refusal comes from the
    // one test the row is named after.
    const Case cases[] = {
        { "base type accepts a derived control", Selector::OfType<SelectorButton>(), tree.button.get(), true, true },
        { "derived type refuses its base", Selector::OfType<SelectorAccentButton>(), tree.lone.get(), false, true },
        { "Control accepts any control", Selector::OfType<Control>(), tree.panel.get(), true, true },
        { "carried class", Selector::OfType<Control>().Class("accent"), tree.button.get(), true, true },
        { "every class is required", Selector::OfType<Control>().Class("accent").Class("wide"), tree.button.get(), false, true },
        { "class on another control", Selector::OfType<Control>().Class("accent"), tree.holder.get(), false, true },
        { "parent of the wrong type", Selector::OfType<Control>().ChildOf<SelectorPanel>(), tree.button.get(), false, true },
        { "parent of the right type", Selector::OfType<Control>().ChildOf<SelectorPanel>(), tree.holder.get(), true, true },
        { "no parent for a parent test", Selector::OfType<Control>().ChildOf<Control>(), tree.lone.get(), false, true },
        { "no parent for an ancestor test", Selector::OfType<Control>().DescendantOf<Control>(), tree.panel.get(), false, true },
        { "ancestor two levels up", Selector::OfType<Control>().DescendantOf<SelectorPanel>(), tree.button.get(), true, true },
        { "the element itself is no ancestor", Selector::OfType<Control>().DescendantOf<SelectorPanel>(), tree.panel.get(), false,
            true },
        { "ancestor tests in any order",
            Selector::OfType<Control>().DescendantOf<SelectorPanel>().DescendantOf<Control>(), tree.button.get(), true, true },
        { "missing ancestor", Selector::OfType<Control>().DescendantOf<SelectorButton>(), tree.button.get(), false, true },
        { "pseudo-class set", Selector::OfType<Control>().PseudoClass("pressed"), tree.button.get(), true, true },
        { "pseudo-class not set: structure still matches", Selector::OfType<Control>().PseudoClass("pressed"), tree.holder.get(),
            true, false },
        { "every condition must hold",
            Selector::OfType<Control>().PseudoClass("pressed").When(SelectorClassCondition("wide")), tree.button.get(), true, false },
        { "when condition holds", Selector::OfType<Control>().When(SelectorClassCondition("accent")), tree.button.get(), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.selector.Matches(*c.element), c.matches);
        EXPECT_EQ(c.selector.ConditionsHold(*c.element), c.conditionsHold);
    }
}

TEST(Selector, ConditionsFollowThePseudoClassesOfTheMoment)
{
    SelectorTree tree;
    const Selector selector = Selector::OfType<SelectorButton>().PseudoClass("pressed");
    EXPECT_TRUE(selector.ConditionsHold(*tree.button));
    // The same selector object is asked again: the answer is worked out from the control's current
    // state and not remembered from the first call.
    tree.button->SetPseudoClass("pressed", false);
    EXPECT_FALSE(selector.ConditionsHold(*tree.button));
}

TEST(Selector, CopiesKeepEveryTestAndTheSpecificity)
{
    SelectorTree tree;
    // Uses one test of each structural kind plus a condition, so a member forgotten in a copy or
    // move would show. Specificity is 1 + 1 + 1 + 100 = 103; the pseudo-class adds nothing.
    Selector original = Selector::OfType<Control>().ChildOf<Control>().DescendantOf<SelectorPanel>().Class("accent").PseudoClass("pressed");
    const Selector copy = original;
    // The copy is made first, since the original must not be relied on after the move.
    const Selector moved = std::move(original);
    for (const Selector* selector : { &copy, &moved }) {
        EXPECT_EQ(selector->GetSpecificity(), 103);
        EXPECT_TRUE(selector->Matches(*tree.button));
        // The holder has a fitting parent and ancestor and fails on the missing class alone, so
        // this notices if the classes were lost.
        EXPECT_FALSE(selector->Matches(*tree.holder));
        EXPECT_TRUE(selector->ConditionsHold(*tree.button));
    }
}

TEST(Selector, WhenTakesTheConditionAndLeavesTheArgumentEmpty)
{
    TrackedStyleCondition condition = SelectorClassCondition("accent");
    Selector selector = Selector::OfType<Control>();
    selector.When(std::move(condition));
    // Reads the moved-from condition deliberately: its emptiness is part of what is promised here,
    // with neither a predicate nor dependencies left behind.
    EXPECT_FALSE(condition.GetPredicate());
    EXPECT_TRUE(condition.GetDependencies().empty());
    ASSERT_EQ(selector.GetConditions().size(), 1u);
    EXPECT_EQ(selector.GetConditions()[0].GetDependencies()[0].kind, StyleDependencyKind::Class);
}

TEST(Selector, EmptyNamesAndIncompleteConditionsAreRefused)
{
    const StyleDependency dependency = StyleDependency::Class("accent", StyleDependencyScope::Self);
    // A valid predicate, so that in the last row the missing dependency is the one thing to
    // refuse.
    const auto accepts = [](const Control&) { return true; };
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The row with both parts missing fixes the order of the checks: the predicate is tested
    // before the dependencies. The texts are compared exactly, so rewording a message means
    // changing it here too.
    const Case cases[] = {
        { "selector class", [] { Selector::OfType<Control>().Class(""); }, "A selector class requires a non-empty name." },
        { "selector pseudo-class", [] { Selector::OfType<Control>().PseudoClass(""); },
            "A pseudo-class condition requires a non-empty name." },
        { "class dependency", [] { StyleDependency::Class("", StyleDependencyScope::Self); }, "A class dependency requires a non-empty name." },
        { "pseudo-class dependency", [] { StyleDependency::PseudoClass("", StyleDependencyScope::LogicalParent); },
            "A pseudo-class dependency requires a non-empty name." },
        { "no predicate", [&] { TrackedStyleCondition::Make(nullptr, dependency); }, "A tracked style condition requires a predicate." },
        { "no predicate wins over no dependency", [] { TrackedStyleCondition(nullptr, {}); },
            "A tracked style condition requires a predicate." },
        { "no dependency", [&] { TrackedStyleCondition(accepts, {}); },
            "A tracked style condition must declare at least one dependency." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(c.call), c.message);
    }
}

TEST(StyleDependency, MakersFillEachKindsFields)
{
    const PropertyBase* width = &Control::WidthProperty();
    // Names are compared by interned id, so the makers must arrive at the same id as this direct
    // call.
    const StringInternerId accent = StringInterner::Intern("accent");
    struct Case {
        const char* name;
        StyleDependency made;
        StyleDependency expected;
    };
    // Expected values list property, kind, scope, flag and name in that order. Flag 1 separates a
    // dependency on the effective value from one on the base value, and a null property with that
    // flag stands for any property. Class and pseudo-class rows carry a name, property rows have 0
    // there.
    const Case cases[] = {
        { "class", StyleDependency::Class("accent", StyleDependencyScope::LogicalAncestor),
            { nullptr, StyleDependencyKind::Class, StyleDependencyScope::LogicalAncestor, 0, accent } },
        { "pseudo-class", StyleDependency::PseudoClass("accent", StyleDependencyScope::TemplatedParent),
            { nullptr, StyleDependencyKind::PseudoClass, StyleDependencyScope::TemplatedParent, 0, accent } },
        { "property: base value", StyleDependency::Property(width, StyleDependencyScope::LogicalParent),
            { width, StyleDependencyKind::Property, StyleDependencyScope::LogicalParent, 0, 0 } },
        { "property: effective value", StyleDependency::PropertyWithFlag(width, StyleDependencyScope::Self),
            { width, StyleDependencyKind::Property, StyleDependencyScope::Self, 1, 0 } },
        { "any property", StyleDependency::PropertyWithFlag(nullptr, StyleDependencyScope::Self),
            { nullptr, StyleDependencyKind::Property, StyleDependencyScope::Self, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.made.property, c.expected.property);
        EXPECT_EQ(c.made.kind, c.expected.kind);
        EXPECT_EQ(c.made.scope, c.expected.scope);
        EXPECT_EQ(c.made.flag, c.expected.flag);
        EXPECT_EQ(c.made.name, c.expected.name);
    }
}

TEST(StyleDependency, ScopesNameTheRelatedElementsThemePredicatesTest)
{
    SelectorTree tree;
    // Its logical parent is the holder, but its templated parent is the button, which is a sibling
    // in the tree. The two scopes therefore lead to different elements.
    auto templated = std::make_shared<Control>();
    tree.holder->AddChild(templated);
    templated->SetTemplatedParent(tree.button.get());
    // Compares by address. With nullptr the test can never succeed, since a reference has no null
    // address, so those rows expect false.
    const auto is = [](const Control* expected) {
        return [expected](const StyledObject& element) { return &element == expected; };
    };
    // The test receives a StyledObject, so the panel type has to be found by a dynamic_cast.
    const auto isPanel = [](const StyledObject& element) { return dynamic_cast<const SelectorPanel*>(&element) != nullptr; };
    struct Case {
        const char* name;
        const Control* element;
        StyleDependencyScope scope;
        std::function<bool(const StyledObject&)> test;
        // LogicalAncestor can stand for several elements, so it resolves to null, yet the test may
        // still succeed on one of them. From the button the search passes the holder and reaches
        // the panel.
        const StyledObject* resolved;
        bool satisfied;
    };
    // The last row uses a code outside the scopes named here. It resolves to nothing and is not
    // satisfied, although its test would accept the element itself.
    const Case cases[] = {
        { "self", tree.button.get(), StyleDependencyScope::Self, is(tree.button.get()), tree.button.get(), true },
        { "logical parent", tree.button.get(), StyleDependencyScope::LogicalParent, is(tree.holder.get()), tree.holder.get(), true },
        { "no logical parent", tree.panel.get(), StyleDependencyScope::LogicalParent, is(nullptr), nullptr, false },
        { "templated parent", templated.get(), StyleDependencyScope::TemplatedParent, is(tree.button.get()), tree.button.get(), true },
        { "no templated parent", tree.button.get(), StyleDependencyScope::TemplatedParent, is(nullptr), nullptr, false },
        { "an ancestor further up", tree.button.get(), StyleDependencyScope::LogicalAncestor, isPanel, nullptr, true },
        { "the element is no ancestor of itself", tree.panel.get(), StyleDependencyScope::LogicalAncestor, isPanel, nullptr, false },
        { "unknown code", tree.button.get(), static_cast<StyleDependencyScope>(7), is(tree.button.get()), nullptr, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveRelativeElement(*c.element, c.scope), c.resolved);
        EXPECT_EQ(RelatedElementSatisfies(*c.element, c.scope, c.test), c.satisfied);
    }
}

TEST(TrackedStyleCondition, KeepsEveryDependencyInTheGivenOrder)
{
    // Three different kinds, so a lost or swapped entry is visible from the field checked at its
    // position.
    const StyleDependency dependencies[] = {
        StyleDependency::Class("first", StyleDependencyScope::Self),
        StyleDependency::PseudoClass("second", StyleDependencyScope::LogicalParent),
        StyleDependency::Property(&Control::WidthProperty(), StyleDependencyScope::TemplatedParent),
    };
    // The predicate's answer plays no part: the test reads the stored dependencies and does not
    // evaluate the condition.
    const TrackedStyleCondition condition([](const Control&) { return false; }, dependencies);
    ASSERT_EQ(condition.GetDependencies().size(), 3u);
    EXPECT_EQ(condition.GetDependencies()[0].name, StringInterner::TryFind("first"));
    EXPECT_EQ(condition.GetDependencies()[1].kind, StyleDependencyKind::PseudoClass);
    EXPECT_EQ(condition.GetDependencies()[2].property, &Control::WidthProperty());
}

} // namespace
} // namespace Tovalin
