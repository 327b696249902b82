/*
 * Tests ToggleButton's checked state from several sides: how clicks, input and code change it,
 * which events follow and in what order, and how bindings and styles survive a click. The later
 * tests apply small code-built templates and check that the state reaches the named parts as
 * pseudo-classes and visible marks. ToggleEventLog records event names in order, and the helpers
 * here turn a state and a control's pseudo-classes into strings, so the two can be compared
 * directly. Tests attach the log after their setup, so that setup changes stay out of it.
 */
#include "tovalin/library/buttons/ToggleButton.h"

#include "tovalin/properties/BindingExpression.h"
#include "tovalin/properties/ExpressionHandle.h"

#include "tests/library/buttons/ButtonInputFixture.h"
#include "tests/library/buttons/ToggleTestSupport.h"
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ToggleEventLog;

// The names are spelled like the pseudo-classes on purpose: tests compare this result with
// ToggleStateClasses.
std::string ToggleStateName(std::optional<bool> state)
{
    if (!state.has_value())
        return "indeterminate";
    return *state ? "checked" : "unchecked";
}

// The three state pseudo-classes the control carries.
std::vector<std::string> ToggleStateClasses(const Control& control)
{
    // Collects every state class that is set instead of stopping at the first, so a stale class
    // left from an earlier state makes a comparison fail.
    std::vector<std::string> classes;
    for (const char* name : { "checked", "unchecked", "indeterminate" }) {
        if (control.HasPseudoClass(name))
            classes.emplace_back(name);
    }
    return classes;
}

// Gives null when the template has no such part or when the part is not a Control.
std::shared_ptr<Control> ToggleTemplatePart(ToggleButton& button, StringInternerId name)
{
    return std::dynamic_pointer_cast<Control>(button.FindTemplateElement(StringInterner::GetString(name)));
}

// Records what the hook saw, to show where it runs in a change.
class HookedToggleButton final : public ToggleButton {
public:
    std::vector<std::optional<bool>> hookSaw;

protected:
    void OnIsCheckedChanged() override
    {
        // The base runs first, so the recorded value is the one seen once the base class has
        // handled the change.
        ToggleButton::OnIsCheckedChanged();
        hookSaw.push_back(GetIsCheckedValue());
    }
};

TEST(ToggleButton, StartsUncheckedAsAPresentValue)
{
    auto button = std::make_shared<ToggleButton>();
    // The default is a present false, not an empty optional, which would mean indeterminate.
    EXPECT_EQ(button->GetIsCheckedValue(), std::optional<bool>(false));
    EXPECT_FALSE(button->GetIsChecked());
    EXPECT_EQ(ToggleStateClasses(*button), std::vector<std::string> { "unchecked" });
}

TEST(ToggleButton, ClickMovesToTheNextState)
{
    struct Case {
        std::optional<bool> start;
        bool threeState;
        std::optional<bool> next;
        const char* event;
    };
    // False goes to true, and an empty state goes to false in both modes. The modes differ in what
    // follows true: false with two states, empty with three.
    const Case cases[] = {
        { false, false, true, "Checked" },
        { true, false, false, "Unchecked" },
        { std::nullopt, false, false, "Unchecked" },
        { false, true, true, "Checked" },
        { true, true, std::nullopt, "Indeterminate" },
        { std::nullopt, true, false, "Unchecked" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToggleStateName(c.start) + (c.threeState ? ", three states" : ", two states"));
        auto button = std::make_shared<ToggleButton>();
        // The starting state is set before the log exists, so the event it raises is not counted
        // with those of the click.
        button->SetIsChecked(c.start);
        button->SetIsThreeState(c.threeState);
        ToggleEventLog log(*button);
        button->PerformClick();
        EXPECT_EQ(button->GetIsCheckedValue(), c.next);
        // The state event comes before Click, so a Click handler already reads the new state.
        EXPECT_EQ(log.Events(), (std::vector<std::string> { c.event, "Click" }));
        // Comparing the whole list also proves that the class of the old state was removed.
        EXPECT_EQ(ToggleStateClasses(*button), std::vector<std::string> { ToggleStateName(c.next) });
    }
}

TEST(ToggleButton, ThreeStateCycleRaisesEachEventBeforeItsClick)
{
    auto button = std::make_shared<ToggleButton>();
    button->SetIsThreeState(true);
    ToggleEventLog log(*button);
    for (int click = 0; click < 3; ++click)
        button->PerformClick();
    EXPECT_EQ(log.Events(),
        (std::vector<std::string> { "Checked", "Click", "Indeterminate", "Click", "Unchecked", "Click" }));
    EXPECT_EQ(button->GetIsCheckedValue(), std::optional<bool>(false));
}

