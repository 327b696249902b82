/*
 * Checks how the style engine turns themes, sheets, pseudo-classes and resources into property
 * values on a control. The fixture places a target under a host and a root, and tests arrange
 * rules on either before calling Apply. With rebuild the engine collects the matching rules again;
 * without it, it updates the triggers and the theme's own setters of a state it already has.
 * Results are read from the target's Level and Width and from the engine's per-target state, whose
 * frames carry the applied values. Table-driven tests replace host and target for each case but
 * keep the one engine, so they call DetachAll between cases.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeFrameworkApplicationScope.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Named, not anonymous, so that type and property names read plainly in messages.
namespace Tovalin::StyleEngineTesting {

using Testing::ExceptionMessageOf;

// A control whose change notification can be made to fail, to break an
// effective-value commit half way.
class StyleProbe : public Control {
public:
    // Registered once, on first use, with 0.0 as the default. Tests read a Level of 0 as "no style
    // is in force", so expected styled values should differ from it.
    static const StyledProperty<double>& LevelProperty()
    {
        // Negative levels are refused, so a frame carrying one fails to attach.
        static const auto* property = StyledProperty<double>::Register<StyleProbe>(
            "Level", StyledPropertyMetadata<double>(0.0).SetValidator([](const double& value) { return value >= 0; }));
        return *property;
    }

    double Level() const { return GetValue<double>(LevelProperty()); }
    ValueSource LevelSource() const { return GetValue(LevelProperty()).source; }

    // Runs after a change was committed.
    std::function<void(const PropertyChangedEventArgs&)> changed;
    // Runs before a change is committed; throwing refuses the whole change.
    std::function<void(const PropertyChangedEventArgs&)> validate;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override
    {
        // The base class handles the change first. A hook that throws therefore interrupts the
        // notification after the value is committed and after the control's own handling.
        Control::OnPropertyChanged(args);
        if (changed)
            changed(args);
    }

    bool RequiresPreparedChange(const PropertyBase& property) const override
    {
        // Asks for a prepared change while the hook is set, so that the change is validated before
        // it is committed. Without the hook the control keeps its normal path.
        return validate != nullptr || Control::RequiresPreparedChange(property);
    }

    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override
    {
        Control::ValidatePropertyChange(args);
        if (validate)
            validate(args);
    }
};

// A property that only this control has, to test applicability.
class OtherProbe : public Control {
public:
    static const StyledProperty<double>& ExtraProperty()
    {
        static const auto* property = StyledProperty<double>::Register<OtherProbe>("Extra", StyledPropertyMetadata<double>(0.0));
        return *property;
    }
};

// Puts the level in a setter of the theme itself, which ends up in the theme frame with source
// ControlTheme. A rule added to a theme is different: it goes into the theme's sheet and competes
// with other rules.
std::shared_ptr<ControlTheme> ThemeWithLevel(double level)
{
    auto theme = std::make_shared<ControlTheme>();
    theme->AddSetter(StyleProbe::LevelProperty(), level);
    return theme;
}

StyleRule LevelRule(Selector selector, double level)
{
    StyleRule rule(std::move(selector));
    rule.AddSetter(StyleProbe::LevelProperty(), level);
    return rule;
}

// Counts the current theme frame together with retired ones that are still attached. During a swap
// both themes can be attached, so a result of 1 shows that a single theme is in force, and 2 would
// mean a mix.
std::size_t AttachedThemeFrames(const StyleTargetState& state)
{
    std::size_t count = state.themeFrame.IsAttached() ? 1 : 0;
    for (const FrameHandle& handle : state.retiredHandles)
        count += handle.IsAttached() ? 1 : 0;
    return count;
}

// Public: the case tables arrange through a reference to the fixture.
class StyleEngineTest : public ::testing::Test {
public:
    // Also called by hand in the table tests after they replace host and target. It applies no
    // styles, so a test can finish its arrangement first.
    void SetUp() override
    {
        host->AttachToVisualRoot(&root);
        host->AddChild(target);
    }

    void AddHostRule(StyleRule rule) { host->GetOrCreateStyles().AddRule(std::move(rule)); }
    void AddOwnRule(StyleRule rule) { target->GetOrCreateStyles().AddRule(std::move(rule)); }
    void Apply(bool rebuild = true) { engine.ApplyStyles(*target, rebuild); }
    // For tests in which the target must have a state. A control with nothing to apply has none,
    // and tests of that case call FindState themselves.
    StyleTargetState& State()
    {
        StyleTargetState* state = engine.FindState(*target);
        EXPECT_NE(state, nullptr);
        return *state;
    }

    Testing::InertVisualRoot root;
    // Bound to the root, which is declared above it so that it exists first and is destroyed
    // later.
    StyleEngine engine { root };
    std::shared_ptr<Control> host = std::make_shared<Control>();
    std::shared_ptr<StyleProbe> target = std::make_shared<StyleProbe>();
    // Published on this thread while set, for cases with application sheets.
    std::unique_ptr<Testing::FakeFrameworkApplicationScope> application;
};

// Builds the sources up one at a time as levels 1, 2, 3 and 4, then takes them away again. Each
// removal must uncover the value beneath it: clearing the local 4 gives 3, and releasing the
// pseudo-class gives 2.
TEST_F(StyleEngineTest, ThemeLosesToStyleWhichLosesToTriggerWhichLosesToLocal)
{
    target->SetControlTheme(ThemeWithLevel(1));
    Apply();
    EXPECT_EQ(target->Level(), 1.0);
    EXPECT_EQ(target->LevelSource(), ValueSource::ControlTheme);

    // The trigger comes from farther away than the style and still wins.
    AddOwnRule(LevelRule(Selector::OfType<StyleProbe>(), 2));
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>().PseudoClass("pressed"), 3));
    Apply();
    EXPECT_EQ(target->Level(), 2.0);
    EXPECT_EQ(target->LevelSource(), ValueSource::Style);

    target->SetPseudoClass("pressed", true);
    // No rebuild is needed, because the trigger rule was collected by the Apply before it and only
    // its activity changes.
    Apply(false);
    EXPECT_EQ(target->Level(), 3.0);
    EXPECT_EQ(target->LevelSource(), ValueSource::Trigger);

    // A local value takes effect without the engine, so no Apply follows. Clearing it names the
    // Local source, which leaves the style values below it in place.
    target->SetValue(StyleProbe::LevelProperty(), 4.0);
    EXPECT_EQ(target->Level(), 4.0);
    target->ClearValue(StyleProbe::LevelProperty(), ValueSource::Local);
    EXPECT_EQ(target->Level(), 3.0);

    target->SetPseudoClass("pressed", false);
    Apply(false);
    EXPECT_EQ(target->Level(), 2.0);
}

// Rules of one value source compete by depth, specificity, chain index,
// declaration order and setter position, in that order.
TEST_F(StyleEngineTest, OrdersStyleValuesByDepthSpecificityAndDeclaration)
{
    struct Case {
        const char* name;
        std::function<void(StyleEngineTest&)> arrange;
        double expected;
    };
    const Case cases[] = {
        { "more specific rule declared first wins",
            [](StyleEngineTest& t) {
                // The class condition makes the first rule more specific, so 5 wins although 6 is
                // declared later. With equal specificity, as in the next case, the later
                // declaration wins.
                t.target->AddClass("accent");
                t.AddHostRule(LevelRule(Selector::OfType<StyleProbe>().Class("accent"), 5));
                t.AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 6));
            },
            5 },
        { "equal specificity: the later declaration wins",
            [](StyleEngineTest& t) {
                t.AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
                t.AddHostRule(LevelRule(Selector::OfType<Control>(), 6));
            },
            6 },
        { "the target's own sheet beats a more specific ancestor rule",
            [](StyleEngineTest& t) {
                // Depth is compared before specificity: the target's own sheet is nearer than the
                // host's, so the accent class does not help the host's rule.
                t.target->AddClass("accent");
                t.AddHostRule(LevelRule(Selector::OfType<StyleProbe>().Class("accent"), 5));
                t.AddOwnRule(LevelRule(Selector::OfType<StyleProbe>(), 6));
            },
            6 },
        { "an ancestor's sheet beats the target's control theme rules",
            [](StyleEngineTest& t) {
                // Two class conditions make the theme's rule the more specific one by far. It
                // still loses, because rules from the target's control theme rank behind those of
                // ancestor sheets.
                auto theme = std::make_shared<ControlTheme>();
                theme->AddRule(LevelRule(Selector::OfType<StyleProbe>().Class("x").Class("y"), 5));
                t.target->AddClass("x");
                t.target->AddClass("y");
                t.target->SetControlTheme(theme);
                t.AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 6));
            },
            6 },
        { "an ancestor's control theme rule styles the target",
            [](StyleEngineTest& t) {
                // The target has no theme of its own here, so 5 can come only from the host's
                // theme, whose rules reach descendants as well.
                auto hostTheme = std::make_shared<ControlTheme>();
                hostTheme->AddRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
                t.host->SetControlTheme(hostTheme);
            },
            5 },
        { "an ancestor's control theme rule loses to a less specific sheet rule",
            [](StyleEngineTest& t) {
                auto hostTheme = std::make_shared<ControlTheme>();
                hostTheme->AddRule(LevelRule(Selector::OfType<StyleProbe>().Class("accent"), 5));
                t.host->SetControlTheme(hostTheme);
                t.target->AddClass("accent");
                t.AddHostRule(LevelRule(Selector::OfType<Control>(), 6));
            },
            6 },
        { "a derived theme's rule beats its base theme's rule",
            [](StyleEngineTest& t) {
                auto base = std::make_shared<ControlTheme>();
                base->AddRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
                auto derived = std::make_shared<ControlTheme>();
                derived->AddRule(LevelRule(Selector::OfType<StyleProbe>(), 6));
                derived->SetExtends(base);
                t.target->SetControlTheme(derived);
            },
            6 },
        { "a derived theme's rule beats a base rule declared later",
            [](StyleEngineTest& t) {
                // The base's rule for 5 stands second in its sheet and the derived rule for 6
                // first in its own, so declaration order alone would pick 5. Chain index is
                // compared earlier and favours the derived theme.
                auto derived = std::make_shared<ControlTheme>();
                derived->AddRule(LevelRule(Selector::OfType<StyleProbe>(), 6));
                auto base = std::make_shared<ControlTheme>();
                base->AddRule(LevelRule(Selector::OfType<Control>(), 4));
                base->AddRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
                derived->SetExtends(base);
                t.target->SetControlTheme(derived);
            },
            6 },
        { "application styles beat a more specific application theme style",
            [](StyleEngineTest& t) {
                // The application has to exist before Apply, since its sheets are found only while
                // this scope is published.
                t.application = std::make_unique<Testing::FakeFrameworkApplicationScope>();
                t.target->AddClass("accent");
                t.application->themePackage.GetStyles().AddRule(
                    LevelRule(Selector::OfType<StyleProbe>().Class("accent"), 5));
                t.application->styles.AddRule(LevelRule(Selector::OfType<Control>(), 6));
            },
            6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with fresh controls, so that classes, themes and sheets of the last
        // case cannot affect the order. SetUp then links them to the shared root.
        host = std::make_shared<Control>();
        target = std::make_shared<StyleProbe>();
        SetUp();
        c.arrange(*this);
        Apply();
        EXPECT_EQ(target->Level(), c.expected);
        // Takes the frames off before the controls are replaced. The default of 0 read afterwards
        // shows that no value stays behind.
        engine.DetachAll();
        EXPECT_EQ(target->Level(), 0.0);
        // Withdraws the application sheets, which would otherwise take part in a later case.
        application.reset();
    }
}

TEST_F(StyleEngineTest, ThemeChainRulesGetChainIndicesFromTheRootMostBase)
{
    std::shared_ptr<ControlTheme> themes[3];
    for (int i = 0; i < 3; ++i) {
        themes[i] = std::make_shared<ControlTheme>();
        themes[i]->AddRule(LevelRule(Selector::OfType<StyleProbe>(), i));
        // Each theme extends the one before it, so themes[0] is the root-most base with chain
        // index 0 and themes[2] the most derived with index 2. The higher index wins between
        // themes of one chain.
        if (i > 0)
            themes[i]->SetExtends(themes[i - 1]);
    }
    // Collecting takes the theme as an argument, so it need not be set on the target, and no state
    // or frame is needed to look at the result.
    const StyleCandidateList list = engine.CollectCandidates(*target, themes[2]);
    ASSERT_EQ(list.size(), 3u);
    // Target and host, so n = 2: control theme rules of the target sit at depth n + 2.
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].sheet, &themes[i]->GetStyleSheet());
        EXPECT_EQ(list[i].chainIndex, i);
        EXPECT_EQ(list[i].depth, 4u);
        EXPECT_TRUE(list[i].fromTheme);
    }
}

TEST_F(StyleEngineTest, RuleWithTwoClassesIsFoundThroughItsFirstAndNeedsBoth)
{
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>().Class("first").Class("second"), 5));
    // The second class alone yields no candidate. Adding the first lets the lookup reach the rule,
    // and the match then also finds the second.
    target->AddClass("second");
    EXPECT_TRUE(engine.CollectCandidates(*target, nullptr).empty());
    target->AddClass("first");
    EXPECT_EQ(engine.CollectCandidates(*target, nullptr).size(), 1u);
}

TEST_F(StyleEngineTest, RestyleWithUnchangedRulesKeepsEveryFrame)
{
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
    target->SetControlTheme(ThemeWithLevel(1));
    Apply();
    // Level would read 5 whether the frame was kept or replaced by an equal one. Comparing the
    // plans tells the two apart.
    const auto rulePlan = State().ruleFrames.at(0).frame.GetPlan();
    const auto themePlan = State().themeFrame.GetPlan();
    ASSERT_NE(rulePlan, nullptr);

    Apply(true);
    EXPECT_EQ(State().ruleFrames.at(0).frame.GetPlan(), rulePlan);
    EXPECT_EQ(State().themeFrame.GetPlan(), themePlan);
    EXPECT_TRUE(rulePlan->detachFunction != nullptr);
}

TEST_F(StyleEngineTest, ThemeSheetRulesArriveOnlyWithARebuild)
{
    target->SetControlTheme(ThemeWithLevel(1));
    Apply();
    auto next = ThemeWithLevel(2);
    StyleRule wide(Selector::OfType<StyleProbe>());
    wide.AddSetter(Control::WidthProperty(), 50.0);
    next->AddRule(std::move(wide));
    target->SetControlTheme(next);

    // Without a rebuild the new theme's own setter arrives, giving level 2, but the rule in its
    // sheet is not collected and the width stays unset. A caller that changes a theme with rules
    // needs the rebuild that follows.
    Apply(false);
    EXPECT_EQ(target->Level(), 2.0);
    EXPECT_TRUE(std::isnan(target->GetWidth()));
    Apply(true);
    EXPECT_EQ(target->GetWidth(), 50.0);
}

// A rule's activity is recorded apart from its frame. Code that needs to know whether a rule
// matches must read active, since an empty rule has no frame to ask about.
TEST_F(StyleEngineTest, RuleWithoutSettersBecomesActiveWithoutAFrame)
{
    AddHostRule(StyleRule(Selector::OfType<StyleProbe>()));
    Apply();
    ASSERT_EQ(State().ruleFrames.size(), 1u);
    EXPECT_TRUE(State().ruleFrames[0].active);
    EXPECT_FALSE(State().ruleFrames[0].frame.IsAttached());
}

// The one rule targets another control type, so no candidate remains. The engine then stores
// nothing, which keeps its target count to controls that it really styles.
TEST_F(StyleEngineTest, ControlWithNothingToApplyKeepsNoState)
{
    AddHostRule(LevelRule(Selector::OfType<OtherProbe>(), 5));
    Apply();
    EXPECT_EQ(engine.FindState(*target), nullptr);
    EXPECT_EQ(engine.GetTargetCount(), 0u);
}

TEST_F(StyleEngineTest, DetachedTargetIsRemovedAndItsFramesComeOff)
{
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
    Apply();
    ASSERT_EQ(target->Level(), 5.0);

    host->RemoveChild(target);
    // Applying styles to a control that has left the root acts as removal: its frames come off,
    // the level returns to 0 and the state is dropped.
    Apply();
    EXPECT_EQ(engine.FindState(*target), nullptr);
    EXPECT_EQ(target->Level(), 0.0);
}

TEST_F(StyleEngineTest, TargetUnderAnotherRootIsNotStyled)
{
    Testing::InertVisualRoot otherRoot;
    auto stranger = std::make_shared<StyleProbe>();
    // The theme would give level 1 if the engine accepted the control, so a level of 0 shows that
    // it was passed over for belonging to another root.
    stranger->SetControlTheme(ThemeWithLevel(1));
    stranger->AttachToVisualRoot(&otherRoot);
    engine.ApplyStyles(*stranger, true);
    EXPECT_EQ(engine.FindState(*stranger), nullptr);
    EXPECT_EQ(stranger->Level(), 0.0);
}

// Adding an unsuitable setter succeeds, because neither a rule nor a theme knows its final target.
// The check happens on application, where the message can name both the property and the target's
// actual type.
TEST_F(StyleEngineTest, SetterChecksNameThePropertyAndTheTargetType)
{
    struct Case {
        const char* name;
        std::function<void(StyleEngineTest&)> arrange;
        const char* message;
    };
    const Case cases[] = {
        { "read-only in a rule",
            [](StyleEngineTest& t) {
                StyleRule rule(Selector::OfType<StyleProbe>());
                rule.AddSetter(Control::IsFocusVisibleProperty(), true);
                t.AddHostRule(std::move(rule));
            },
            "Style setter cannot target read-only property 'Tovalin::Control.IsFocusVisible'." },
        { "not applicable in a rule",
            [](StyleEngineTest& t) {
                StyleRule rule(Selector::OfType<StyleProbe>());
                rule.AddSetter(OtherProbe::ExtraProperty(), 1.0);
                t.AddHostRule(std::move(rule));
            },
            "Style setter property 'Tovalin::StyleEngineTesting::OtherProbe.Extra' does not apply to target type "
            "Tovalin::StyleEngineTesting::StyleProbe." },
        { "read-only in a theme",
            [](StyleEngineTest& t) {
                auto theme = std::make_shared<ControlTheme>();
                theme->AddSetter(Control::IsFocusVisibleProperty(), true);
                t.target->SetControlTheme(theme);
            },
            "ControlTheme setter cannot target read-only property 'Tovalin::Control.IsFocusVisible'." },
        { "not applicable in a theme",
            [](StyleEngineTest& t) {
                auto theme = std::make_shared<ControlTheme>();
                // This setter is valid and comes before the one that is not. The level must still
                // read 0 afterwards, which shows that the setters are checked before the theme
                // changes a value.
                theme->AddSetter(StyleProbe::LevelProperty(), 1.0);
                theme->AddSetter(OtherProbe::ExtraProperty(), 1.0);
                t.target->SetControlTheme(theme);
            },
            "ControlTheme setter property 'Tovalin::StyleEngineTesting::OtherProbe.Extra' does not apply to target "
            "type Tovalin::StyleEngineTesting::StyleProbe." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<Control>();
        target = std::make_shared<StyleProbe>();
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Apply(); }), c.message);
        EXPECT_EQ(target->Level(), 0.0);
        // Drops whatever the failed application left in the engine before the next case replaces
        // the controls.
        engine.DetachAll();
    }
}

// A refused theme must leave the styles already in force alone. The rule's 5 stays and the
// recorded theme remains null, as it was before, so a second attempt is refused in the same way.
TEST_F(StyleEngineTest, IncompatibleThemeIsRefusedBeforeAnythingChanges)
{
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
    Apply();
    auto theme = ThemeWithLevel(1);
    // The target is a StyleProbe, so the cast gives null and the test rejects it.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const OtherProbe*>(&control) != nullptr; });
    target->SetControlTheme(theme);
    // Both modes have to refuse the theme. The second pass also shows that the first refusal was
    // not recorded as a completed change.
    for (bool rebuild : { true, false }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Apply(rebuild); }),
            "ControlTheme target type or Extends chain is incompatible with the target control.");
        EXPECT_EQ(target->Level(), 5.0);
        EXPECT_EQ(State().theme, nullptr);
    }
}

// Otherwise the state left behind would make later applications without
// rebuild skip the rules for good.
TEST_F(StyleEngineTest, FailedFirstApplicationIsRebuiltByTheNextOne)
{
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
    auto theme = ThemeWithLevel(1);
    theme->SetTargetTest([](const Control&) { return false; });
    target->SetControlTheme(theme);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Apply(true); }),
        "ControlTheme target type or Extends chain is incompatible with the target control.");
    // The state made for the failed attempt is thrown away, so the next application starts from a
    // new one and collects the rules even though it does not ask for a rebuild.
    EXPECT_EQ(engine.FindState(*target), nullptr);

    target->SetControlTheme(nullptr);
    Apply(false);
    EXPECT_EQ(target->Level(), 5.0);
}

TEST_F(StyleEngineTest, ChangingTheThemeAttachesTheNewFrameBeforeTheOldGoes)
{
    target->SetControlTheme(ThemeWithLevel(1));
    Apply();
    // Were the old frame detached first, the property would pass through its default.
    std::vector<double> seen;
    // Logs the level after each committed change. Going straight from 1 to 2 gives one entry;
    // detaching the old frame first would log 0 and then 2.
    target->changed = [&](const PropertyChangedEventArgs& args) {
        if (args.property == &StyleProbe::LevelProperty())
            seen.push_back(target->Level());
    };
    auto next = ThemeWithLevel(2);
    target->SetControlTheme(next);
    Apply(false);
    EXPECT_EQ(seen, std::vector<double> { 2.0 });
    EXPECT_EQ(State().theme, next);
    EXPECT_EQ(AttachedThemeFrames(State()), 1u);

    // Without a theme and without rules nothing is left to apply, so the state goes as well.
    target->SetControlTheme(nullptr);
    Apply(false);
    EXPECT_EQ(target->Level(), 0.0);
    EXPECT_EQ(engine.FindState(*target), nullptr);
}

// A theme swap that fails ends with the old theme fully in force, or, when
// the old frame did come off, with the new one fully in force; never a mix.
TEST_F(StyleEngineTest, FailedThemeSwapNeverLeavesAMixOfTwoThemes)
{
    // The faults follow the steps of a swap: the new frame's value is refused, its notification
    // fails, the old frame's removal is refused, or that removal's notification fails. Only in the
    // last has the old frame already gone, so only there does the new theme stay.
    enum class Fault { RefusedValue, NewValueNotified, OldRemovalRefused, OldRemovalNotified };
    struct Case {
        const char* name;
        double newLevel;
        Fault fault;
        const char* message;
        bool swapped;
    };
    const Case cases[] = {
        { "the store refuses the new value", -1, Fault::RefusedValue, "Property value failed validation.", false },
        { "notifying the new value fails", 2, Fault::NewValueNotified, "injected notification failure", false },
        { "removing the old frame is refused", 2, Fault::OldRemovalRefused, "injected removal refusal", false },
        { "notifying the old frame's removal fails", 2, Fault::OldRemovalNotified, "injected notification failure",
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Releases the previous case's target before the fixture lets go of it. On the first pass
        // there is nothing to detach.
        engine.DetachAll();
        host = std::make_shared<Control>();
        target = std::make_shared<StyleProbe>();
        SetUp();
        auto old = ThemeWithLevel(1);
        old->AddSetter(Control::WidthProperty(), 10.0);
        target->SetControlTheme(old);
        Apply();

        auto next = ThemeWithLevel(c.newLevel);
        // Width is the old theme's alone: it changes only when the old frame goes.
        target->changed = [&](const PropertyChangedEventArgs& args) {
            // Comparing the level limits the fault to the arrival of the new value. When the
            // engine then withdraws the new frame, the level returns to 1 and that notification
            // passes, so the old theme can be restored.
            const bool newValue = args.property == &StyleProbe::LevelProperty() && target->Level() == c.newLevel;
            if ((c.fault == Fault::NewValueNotified && newValue)
                || (c.fault == Fault::OldRemovalNotified && args.property == &Control::WidthProperty()))
                throw std::runtime_error("injected notification failure");
        };
        // Throws before the commit, so the width keeps its 10 and the old frame stays attached.
        // The same exception from the changed hook comes too late to stop the removal.
        target->validate = [&](const PropertyChangedEventArgs& args) {
            if (c.fault == Fault::OldRemovalRefused && args.property == &Control::WidthProperty())
                throw std::runtime_error("injected removal refusal");
        };
        target->SetControlTheme(next);
        EXPECT_EQ(ExceptionMessageOf([&] { Apply(false); }), c.message);
        target->changed = nullptr;
        target->validate = nullptr;

        // The state, the number of attached frames and both properties must tell the same story.
        // With a swap the level is the new one and the width is unset; without it they are 1 and
        // 10.
        EXPECT_EQ(State().theme, c.swapped ? next : old);
        EXPECT_EQ(AttachedThemeFrames(State()), 1u);
        EXPECT_EQ(target->Level(), c.swapped ? c.newLevel : 1.0);
        EXPECT_EQ(std::isnan(target->GetWidth()), c.swapped);
        // A finished swap has nothing left to complete, and a level of -1 would be refused again
        // on every attempt.
        if (c.swapped || c.newLevel < 0)
            continue;

        // Once the fault is gone, the next application completes the swap.
        Apply(false);
        EXPECT_EQ(State().theme, next);
        EXPECT_EQ(AttachedThemeFrames(State()), 1u);
        EXPECT_EQ(target->Level(), c.newLevel);
        EXPECT_TRUE(std::isnan(target->GetWidth()));
    }
}

// The rule is collected before its frame fails to attach, so the state remains with one entry for
// it. That entry must not be marked active, or the engine would take the missing frame for an
// applied one.
TEST_F(StyleEngineTest, FailedRuleAttachLeavesTheRuleInactive)
{
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), -1));
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Apply(); }), "Property value failed validation.");
    ASSERT_EQ(State().ruleFrames.size(), 1u);
    EXPECT_FALSE(State().ruleFrames[0].active);
    EXPECT_FALSE(State().ruleFrames[0].frame.IsAttached());
}

TEST_F(StyleEngineTest, DetachAllGoesOnPastAFailingTargetAndReportsTheFirstFailure)
{
    auto second = std::make_shared<StyleProbe>();
    host->AddChild(second);
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>(), 5));
    Apply();
    // Apply handles the fixture's target alone, so the second control needs its own call to become
    // a target.
    engine.ApplyStyles(*second, true);
    ASSERT_EQ(engine.GetTargetCount(), 2u);

    // Both targets fail, so whichever is detached first tests that the engine goes on. The count
    // of 0 shows that both were removed, and the two flags show that the exception did not leave
    // the engine in the middle of its work.
    auto fail = [](const PropertyChangedEventArgs&) { throw std::runtime_error("injected removal failure"); };
    target->changed = fail;
    second->changed = fail;
    EXPECT_EQ(ExceptionMessageOf([&] { engine.DetachAll(); }), "injected removal failure");
    EXPECT_EQ(engine.GetTargetCount(), 0u);
    EXPECT_FALSE(engine.IsEvaluating());
    EXPECT_FALSE(engine.IsWithdrawing());
}

TEST_F(StyleEngineTest, DynamicResourceFillsItsSlotWhenTheKeyAppears)
{
    auto theme = std::make_shared<ControlTheme>();
    // In these tests a reference made with 1 follows later changes of its key, while one made with
    // 0 is resolved once. The key does not exist yet, so the slot starts empty and the level stays
    // at its default.
    theme->AddResourceSetter<double>(StyleProbe::LevelProperty(), NamedResourceReference { "ProbeLevel", 1 });
    target->SetControlTheme(theme);
    AddHostRule(LevelRule(Selector::OfType<StyleProbe>().PseudoClass("off"), 9));
    Apply();
    EXPECT_EQ(target->Level(), 0.0);
    // Kept for comparison: the resource's arrival must fill the slot of the attached frame and not
    // replace the frame.
    const auto plan = State().themeFrame.GetPlan();
    EXPECT_TRUE(State().resourceSubscription);

    // No Apply follows. The state's resource subscription alone carries the new value to the
    // target.
    host->GetOrCreateResources().Add(ResourceKey<double>("ProbeLevel"), 7.0);
    EXPECT_EQ(target->Level(), 7.0);
    EXPECT_EQ(State().themeFrame.GetPlan(), plan);
}

// While the engine evaluates, the frames are changing under the key test, so
// a change is queued whether or not a setter uses its key yet.
TEST_F(StyleEngineTest, AResourceChangeDuringEvaluationIsQueuedBeforeItsFrameIsActive)
{
    StyleRule rule(Selector::OfType<StyleProbe>().PseudoClass("on"));
    rule.AddSetter(Control::WidthProperty(), 5.0);
    rule.AddResourceSetter<double>(StyleProbe::LevelProperty(), NamedResourceReference { "ProbeLevel", 1 });
    AddHostRule(std::move(rule));
    Apply();
    // The subscription exists although the rule is still inactive, so the engine hears of the key
    // even before the setter that uses it is in force.
    ASSERT_TRUE(State().resourceSubscription);
    // The rule's frame resolves the level as missing, then its width change
    // adds the key before the frame counts as active.
    target->changed = [this](const PropertyChangedEventArgs& args) {
        if (args.property == &Control::WidthProperty())
            host->GetOrCreateResources().Add(ResourceKey<double>("ProbeLevel"), 7.0);
    };
    // The pseudo-class makes the rule match and the restyle attaches its frame. Setting the width
    // to 5 triggers the hook, which adds the key, and the queued change then raises the level to 7
    // before QueueRestyle returns.
    target->SetPseudoClass("on", true);
    engine.QueueRestyle(*target, false);
    EXPECT_EQ(target->GetWidth(), 5.0);
    EXPECT_EQ(target->Level(), 7.0);
}

// A change that names no key (a dictionary's update batch, a theme variant
// switch) refreshes every dynamic setter, whatever its key.
TEST_F(StyleEngineTest, AChangeOfEveryKeyRefreshesEveryDynamicSetter)
{
    struct Case {
        const char* name;
        std::function<void(StyleEngineTest&)> change;
    };
    const Case cases[] = {
        { "a dictionary update batch",
            [](StyleEngineTest& t) {
                ResourceDictionary& resources = t.host->GetOrCreateResources();
                // Between BeginUpdate and EndUpdate the two additions are gathered into one
                // notification without a key. The new values 2 and 20 take the place of 1 and 10
                // under the same keys.
                resources.BeginUpdate();
                resources.Add(ResourceKey<double>("ProbeLevel"), 2.0);
                resources.Add(ResourceKey<double>("ProbeWidth"), 20.0);
                resources.EndUpdate();
            } },
        { "a theme variant switch",
            [](StyleEngineTest& t) {
                const ThemeVariant dark = ThemeVariant::Dark();
                ResourceDictionary& resources = t.host->GetOrCreateResources();
                // These entries belong to the dark variant and lie beside the plain ones, so the
                // lookup still gives 1 and 10. Requesting the variant on the host makes the same
                // keys resolve to 2 and 20.
                resources.Add(ResourceKey<double>("ProbeLevel"), 2.0, &dark);
                resources.Add(ResourceKey<double>("ProbeWidth"), 20.0, &dark);
                t.host->SetRequestedThemeVariant(dark);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<Control>();
        target = std::make_shared<StyleProbe>();
        SetUp();
        host->GetOrCreateResources().Add(ResourceKey<double>("ProbeLevel"), 1.0);
        host->GetOrCreateResources().Add(ResourceKey<double>("ProbeWidth"), 10.0);
        auto theme = std::make_shared<ControlTheme>();
        theme->AddResourceSetter<double>(StyleProbe::LevelProperty(), NamedResourceReference { "ProbeLevel", 1 });
        theme->AddResourceSetter<double>(Control::WidthProperty(), NamedResourceReference { "ProbeWidth", 1 });
        target->SetControlTheme(theme);
        Apply();
        // The start values must be in force first, or the checks after the change could pass
        // without a refresh having replaced anything.
        ASSERT_EQ(target->Level(), 1.0);
        ASSERT_EQ(target->GetWidth(), 10.0);

        // Both kinds of change must reach the target through its subscription, as no Apply comes
        // after them.
        c.change(*this);
        EXPECT_EQ(target->Level(), 2.0);
        EXPECT_EQ(target->GetWidth(), 20.0);
        engine.DetachAll();
    }
}

TEST_F(StyleEngineTest, StaticResourceIsResolvedOnceAndMissingStaysEmpty)
{
    auto theme = std::make_shared<ControlTheme>();
    // The level's key is present when the theme is applied and the width's is not, so one test
    // covers both a resolved and a missing static reference.
    theme->AddResourceSetter<double>(StyleProbe::LevelProperty(), NamedResourceReference { "ProbeLevel", 0 });
    theme->AddResourceSetter<double>(Control::WidthProperty(), NamedResourceReference { "ProbeWidth", 0 });
    host->GetOrCreateResources().Add(ResourceKey<double>("ProbeLevel"), 3.0);
    target->SetControlTheme(theme);
    Apply();
    EXPECT_EQ(target->Level(), 3.0);
    // Neither setter follows its key, so the state has no need to listen for resource changes.
    EXPECT_FALSE(State().resourceSubscription);

    host->GetOrCreateResources().Add(ResourceKey<double>("ProbeWidth"), 30.0);
    // The theme is unchanged, so its frame is kept and the width is not looked up again, even
    // though the key exists by now.
    Apply(false);
    EXPECT_NE(target->GetWidth(), 30.0);
}

} // namespace Tovalin::StyleEngineTesting
