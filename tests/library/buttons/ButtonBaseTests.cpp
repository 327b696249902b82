/*
 * Checks the behaviour of ButtonBase: press and capture, clicks by pointer and keys, enablement,
 * commands and the states copied to the template root. Most tests send input through a fixture
 * window and then compare the click count with the executions recorded by a CountingCommand. The
 * pointer and the space key hold the button down independently, and a click raises its event first
 * and runs the command afterwards. The longer input sequences are table driven, with the expected
 * state given after every step.
 */
#include "tests/library/buttons/ButtonInputFixture.h"
#include "tests/support/CodeTemplate.h"
#include "tests/support/CountingCommand.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/ButtonBase.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::CountingCommand;

// A button in a window that counts its clicks.
struct ButtonFixture : Testing::ButtonInputFixture<ButtonBase> {
    int clicks = 0;
    // As a member declared after clicks, the subscription is destroyed before the counter it
    // writes to and before the control in the base class.
    Subscription counting = control->SubscribeHandler(
        ButtonBase::ClickEvent(), [this](LogicalObject&, RoutedEventArgs&) { ++clicks; });
};

// ---- Press, capture and click sequences ----

enum class Act {
    Press,
    PressSecondary,
    ReleaseSecondary,
    Release,
    CaptureElsewhere,
    CaptureHere,
    SpaceDown,
    SpaceRepeat,
    SpaceUp,
    EnterDown,
    EnterRepeat,
    EnterUp,
    KeypadEnterDown,
};

// One input and the state expected right after it: whether the event was handled, whether the
// button is pressed and whether it holds the pointer capture.
struct Step {
    Act act;
    Point at;
    bool handled;
    bool pressedAfter;
    bool capturedAfter;
};

// The click count is compared once, after the last step, and covers the whole sequence.
struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    int clicks;
};

// Well within the button, whose bounds are half-open: a release at 99.5, 19.5 still clicks, while
// x = 100 or y = 20 is already outside.
constexpr Point kInside { 5, 5 };

// The button stays pressed as long as the pointer or the space key holds it, and each of them
// clicks on its own release. In the pointer then space case the release inside gives the first
// click but leaves the button pressed, and space up gives the second. In the last case space up
// clicks, and the release at x = 150 ends the press without adding another. Enter never presses;
// it clicks on each key down, so a down and a repeat make 2.
const SequenceCase kSequenceCases[] = {
    { "release inside clicks once",
        { { Act::Press, kInside, true, true, true }, { Act::Release, kInside, true, false, false } }, 1 },
    { "the right edge counts as outside",
        { { Act::Press, kInside, true, true, true }, { Act::Release, { 100, 5 }, true, false, false } }, 0 },
    { "the bottom edge counts as outside",
        { { Act::Press, kInside, true, true, true }, { Act::Release, { 5, 20 }, true, false, false } }, 0 },
    { "the last pixel inside clicks",
        { { Act::Press, kInside, true, true, true }, { Act::Release, { 99.5, 19.5 }, true, false, false } }, 1 },
    { "a secondary press does nothing",
        { { Act::PressSecondary, kInside, false, false, false }, { Act::ReleaseSecondary, kInside, false, false, false } },
        0 },
    { "a second primary press is ignored",
        { { Act::Press, kInside, true, true, true }, { Act::Press, kInside, false, true, true },
            { Act::Release, kInside, true, false, false } },
        1 },
    { "capture lost ends the press without a click",
        { { Act::Press, kInside, true, true, true }, { Act::CaptureElsewhere, {}, false, false, false },
            { Act::Release, kInside, false, false, false } },
        0 },
    { "a release while captured but not pressed only releases",
        { { Act::CaptureHere, {}, false, false, true }, { Act::Release, kInside, true, false, false } }, 0 },
    { "space clicks once on release, not on repeats",
        { { Act::SpaceDown, {}, true, true, false }, { Act::SpaceRepeat, {}, true, true, false },
            { Act::SpaceUp, {}, true, false, false } },
        1 },
    { "space up alone does nothing", { { Act::SpaceUp, {}, false, false, false } }, 0 },
    { "enter clicks on every key down, not on key up",
        { { Act::EnterDown, {}, true, false, false }, { Act::EnterRepeat, {}, true, false, false },
            { Act::EnterUp, {}, false, false, false } },
        2 },
    { "keypad enter passes on", { { Act::KeypadEnterDown, {}, false, false, false } }, 0 },
    { "pointer then space: release inside clicks and space keeps it pressed",
        { { Act::Press, kInside, true, true, true }, { Act::SpaceDown, {}, true, true, true },
            { Act::Release, kInside, true, true, false }, { Act::SpaceUp, {}, true, false, false } },
        2 },
    { "space then pointer: capture lost keeps it pressed",
        { { Act::SpaceDown, {}, true, true, false }, { Act::Press, kInside, true, true, true },
            { Act::CaptureElsewhere, {}, false, true, false }, { Act::SpaceUp, {}, true, false, false } },
        1 },
    { "both: space up clicks and the pointer keeps it pressed",
        { { Act::Press, kInside, true, true, true }, { Act::SpaceDown, {}, true, true, true },
            { Act::SpaceUp, {}, true, true, true }, { Act::Release, { 150, 5 }, true, false, false } },
        1 },
};