TEST(ToggleButton, HandlersSeeTheNewValueAfterTheHookRan)
{
    auto button = std::make_shared<HookedToggleButton>();
    std::vector<std::string> seen;
    Subscription subscription = button->SubscribeHandler(ToggleButton::CheckedEvent(),
        [&](LogicalObject&, RoutedEventArgs&) {
            // The text joins the value and the number of hook runs at the moment of the event. A
            // count of 0 would mean that handlers ran before the hook.
            seen.push_back(std::string(button->GetIsChecked() ? "checked" : "unchecked") + " after "
                + std::to_string(button->hookSaw.size()) + " hook runs");
            EXPECT_TRUE(button->HasPseudoClass("checked"));
        });
    button->PerformClick();
    EXPECT_EQ(seen, std::vector<std::string> { "checked after 1 hook runs" });
    EXPECT_EQ(button->hookSaw, std::vector<std::optional<bool>> { true });
}

TEST(ToggleButton, ChangesFromCodeRaiseTheirEventWithoutAClick)
{
    auto button = std::make_shared<ToggleButton>();
    ToggleEventLog log(*button);
    button->SetIsChecked(true);
    button->SetIsChecked(std::nullopt);
    // Setting the same value again is no change, so the four calls leave three events.
    button->SetIsChecked(std::nullopt);
    button->SetIsChecked(false);
    // Take also empties the log, so the second check below sees just the events that come after
    // this point.
    EXPECT_EQ(log.Take(), (std::vector<std::string> { "Checked", "Indeterminate", "Unchecked" }));

    // Two states, yet code may set the third; the next click leaves it.
    button->SetIsChecked(std::nullopt);
    EXPECT_TRUE(button->HasPseudoClass("indeterminate"));
    button->PerformClick();
    EXPECT_EQ(log.Take(), (std::vector<std::string> { "Indeterminate", "Unchecked", "Click" }));
}

