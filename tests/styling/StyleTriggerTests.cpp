/*
 * Checks that conditional style rules attach to and detach from a control as the things they
 * depend on change. A test adds rules to a parent control, styles a child once through the engine,
 * then changes a class, pseudo-class, property or resource and reads the outcome from Width or
 * Height. Class and pseudo-class changes reach the engine through the test root, and work is
 * processed at once unless a batch is open. The last group uses a rule that upsets its own
 * condition, to pin down the limit on repeated processing and what is kept after it throws.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TrackedStyleCondition.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// A type of its own, so that rules for it match the styled child but not the plain Control it sits
// under.
class TriggerProbe : public Control {
};

// Hands the class and pseudo-class changes of its controls to the engine, as
// the window's style queue does before its own handling.
class TriggerTestRoot final : public Testing::InertVisualRoot {
public:
    // Not owned. It is null until a test sets it and is cleared again before the engine goes away.
    StyleEngine* engine = nullptr;

    // Passes on State updates of controls and drops the rest while still reporting them as
    // accepted. The first styling is therefore not automatic, and tests ask the engine for it
    // themselves.
    bool QueueStyleUpdate(LogicalObject& element, StyleUpdateScope, StyleUpdateReason reason, StyleStateChange change) override
    {
        auto* control = dynamic_cast<Control*>(&element);
        if (engine != nullptr && control != nullptr && reason == StyleUpdateReason::State)
            engine->OnStyleStateChanged(*control, change);
        return true;
    }
};

class StyleTriggers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the host is attached, so that no state change of the attached controls is
        // missed.
        root.engine = &engine;
        host->AttachToVisualRoot(&root);
        host->AddChild(target);
    }

    // The controls are destroyed before the engine, and the engine before the root. Clearing the
    // pointer first keeps late state changes from being passed on while that happens.
    void TearDown() override { root.engine = nullptr; }

    // The rules sit on the host and reach the target because it is the host's child.
    void AddRule(StyleRule rule) { host->GetOrCreateStyles().AddRule(std::move(rule)); }

    // Outside a batch the work is done before this returns, so a test can read the result on the
    // next line, and an exception from the processing comes out here.
    void Style() { engine.QueueRestyle(*target, true); }

    TriggerTestRoot root;
    StyleEngine engine { root };
    std::shared_ptr<Control> host = std::make_shared<Control>();
    std::shared_ptr<TriggerProbe> target = std::make_shared<TriggerProbe>();
};

// Leaves the name unset, which stands for any name of that kind. The scope is not chosen here, so
// the caller has to fill it in.
StyleDependency AnyNameDependency(StyleDependencyKind kind)
{
    StyleDependency dependency;
    dependency.kind = kind;
    return dependency;
}

TEST_F(StyleTriggers, PseudoClassChangesAttachAndDetachTheTrigger)
{
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().PseudoClass("pointerover")).AddSetter(Control::WidthProperty(), 42.0));
    Style();
    // Width reads as NaN while nothing sets it, so isnan is how these tests see that a rule is not
    // attached.
    EXPECT_TRUE(std::isnan(target->GetWidth()));

    target->SetPseudoClass("pointerover", true);
    EXPECT_EQ(target->GetWidth(), 42.0);

    target->SetPseudoClass("pointerover", false);
    EXPECT_TRUE(std::isnan(target->GetWidth()));
}

TEST_F(StyleTriggers, ATriggerBeatsAStyleAndLosesToALocalValue)
{
    // The trigger is declared before the plain style, so its later win cannot come from being the
    // last rule declared.
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().PseudoClass("pressed")).AddSetter(Control::WidthProperty(), 3.0));
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().Class("big")).AddSetter(Control::WidthProperty(), 2.0));
    target->AddClass("big");
    Style();
    EXPECT_EQ(target->GetWidth(), 2.0);

    target->SetPseudoClass("pressed", true);
    EXPECT_EQ(target->GetWidth(), 3.0);

    target->SetWidth(4.0);
    // The trigger is released and set off again after the local value was given, because a fresh
    // attachment is the moment at which it might override the 4.0.
    target->SetPseudoClass("pressed", false);
    target->SetPseudoClass("pressed", true);
    EXPECT_EQ(target->GetWidth(), 4.0);
}

TEST_F(StyleTriggers, AClassChangeRestylesTheControlItself)
{
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().Class("accent")).AddSetter(Control::WidthProperty(), 7.0));
    Style();
    ASSERT_TRUE(std::isnan(target->GetWidth()));

    // No restyle is asked for: the class change travels through the root to the engine, and its
    // effect is there when AddClass returns.
    target->AddClass("accent");
    EXPECT_EQ(target->GetWidth(), 7.0);

    target->RemoveClass("accent");
    EXPECT_TRUE(std::isnan(target->GetWidth()));
}

TEST_F(StyleTriggers, NestedBatchesProcessOnceWhenTheOutermostCloses)
{
    int evaluations = 0;
    auto predicate = [&evaluations](const Control& control) {
        ++evaluations;
        return control.HasPseudoClass("pressed") && control.HasPseudoClass("pointerover");
    };
    // The engine cannot look inside the predicate; it evaluates again on changes listed here, so
    // both names the predicate reads have to be declared.
    const StyleDependency dependencies[] = { StyleDependency::PseudoClass("pressed", StyleDependencyScope::Self),
        StyleDependency::PseudoClass("pointerover", StyleDependencyScope::Self) };
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().When(TrackedStyleCondition(predicate, dependencies)))
                .AddSetter(Control::WidthProperty(), 9.0));
    Style();
    // Styling has already run the predicate; from here on the count covers the batch alone.
    evaluations = 0;

    engine.BeginBatch();
    engine.BeginBatch();
    // Either change alone leaves the predicate false. Processed one by one they would cost two
    // evaluations; in the batch a single one sees both and attaches the rule.
    target->SetPseudoClass("pressed", true);
    target->SetPseudoClass("pointerover", true);
    engine.EndBatch();
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(std::isnan(target->GetWidth()));

    engine.EndBatch();
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(target->GetWidth(), 9.0);
}

TEST_F(StyleTriggers, AnUnbalancedBatchCloseThrowsAndChangesNothing)
{
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().PseudoClass("pressed")).AddSetter(Control::WidthProperty(), 5.0));
    Style();

    // The refused close must not leave the engine believing that a batch is open, or the change
    // below would be held back.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { engine.EndBatch(); }), "Unbalanced style update batch.");

    // Still idle: a change is processed at once.
    target->SetPseudoClass("pressed", true);
    EXPECT_EQ(target->GetWidth(), 5.0);
}

TEST_F(StyleTriggers, ANamedDependencyFiresOnlyForItsName)
{
    struct Case {
        const char* label;
        StyleDependency dependency;
        const char* changedClass;
        int expectedEvaluations;
    };
    // The last case watches a pseudo-class of the same name as the class that changes, so it must
    // stay at 0: kind and name both have to match.
    const Case cases[] = {
        { "named, same name", StyleDependency::Class("watched", StyleDependencyScope::LogicalParent), "watched", 1 },
        { "named, other name", StyleDependency::Class("watched", StyleDependencyScope::LogicalParent), "other", 0 },
        { "any name", AnyNameDependency(StyleDependencyKind::Class), "other", 1 },
        { "pseudo-class entry", StyleDependency::PseudoClass("watched", StyleDependencyScope::LogicalParent), "watched", 0 },
    };
    for (const Case& c : cases) {
        // Each case has its own root, engine and controls, so that no watch of an earlier case can
        // add to the count.
        TriggerTestRoot caseRoot;
        StyleEngine caseEngine(caseRoot);
        caseRoot.engine = &caseEngine;
        auto parent = std::make_shared<Control>();
        auto child = std::make_shared<TriggerProbe>();
        parent->AttachToVisualRoot(&caseRoot);
        parent->AddChild(child);
        int evaluations = 0;
        StyleDependency dependency = c.dependency;
        // Needed for the any-name case, which comes without a scope; for the others it repeats the
        // value they have.
        dependency.scope = StyleDependencyScope::LogicalParent;
        // The rule has no setter and its predicate stays false, since this test is about how often
        // the predicate runs and not about a result.
        parent->GetOrCreateStyles().AddRule(StyleRule(Selector::OfType<TriggerProbe>().When(TrackedStyleCondition::Make(
            [&evaluations](const Control&) {
                ++evaluations;
                return false;
            },
            dependency))));
        caseEngine.QueueRestyle(*child, true);
        evaluations = 0;

        parent->AddClass(c.changedClass);

        EXPECT_EQ(evaluations, c.expectedEvaluations) << c.label;
        caseRoot.engine = nullptr;
    }
}

TEST_F(StyleTriggers, PropertyDependenciesFollowTheWatchedObject)
{
    struct Case {
        const char* label;
        StyleDependency dependency;
    };
    // Setting the parent's height changes both its base and its effective value, so all four kinds
    // of dependency must react. A null property watches them all.
    const Case cases[] = {
        { "effective value of one property", StyleDependency::PropertyWithFlag(&Control::HeightProperty(), StyleDependencyScope::LogicalParent) },
        { "base value of one property", StyleDependency::Property(&Control::HeightProperty(), StyleDependencyScope::LogicalParent) },
        { "effective value of any property", StyleDependency::PropertyWithFlag(nullptr, StyleDependencyScope::LogicalParent) },
        { "base value of any property", StyleDependency::Property(nullptr, StyleDependencyScope::LogicalParent) },
    };
    for (const Case& c : cases) {
        TriggerTestRoot caseRoot;
        StyleEngine caseEngine(caseRoot);
        caseRoot.engine = &caseEngine;
        auto parent = std::make_shared<Control>();
        auto child = std::make_shared<TriggerProbe>();
        parent->AttachToVisualRoot(&caseRoot);
        parent->AddChild(child);
        parent->GetOrCreateStyles().AddRule(
            StyleRule(Selector::OfType<TriggerProbe>().When(TrackedStyleCondition::Make(
                          [](const Control& control) {
                              // The logical parent may be missing or something other than a
                              // Control; the cast gives null in both cases and the condition is
                              // then false.
                              const auto* owner = dynamic_cast<const Control*>(control.GetLogicalParent());
                              return owner != nullptr && owner->GetHeight() > 10.0;
                          },
                          c.dependency)))
                .AddSetter(Control::WidthProperty(), 11.0));
        caseEngine.QueueRestyle(*child, true);
        // The parent's height is still unset, which reads as NaN, and NaN > 10.0 is false, so the
        // rule starts detached.
        ASSERT_TRUE(std::isnan(child->GetWidth())) << c.label;

        parent->SetHeight(20.0);
        EXPECT_EQ(child->GetWidth(), 11.0) << c.label;
        // Going back below 10 shows that the watch outlives its first firing.
        parent->SetHeight(5.0);
        EXPECT_TRUE(std::isnan(child->GetWidth())) << c.label;
        caseRoot.engine = nullptr;
    }
}

// Many targets watch one control; dropping most of them, and restyling some
// of those left, must keep every remaining target, and only those, following it.
TEST_F(StyleTriggers, TargetsLeftWatchingASharedControlFollowItAfterOthersAreDropped)
{
    constexpr int ChildCount = 24;
    TriggerTestRoot caseRoot;
    StyleEngine caseEngine(caseRoot);
    caseRoot.engine = &caseEngine;
    auto parent = std::make_shared<Control>();
    parent->AttachToVisualRoot(&caseRoot);
    std::vector<std::shared_ptr<TriggerProbe>> children;
    for (int index = 0; index < ChildCount; ++index) {
        children.push_back(std::make_shared<TriggerProbe>());
        parent->AddChild(children.back());
    }
    std::vector<int> evaluations(ChildCount, 0);
    parent->GetOrCreateStyles().AddRule(
        StyleRule(Selector::OfType<TriggerProbe>().When(TrackedStyleCondition::Make(
                      [&](const Control& control) {
                          // The predicate is shared by all the children, so it finds the one being
                          // evaluated by address and counts it under its index.
                          for (int index = 0; index < ChildCount; ++index) {
                              if (children[static_cast<std::size_t>(index)].get() == &control)
                                  ++evaluations[static_cast<std::size_t>(index)];
                          }
                          return parent->HasPseudoClass("watched");
                      },
                      StyleDependency::PseudoClass("watched", StyleDependencyScope::LogicalParent))))
            .AddSetter(Control::WidthProperty(), 7.0));
    for (const auto& child : children)
        caseEngine.QueueRestyle(*child, true);

    // Every child but each fourth is dropped, the first ones last; each
    // fourth is restyled in between, so its watch is taken and made again.
    auto kept = [](int index) { return index % 4 == 1; };
    for (int index = ChildCount - 1; index >= 0; --index) {
        if (kept(index))
            caseEngine.QueueRestyle(*children[static_cast<std::size_t>(index)], true);
        else
            caseEngine.RemoveTarget(*children[static_cast<std::size_t>(index)], true);
    }
    // The first styling and the restyles in the loop have run the predicate too; clearing leaves
    // just the evaluations caused by the change below.
    std::fill(evaluations.begin(), evaluations.end(), 0);

    parent->SetPseudoClass("watched", true);

    for (int index = 0; index < ChildCount; ++index) {
        const auto& child = *children[static_cast<std::size_t>(index)];
        // A dropped child has to stay at 0 evaluations, which is stricter than an unchanged width:
        // a leftover watch would show here even if it had no visible effect.
        EXPECT_EQ(evaluations[static_cast<std::size_t>(index)], kept(index) ? 1 : 0) << "child " << index;
        EXPECT_EQ(child.GetWidth() == 7.0, kept(index)) << "child " << index;
    }
    parent->SetPseudoClass("watched", false);
    // The steps 0, 4, up to 20 plus 1 give exactly the kept children, the last being 21.
    for (int index = 0; index < ChildCount; index += 4)
        EXPECT_TRUE(std::isnan(children[static_cast<std::size_t>(index + 1)]->GetWidth())) << "child " << index + 1;
    caseRoot.engine = nullptr;
}

TEST_F(StyleTriggers, ADependencyOnAMissingRelativeRegistersNothing)
{
    // The target was created directly and not from a template, so it has no templated parent and
    // neither entry has an object to watch. The condition is still evaluated by the styling
    // itself, which is why the width becomes 1.0.
    const StyleDependency dependencies[] = {
        StyleDependency::PseudoClass("pressed", StyleDependencyScope::TemplatedParent),
        StyleDependency::PropertyWithFlag(&Control::HeightProperty(), StyleDependencyScope::TemplatedParent),
    };
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().When(
                          TrackedStyleCondition([](const Control&) { return true; }, dependencies)))
                .AddSetter(Control::WidthProperty(), 1.0));
    Style();

    const StyleTargetState* state = engine.FindState(*target);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->dependencies.empty());
    EXPECT_EQ(target->GetWidth(), 1.0);
}

TEST_F(StyleTriggers, ADynamicResourceOfAnActiveTriggerFollowsItsKey)
{
    AddRule(StyleRule(Selector::OfType<TriggerProbe>().PseudoClass("pressed"))
                .AddResourceSetter<double>(Control::WidthProperty(), NamedResourceReference { "TriggerWidth", 1 }));
    Style();
    target->SetPseudoClass("pressed", true);
    // Not found yet: the declaration holds no value and the default shows.
    EXPECT_TRUE(std::isnan(target->GetWidth()));

    // The key is added to the parent after the trigger became active. The failed lookup must
    // therefore still be followed, as nothing restyles the target here.
    host->GetOrCreateResources().Add(ResourceKey<double>("TriggerWidth"), 8.0);

    EXPECT_EQ(target->GetWidth(), 8.0);
}

// A rule whose frame sets the very width its condition rejects: every
// processing flips it.
class OscillatingTrigger : public StyleTriggers {
protected:
    void SetUp() override
    {
        StyleTriggers::SetUp();
        // With no width the condition holds and the frame sets 42. That change fires the
        // dependency on the control's own Width, the condition now fails and the frame is
        // detached, which brings back NaN and starts the round again. Odd processings attach and
        // even ones detach. Once settled is true the condition holds whatever the width is, and
        // the flipping stops.
        AddRule(StyleRule(Selector::OfType<TriggerProbe>().When(TrackedStyleCondition::Make(
                              [this](const Control& control) {
                                  ++evaluations;
                                  return settled || std::isnan(control.GetWidth());
                              },
                              StyleDependency::PropertyWithFlag(&Control::WidthProperty(), StyleDependencyScope::Self))))
                    .AddSetter(Control::WidthProperty(), 42.0));
    }

    // The flag and the real state of the frame must agree even after an exception has cut the
    // processing short, since later work starts from them.
    static void ExpectFramesMatchTheirFlags(const StyleTargetState& state)
    {
        for (const StyleRuleFrame& ruleFrame : state.ruleFrames)
            EXPECT_EQ(ruleFrame.active, ruleFrame.frame.IsAttached());
    }

    bool settled = false;
    int evaluations = 0;
};

TEST_F(OscillatingTrigger, StopsAtThe65thProcessingOfOneTarget)
{
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Style(); }), "Style trigger cycle or oscillation detected.");

    // 64 processings ran, each evaluating the rule once; the 65th did nothing.
    EXPECT_EQ(evaluations, 64);
    const StyleTargetState* state = engine.FindState(*target);
    ASSERT_NE(state, nullptr);
    ExpectFramesMatchTheirFlags(*state);
    // The exception must also clear the evaluating mark on its way out.
    EXPECT_FALSE(engine.IsEvaluating());
}

TEST_F(OscillatingTrigger, KeepsTheInterruptedWorkSoTheNextProcessingSettlesTheFrames)
{
    ASSERT_EQ(ExceptionMessageOf<std::logic_error>([&] { Style(); }), "Style trigger cycle or oscillation detected.");
    // The 64th processing detached the frame, though its condition holds.
    ASSERT_TRUE(std::isnan(target->GetWidth()));

    settled = true;
    // The batch is empty on purpose: nothing new is queued, so what its close processes is the
    // work left over from the exception. The condition now holds and one more processing attaches
    // the frame.
    engine.BeginBatch();
    engine.EndBatch();

    EXPECT_EQ(target->GetWidth(), 42.0);
    const StyleTargetState* state = engine.FindState(*target);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->ruleFrames.size(), 1u);
    EXPECT_TRUE(state->ruleFrames[0].active);
    ExpectFramesMatchTheirFlags(*state);
}

TEST_F(OscillatingTrigger, AFlippingTargetDoesNotStarveTheWorkOfOthers)
{
    // Aimed at a class that the flipping target lacks, while the oscillating rule matches
    // TriggerProbe and so leaves the plain control alone. The two share nothing but the engine's
    // pending work.
    AddRule(StyleRule(Selector::OfType<Control>().Class("other")).AddSetter(Control::HeightProperty(), 6.0));
    auto other = std::make_shared<Control>();
    other->AddClass("other");
    host->AddChild(other);

    // The other target's work lies under the flipping one's.
    engine.BeginBatch();
    // The work queued last is taken first, so the flipping target uses up its limit and throws
    // before the other one has had a turn. That is why the other height is still NaN after the
    // first close.
    engine.QueueRestyle(*other, true);
    engine.QueueRestyle(*target, true);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { engine.EndBatch(); }), "Style trigger cycle or oscillation detected.");
    EXPECT_TRUE(std::isnan(other->GetHeight()));

    // Still flipping: the next processing refuses it again, but only after
    // the other target's work.
    engine.BeginBatch();
    // Nothing is queued in this batch, so the height of 6.0 comes from work that survived the
    // first exception.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { engine.EndBatch(); }), "Style trigger cycle or oscillation detected.");
    EXPECT_EQ(other->GetHeight(), 6.0);
}

} // namespace
} // namespace Tovalin