// Turns a step into fixture input and returns whether the event was handled. The two capture acts
// send no pointer or key event, so they report false and their steps expect false.
bool RunAct(ButtonFixture& fixture, const std::shared_ptr<Visual>& other, const Step& step)
{
    switch (step.act) {
    case Act::Press:
        return fixture.Press(step.at);
    case Act::PressSecondary:
        return fixture.Press(step.at, PointerButton::Right);
    case Act::ReleaseSecondary:
        return fixture.Release(step.at, PointerButton::Right);
    case Act::Release:
        return fixture.Release(step.at);
    case Act::CaptureElsewhere:
        // Giving the capture to another element is how a sequence makes the button lose it.
        fixture.pointer.Capture(other.get());
        return false;
    case Act::CaptureHere:
        fixture.pointer.Capture(fixture.control.get());
        return false;
    case Act::SpaceDown:
        return fixture.KeyDown(Key::Space);
    case Act::SpaceRepeat:
        // The second argument marks the key down as a repeat from a held key.
        return fixture.KeyDown(Key::Space, true);
    case Act::SpaceUp:
        return fixture.KeyUp(Key::Space);
    case Act::EnterDown:
        return fixture.KeyDown(Key::Enter);
    case Act::EnterRepeat:
        return fixture.KeyDown(Key::Enter, true);
    case Act::EnterUp:
        return fixture.KeyUp(Key::Enter);
    case Act::KeypadEnterDown:
        return fixture.KeyDown(Key::NumpadEnter);
    }
    // Reached only by a value outside the enumeration, since every listed act returns above.
    return false;
}

TEST(ButtonBase, PointerAndKeySequencesPressCaptureAndClick)
{
    for (const SequenceCase& c : kSequenceCases) {
        SCOPED_TRACE(c.name);
        // A new window and button for each case, so no press, capture or click count carries over.
        ButtonFixture fixture;
        // Another element of the same window, there to receive the capture in CaptureElsewhere
        // steps.
        const std::shared_ptr<Visual> other = fixture.window->AddElement();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            EXPECT_EQ(RunAct(fixture, other, step), step.handled);
            EXPECT_EQ(fixture.control->GetIsPressed(), step.pressedAfter);
            // The property and the style state must change together, so both are compared with the
            // same expected value.
            EXPECT_EQ(fixture.control->HasPseudoClass("pressed"), step.pressedAfter);
            EXPECT_EQ(fixture.IsCaptured(), step.capturedAfter);
        }
        EXPECT_EQ(fixture.clicks, c.clicks);
    }
}

TEST(ButtonBase, IsPressedIsReadOnlyAndButtonsTakeFocus)
{
    ButtonBase button;
    EXPECT_TRUE(button.GetIsFocusable());
    // Writing through the property system throws and leaves the value false; only the button's own
    // input handling changes it.
    EXPECT_THROW(button.SetValue(ButtonBase::IsPressedProperty(), true), std::invalid_argument);
    EXPECT_FALSE(button.GetIsPressed());
}

// ---- Enablement ----

TEST(ButtonBase, ADisabledButtonShowsThePressButNeverClicks)
{
    // Keys and pointer differ on a disabled button. Key downs are not handled and press nothing,
    // while a pointer press is handled and shown as pressed, and its release is handled without a
    // click.
    ButtonFixture fixture;
    fixture.control->SetIsEnabled(false);

    EXPECT_FALSE(fixture.KeyDown(Key::Enter));
    EXPECT_FALSE(fixture.KeyDown(Key::Space));
    EXPECT_FALSE(fixture.control->GetIsPressed());
    EXPECT_TRUE(fixture.Press(kInside));
    EXPECT_TRUE(fixture.control->GetIsPressed());
    EXPECT_TRUE(fixture.Release(kInside));
    // A click made from code respects the disabled state as well and does so silently, without an
    // exception.
    fixture.control->PerformClick();
    EXPECT_EQ(fixture.clicks, 0);
}