TEST(ToggleButton, PointerAndKeyClicksToggle)
{
    using Fixture = Testing::ButtonInputFixture<ToggleButton>;
    struct Case {
        const char* name;
        std::function<void(Fixture&)> input;
        bool toggled;
    };
    // Enter clicks as soon as it goes down, while Space waits for its release, as a pointer press
    // does. A release at y = 25 falls outside the button and cancels the click.
    const Case cases[] = {
        { "press and release inside", [](Fixture& f) { f.Press({ 5, 5 }); f.Release({ 5, 5 }); }, true },
        { "release outside", [](Fixture& f) { f.Press({ 5, 5 }); f.Release({ 5, 25 }); }, false },
        { "Enter", [](Fixture& f) { f.KeyDown(Key::Enter); }, true },
        { "Space down only", [](Fixture& f) { f.KeyDown(Key::Space); }, false },
        { "Space down and up", [](Fixture& f) { f.KeyDown(Key::Space); f.KeyUp(Key::Space); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so a key or pointer left down in one case cannot affect the
        // next.
        Fixture fixture;
        ToggleEventLog log(*fixture.control);
        c.input(fixture);
        EXPECT_EQ(fixture.control->GetIsChecked(), c.toggled);
        EXPECT_EQ(log.Events(), c.toggled ? (std::vector<std::string> { "Checked", "Click" }) : std::vector<std::string> {});
    }
}

TEST(ToggleButton, PressedShowsOnTheButtonAndItsParts)
{
    Testing::ButtonInputFixture<ToggleButton> fixture;
    ToggleButton& button = *fixture.control;
    // The template goes on before the press, so the indicator exists when the pressed state
    // changes.
    Testing::ApplyPartsTemplate(button, { Testing::MakeCodeTemplatePart<Control>("PART_Indicator") });
    const std::shared_ptr<Control> indicator = ToggleTemplatePart(button, ToggleButton::IndicatorPartName());
    ASSERT_NE(indicator, nullptr);
    fixture.Press({ 5, 5 });
    EXPECT_TRUE(button.HasPseudoClass("pressed"));
    EXPECT_TRUE(indicator->HasPseudoClass("pressed"));
    fixture.Release({ 5, 5 });
    // The release ends the press and also completes the click, so the part loses one class and
    // gains the other.
    EXPECT_FALSE(indicator->HasPseudoClass("pressed"));
    EXPECT_TRUE(indicator->HasPseudoClass("checked"));
}

TEST(ToggleButton, DisabledClickChangesNothing)
{
    auto button = std::make_shared<ToggleButton>();
    button->SetIsEnabled(false);
    ToggleEventLog log(*button);
    // PerformClick on a disabled button raises neither a state event nor Click, which the empty
    // log shows.
    button->PerformClick();
    EXPECT_EQ(button->GetIsCheckedValue(), std::optional<bool>(false));
    EXPECT_TRUE(log.Events().empty());
}

// A source object with a flag a binding can read and write.
class ToggleFlagSource final : public LogicalObject {
public:
    static const StyledProperty<std::optional<bool>>& FlagProperty()
    {
        // A function-local static registers the property once, on first use. The object is not
        // deleted, so the returned reference stays valid for the rest of the run.
        static const auto* property = StyledProperty<std::optional<bool>>::Register<ToggleFlagSource>(
            "Flag", StyledPropertyMetadata<std::optional<bool>>(std::optional<bool>(false)));
        return *property;
    }
    std::optional<bool> Flag() const { return GetValue<std::optional<bool>>(FlagProperty()); }
    void SetFlag(std::optional<bool> value) { SetValue(FlagProperty(), value); }
};

TEST(ToggleButton, ClickKeepsABindingInPlaceAndWritesThroughIt)
{
    using FlagBinding = BindingExpression<ToggleFlagSource, std::optional<bool>, std::optional<bool>>;
    auto source = std::make_shared<ToggleFlagSource>();
    auto button = std::make_shared<ToggleButton>();
    // The path names the source property, and the two functions convert between source and target.
    // Both hand the value on unchanged, so an empty flag stays empty.
    BindingDescriptor<ToggleFlagSource, std::optional<bool>, std::optional<bool>> descriptor(BindingSourceKind::Source,
        BindingPath<ToggleFlagSource, std::optional<bool>>::FromProperty(ToggleFlagSource::FlagProperty(), "Flag"),
        source, {}, [](const std::optional<bool>& value) { return value; },
        [](const std::optional<bool>& value) { return value; });
    // A binding without a mode of its own takes the property's default mode.
    const auto defaultMode
        = static_cast<BindingMode>(ToggleButton::IsCheckedProperty().GetOwnerFlags(*button).DefaultBindingMode);
    // Two-way matters here: with a one-way mode the click below would not reach the source.
    EXPECT_EQ(defaultMode, BindingMode::TwoWay);
    ExpressionHandle handle;
    // The binding sits at the local level, the same level a plain SetValue would write to, so a
    // careless click could replace it with a constant.
    button->AttachExpression(ToggleButton::IsCheckedProperty(), FlagBinding::Create(std::move(descriptor), defaultMode),
        ValueSource::Local, ValueKind::Binding, {}, handle);

    button->PerformClick();
    EXPECT_EQ(source->Flag(), std::optional<bool>(true));
    // The right value is not enough, since a constant true would pass that check as well. The
    // value kind shows that the binding is still attached.
    EXPECT_EQ(button->GetValueKind(ToggleButton::IsCheckedProperty()), ValueKind::Binding);

    // Now the other direction: after the click, a change in the source still reaches the button.
    source->SetFlag(false);
    EXPECT_EQ(button->GetIsCheckedValue(), std::optional<bool>(false));
}

TEST(ToggleButton, ClickKeepsAStyleValueFromBecomingLocal)
{
    auto button = std::make_shared<ToggleButton>();
    // The value is put in at the style level, with no local value beside it.
    button->SetValue(ToggleButton::IsCheckedProperty(), ValueBox::Box(std::optional<bool>(false)), ValueSource::Style,
        ValueKind::Constant, {});
    button->PerformClick();
    EXPECT_TRUE(button->GetIsChecked());
    // The click changes the value in effect without making it local. A local value would take
    // precedence over the style and hide its later changes.
    EXPECT_FALSE(button->HasLocalValue(ToggleButton::IsCheckedProperty()));
}

// The template a check box would use: no indicator.
TEST(ToggleButton, PartsFollowTheStateAndTheMarksShowIt)
{
    auto button = std::make_shared<ToggleButton>();
    // No root is listed, yet PART_Root is found below, because the helper provides it.
    Testing::ApplyPartsTemplate(*button,
        { Testing::MakeCodeTemplatePart<Control>("PART_CheckMark"),
            Testing::MakeCodeTemplatePart<Control>("PART_IndeterminateMark") });
    const std::shared_ptr<Control> root = ToggleTemplatePart(*button, ToggleButton::RootPartName());
    const std::shared_ptr<Control> checkMark = ToggleTemplatePart(*button, ToggleButton::CheckMarkPartName());
    const std::shared_ptr<Control> indeterminateMark
        = ToggleTemplatePart(*button, ToggleButton::IndeterminateMarkPartName());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(checkMark, nullptr);
    ASSERT_NE(indeterminateMark, nullptr);
    // The indicator is optional: the template is accepted without it, and the lookup gives null.
    EXPECT_EQ(ToggleTemplatePart(*button, ToggleButton::IndicatorPartName()), nullptr);

    struct Case {
        std::optional<bool> state;
        bool checkMarkVisible;
        bool indeterminateMarkVisible;
    };
    // The first state comes back at the end to show that a mark hides again after it was shown.
    // The empty state shows its own mark in place of the check mark, not on top of it.
    const Case cases[] = {
        { false, false, false },
        { true, true, false },
        { std::nullopt, false, true },
        { false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToggleStateName(c.state));
        button->SetIsChecked(c.state);
        EXPECT_EQ(checkMark->GetIsVisible(), c.checkMarkVisible);
        EXPECT_EQ(indeterminateMark->GetIsVisible(), c.indeterminateMarkVisible);
        const std::vector<std::string> expected { ToggleStateName(c.state) };
        // The list holds raw pointers; the shared pointers above keep the parts alive during the
        // loop.
        for (const Control* part : { root.get(), checkMark.get(), indeterminateMark.get() })
            EXPECT_EQ(ToggleStateClasses(*part), expected);
    }
}

TEST(ToggleButton, PartsMirrorHoverAndEnablement)
{
    auto button = std::make_shared<ToggleButton>();
    Testing::ApplyPartsTemplate(*button,
        { Testing::MakeCodeTemplatePart<Control>("PART_Indicator"),
            Testing::MakeCodeTemplatePart<Control>("PART_CheckMark") });
    std::vector<std::shared_ptr<Control>> parts;
    for (StringInternerId name :
        { ToggleButton::RootPartName(), ToggleButton::IndicatorPartName(), ToggleButton::CheckMarkPartName() }) {
        parts.push_back(ToggleTemplatePart(*button, name));
        ASSERT_NE(parts.back(), nullptr);
    }

    // The class is set by hand, so the copying to the parts is tested without any pointer input.
    button->SetPseudoClass("pointerover", true);
    for (const auto& part : parts)
        EXPECT_TRUE(part->HasPseudoClass("pointerover"));
    button->SetPseudoClass("pointerover", false);
    // Hover was cleared just before, so the parts must drop that class and take on the disabled
    // one.
    button->SetIsEnabled(false);
    for (const auto& part : parts) {
        EXPECT_FALSE(part->HasPseudoClass("pointerover"));
        EXPECT_TRUE(part->HasPseudoClass("disabled"));
    }
    // Focus itself stays with the button.
    button->SetIsEnabled(true);
    // Focus is the exception among the mirrored classes: the button has it, the parts must not.
    button->SetPseudoClass("focus", true);
    for (const auto& part : parts) {
        EXPECT_FALSE(part->HasPseudoClass("disabled"));
        EXPECT_FALSE(part->HasPseudoClass("focus"));
    }
}

TEST(ToggleButton, TemplateWithoutARootFails)
{
    auto button = std::make_shared<ToggleButton>();
    const std::string message = Testing::ExceptionMessageOf<std::logic_error>([&] {
        Testing::ApplyCodeTemplate<ToggleButton>(*button, [](ToggleButton&, TemplateBuildContext& context) {
            // The template does return a visual, but registers it under another part name. That
            // separates a missing PART_Root from a template that builds nothing.
            auto root = std::make_shared<Panel>();
            context.RegisterPart("PART_CheckMark", root);
            return std::static_pointer_cast<Visual>(root);
        });
    });
    EXPECT_NE(message.find("Required template part is missing"), std::string::npos) << message;
    // The message must end with the part name, so an error about some other required part would
    // not pass.
    EXPECT_TRUE(message.ends_with(": PART_Root")) << message;
}

TEST(ToggleButton, ReportsItsPartsAfterThoseOfItsBase)
{
    auto button = std::make_shared<ToggleButton>();
    std::vector<std::string> names;
    auto collect = [&](const TemplatePartKey& key) {
        names.emplace_back(StringInterner::GetString(key.name));
    };
    button->VisitTemplatePartNames(TemplatePartVisitor::For(collect));
    // Guards the next line: stepping back four from the end of a shorter vector is undefined.
    ASSERT_GE(names.size(), 4u);
    // Takes just the last four names, so the test does not depend on how many parts the base class
    // reports ahead of them.
    const std::vector<std::string> own(names.end() - 4, names.end());
    EXPECT_EQ(own, (std::vector<std::string> { "PART_Root", "PART_Indicator", "PART_CheckMark", "PART_IndeterminateMark" }));
}

} // namespace
} // namespace Tovalin