// A press split into its start and its end, so that the test can disable the button in between.
// Both functions return whether the input was handled.
struct EnablementCase {
    const char* name;
    bool (*begin)(ButtonFixture&);
    bool (*end)(ButtonFixture&);
};

const EnablementCase kEnablementCases[] = {
    { "pointer", [](ButtonFixture& f) { return f.Press(kInside); }, [](ButtonFixture& f) { return f.Release(kInside); } },
    { "space", [](ButtonFixture& f) { return f.KeyDown(Key::Space); }, [](ButtonFixture& f) { return f.KeyUp(Key::Space); } },
};

// Enablement is looked at again when the press ends. The end is still handled and clears the
// pressed state, so the button cannot get stuck, but neither the click nor the command follows.
TEST(ButtonBase, DisablingDuringAPressCancelsTheClickButEndsThePress)
{
    for (const EnablementCase& c : kEnablementCases) {
        SCOPED_TRACE(c.name);
        ButtonFixture fixture;
        auto command = std::make_shared<CountingCommand>(true);
        fixture.control->SetCommand(command);

        EXPECT_TRUE(c.begin(fixture));
        fixture.control->SetIsEnabled(false);
        EXPECT_TRUE(c.end(fixture));
        EXPECT_FALSE(fixture.control->GetIsPressed());
        EXPECT_EQ(fixture.clicks, 0);
        EXPECT_EQ(command->executions, 0);
    }
}

// A click that has begun is carried through: the button's own setting is not checked again between
// the event and the command.
TEST(ButtonBase, DisablingInAClickHandlerStillRunsTheCommandOfThatClick)
{
    ButtonFixture fixture;
    auto command = std::make_shared<CountingCommand>(true);
    fixture.control->SetCommand(command);
    Subscription disabling = fixture.control->SubscribeHandler(ButtonBase::ClickEvent(),
        [&](LogicalObject&, RoutedEventArgs&) { fixture.control->SetIsEnabled(false); });

    fixture.control->PerformClick();
    EXPECT_EQ(command->executions, 1);
    // The handler has disabled the button by now, so this second call changes neither count and
    // both stay at 1.
    fixture.control->PerformClick();
    EXPECT_EQ(fixture.clicks, 1);
    EXPECT_EQ(command->executions, 1);
}

// ---- Command ----

TEST(ButtonBase, TheCommandRunsAfterTheClickEvenWhenTheClickIsHandled)
{
    // A handled click event still lets the command run, and the recorded order shows the event
    // first.
    ButtonFixture fixture;
    std::vector<std::string> order;
    auto command = std::make_shared<CountingCommand>(true);
    command->onExecute = [&] { order.push_back("command"); };
    fixture.control->SetCommand(command);
    // Compared by pointer further down, so the command has to receive this very object and not an
    // equal copy.
    const auto parameter = std::make_shared<const std::any>(7);
    fixture.control->SetCommandParameter(parameter);
    Subscription handling = fixture.control->SubscribeHandler(ButtonBase::ClickEvent(),
        [&](LogicalObject&, RoutedEventArgs& args) {
            order.push_back("click");
            args.SetHandled();
        });

    EXPECT_TRUE(fixture.Press(kInside));
    EXPECT_TRUE(fixture.Release(kInside));
    EXPECT_EQ(order, (std::vector<std::string> { "click", "command" }));
    EXPECT_EQ(command->lastTarget, fixture.control.get()) << "without a target the button is the target";
    EXPECT_EQ(command->lastParameter, parameter);
}

// The command is read after the click event has been raised. A handler can therefore swap it, and
// the first command never executes.
TEST(ButtonBase, AClickHandlerThatReplacesTheCommandRunsTheNewOne)
{
    ButtonFixture fixture;
    auto first = std::make_shared<CountingCommand>(true);
    auto second = std::make_shared<CountingCommand>(true);
    fixture.control->SetCommand(first);
    Subscription replacing = fixture.control->SubscribeHandler(ButtonBase::ClickEvent(),
        [&](LogicalObject&, RoutedEventArgs&) { fixture.control->SetCommand(second); });

    fixture.control->PerformClick();
    EXPECT_EQ(first->executions, 0);
    EXPECT_EQ(second->executions, 1);
}

// The handler releases the only owner in the middle of the click, so PerformClick has to keep the
// button alive itself until the command has run.
TEST(ButtonBase, AClickHandlerThatDropsTheLastReferenceStillRunsTheCommand)
{
    auto button = std::make_shared<ButtonBase>();
    auto command = std::make_shared<CountingCommand>(true);
    button->SetCommand(command);
    // A plain pointer, because the shared one becomes null during the click. After PerformClick
    // returns it serves only as an address to compare with and must not be followed.
    ButtonBase* clicked = button.get();
    Subscription dropping = clicked->SubscribeHandler(
        ButtonBase::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { button.reset(); });

    clicked->PerformClick();
    EXPECT_EQ(button, nullptr);
    EXPECT_EQ(command->executions, 1);
    EXPECT_EQ(command->lastTarget, clicked);
    // An empty subscriber list shows that the button was destroyed once the click was over, so
    // nothing kept it alive for longer.
    EXPECT_FALSE(command->HasSubscribers()) << "the button died after its command ran";
}

// A command that cannot execute disables the button only in effect: GetIsEnabled stays true, while
// the computed state and the pseudo class on both the button and its root part say disabled.
TEST(ButtonBase, CanExecuteNarrowsEnablementOnTheButtonAndItsRoot)
{
    ButtonFixture fixture;
    // Even with an empty parts list the template supplies the root part.
    Testing::ApplyPartsTemplate(*fixture.control, {});
    const std::shared_ptr<Control> root = fixture.control->GetRootPart();
    ASSERT_NE(root, nullptr);
    auto command = std::make_shared<CountingCommand>(false);

    fixture.control->SetCommand(command);
    EXPECT_FALSE(fixture.control->ComputeIsEffectivelyEnabled());
    EXPECT_TRUE(fixture.control->GetIsEnabled());
    EXPECT_TRUE(fixture.control->HasPseudoClass("disabled"));
    EXPECT_TRUE(root->HasPseudoClass("disabled"));
    fixture.control->PerformClick();
    EXPECT_FALSE(fixture.KeyDown(Key::Enter));
    EXPECT_EQ(fixture.clicks, 0);
    EXPECT_EQ(command->executions, 0);

    // The button follows through its subscription; the test does not call RefreshCanExecute.
    command->SetCanExecute(true);
    EXPECT_TRUE(fixture.control->ComputeIsEffectivelyEnabled());
    EXPECT_FALSE(fixture.control->HasPseudoClass("disabled"));
    EXPECT_FALSE(root->HasPseudoClass("disabled"));
    fixture.control->PerformClick();
    EXPECT_EQ(command->executions, 1);
}

// The button holds one subscription per command it is given: setting the same command again adds
// none, setting null ends it, and setting the command once more makes a second one.
TEST(ButtonBase, CommandSubscriptionFollowsTheCommand)
{
    ButtonFixture fixture;
    auto command = std::make_shared<CountingCommand>(false);
    fixture.control->SetCommand(command);
    ASSERT_EQ(command->subscriptions, 1);
    // Taken as a baseline, because the number of queries made so far is not fixed. The check after
    // the refresh only asks for more than this.
    const int queries = command->queries;

    fixture.control->SetCommand(command);
    EXPECT_EQ(command->subscriptions, 1) << "the same command keeps its subscription";

    fixture.control->RefreshCanExecute();
    EXPECT_GT(command->queries, queries);

    fixture.control->SetCommand(nullptr);
    EXPECT_FALSE(command->HasSubscribers());
    EXPECT_TRUE(fixture.control->ComputeIsEffectivelyEnabled()) << "no command answers true";

    fixture.control->SetCommand(command);
    EXPECT_EQ(command->subscriptions, 2);
    // The window goes together with the fixture's own reference, so that neither can keep the
    // button alive.
    fixture.control.reset();
    fixture.window.reset();
    EXPECT_FALSE(command->HasSubscribers()) << "a destroyed button ends its subscription";
}

// A target that is set takes the place of the button, both when the command is asked whether it
// can execute and when it runs.
TEST(ButtonBase, TheCommandTargetReceivesTheCommand)
{
    ButtonFixture fixture;
    auto command = std::make_shared<CountingCommand>(true);
    auto target = std::make_shared<Control>();
    fixture.control->SetCommand(command);
    fixture.control->SetCommandTarget(target.get());

    EXPECT_EQ(fixture.control->GetCommandTarget(), target.get());
    // No click has happened yet, so the recorded target can only come from the query that setting
    // it caused.
    EXPECT_EQ(command->lastTarget, target.get()) << "setting the target asks CanExecute again";
    fixture.control->PerformClick();
    EXPECT_EQ(command->lastTarget, target.get());
    EXPECT_EQ(command->executions, 1);
}

// A target that has died is not the same as no target. The button still remembers that one was
// set, so the command is refused instead of falling back to the button.
TEST(ButtonBase, ADeadCommandTargetCannotExecute)
{
    ButtonFixture fixture;
    auto command = std::make_shared<CountingCommand>(true);
    auto target = std::make_shared<Control>();
    fixture.control->SetCommand(command);
    fixture.control->SetCommandTarget(target.get());
    // Nothing tells the button about this. Its last answer of true stays in force, which is why
    // the next click event is still raised although the command does not run.
    target.reset();

    EXPECT_EQ(fixture.control->GetCommandTarget(), nullptr);
    fixture.control->PerformClick();
    EXPECT_EQ(command->executions, 0) << "the command never sees the dead target nor the button in its place";
    EXPECT_EQ(fixture.clicks, 1);

    // Asking again discovers the dead target, and only then does the button become disabled in
    // effect.
    fixture.control->RefreshCanExecute();
    EXPECT_FALSE(fixture.control->ComputeIsEffectivelyEnabled());

    // Clearing the target explicitly makes the button the target again and enables it without a
    // separate refresh.
    fixture.control->SetCommandTarget(nullptr);
    EXPECT_TRUE(fixture.control->ComputeIsEffectivelyEnabled());
    fixture.control->PerformClick();
    EXPECT_EQ(command->lastTarget, fixture.control.get());
    EXPECT_EQ(command->executions, 1);
}

// ---- Template root states ----

TEST(ButtonBase, TheRootPartMirrorsTheButtonsStates)
{
    // The pointer over, pressed and disabled states are copied to the root part as they change,
    // when they are set and also when they are cleared, so a template can style its root by them.
    ButtonFixture fixture;
    Testing::ApplyPartsTemplate(*fixture.control, {});
    const std::shared_ptr<Control> root = fixture.control->GetRootPart();
    ASSERT_NE(root, nullptr);

    fixture.control->SetPseudoClass("pointerover", true);
    // Set as the exception to the rule: this state stays on the button and must not appear on the
    // root part.
    fixture.control->SetFocusPseudoClass(true);
    EXPECT_TRUE(root->HasPseudoClass("pointerover"));
    EXPECT_FALSE(root->HasPseudoClass("focus")) << "focus is not copied";

    fixture.Press(kInside);
    EXPECT_TRUE(root->HasPseudoClass("pressed"));
    // Released outside the button, so the pressed state has to leave the root part even though
    // there is no click.
    fixture.Release({ 150, 5 });
    EXPECT_FALSE(root->HasPseudoClass("pressed"));

    fixture.control->SetPseudoClass("pointerover", false);
    EXPECT_FALSE(root->HasPseudoClass("pointerover"));
    fixture.control->SetIsEnabled(false);
    EXPECT_TRUE(root->HasPseudoClass("disabled"));
}

// States that were set before the template was replaced must already be on the new root, without
// waiting for their next change.
TEST(ButtonBase, ANewTemplatesRootReceivesTheCurrentStatesAtOnce)
{
    ButtonFixture fixture;
    Testing::ApplyPartsTemplate(*fixture.control, {});
    const std::shared_ptr<Control> oldRoot = fixture.control->GetRootPart();
    // Space is never released in this test, so the button is still pressed when the second
    // template is applied.
    fixture.KeyDown(Key::Space);
    fixture.control->SetPseudoClass("pointerover", true);

    Testing::ApplyPartsTemplate(*fixture.control, {});
    const std::shared_ptr<Control> newRoot = fixture.control->GetRootPart();
    ASSERT_NE(newRoot, nullptr);
    // Makes sure the template really was rebuilt; otherwise the checks below would only look at
    // the old root.
    EXPECT_NE(newRoot, oldRoot);
    EXPECT_TRUE(newRoot->HasPseudoClass("pressed"));
    EXPECT_TRUE(newRoot->HasPseudoClass("pointerover"));
}

TEST(ButtonBase, ATemplateWithoutARootFailsToApply)
{
    ButtonBase button;
    // The template's only element is a panel that is never registered as a part, so the required
    // root part cannot be found.
    button.SetTemplate(ControlTemplate<ButtonBase>::Create(
        [](ButtonBase&, TemplateBuildContext&) { return std::static_pointer_cast<Visual>(std::make_shared<Panel>()); }));
    // Caught by hand rather than with a throw macro, because the message has to name the missing
    // part. Not throwing at all fails the test too.
    try {
        button.ApplyTemplate();
        FAIL() << "expected the template to be refused";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("PART_Root"), std::string::npos) << error.what();
    }
    // A refused template leaves no root part behind.
    EXPECT_EQ(button.GetRootPart(), nullptr);
}

} // namespace
} // namespace Tovalin
