/*
 * Drives a numeric spin box the way a user would and checks that value, shown text and invalid
 * flag stay in step. Typed text is pending at first; Enter, focus loss, a spin or CommitText tries
 * to turn it into a value, while Escape or a new value throws it away. SpinBoxFixture applies a
 * template, sends input to its parts and compares the control with its text box in one call. The
 * template and automation tests also build bare controls, to see what holds without parts or with
 * wrong ones.
 */
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/RangeAutomationPeer.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ApplyPartsTemplate;
using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

// A spin box with its three parts, driven the way a user does: typing into
// the text box, keys routed to it, focus leaving it and button clicks.
struct SpinBoxFixture {
    std::shared_ptr<NumericUpDown> control = std::make_shared<NumericUpDown>();

    explicit SpinBoxFixture(bool withButtons = true)
    {
        std::vector<Testing::CodeTemplatePart> parts { MakeCodeTemplatePart<TextBox>("PART_TextBox") };
        if (withButtons) {
            parts.push_back(MakeCodeTemplatePart<RepeatButton>("PART_IncreaseButton"));
            parts.push_back(MakeCodeTemplatePart<RepeatButton>("PART_DecreaseButton"));
        }
        ApplyPartsTemplate(*control, std::move(parts));
    }

    // Dereferences the part unchecked, so it relies on the constructor having applied a template
    // that holds the text box.
    TextBox& Box() const { return *control->GetTextBoxPart(); }
    // Gives null when the element found is not a ButtonBase. Callers dereference the result at
    // once, so they must name a button the template holds.
    std::shared_ptr<ButtonBase> Button(const char* name) const
    {
        return std::dynamic_pointer_cast<ButtonBase>(control->FindTemplateElement(name));
    }

    // Replaces the whole text instead of adding to it, so one keystroke is played by typing the
    // old text plus a character, as in "abc" and then "abc4".
    void Type(const std::string& text) const { Box().SetText(text); }

    // True when the control took the key on its way down to the text box.
    bool Key(Tovalin::Key key) const
    {
        // Tunnelling runs from the outer elements down to the target, so the control gets the key
        // before this handler on the box. If the control marks it handled, the handler is skipped
        // and the flag stays false.
        bool reachedTextBox = false;
        Subscription watch = Box().SubscribeHandler(
            Control::KeyDownEvent(), [&](LogicalObject&, RoutedEventArgs&) { reachedTextBox = true; }, nullptr,
            RoutingStrategies::Tunnel, false);
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None, false);
        Box().RaiseEvent(Control::KeyDownEvent(), args);
        return !reachedTextBox;
    }

    void LeaveTextBox() const
    {
        FocusEventArgs args(&Box(), nullptr, 0, KeyModifiers {});
        Box().RaiseEvent(Control::LostFocusEvent(), args);
    }

    // Raises the click event itself, with no pointer press or release. The result tells whether a
    // handler marked the event handled, which is how the tests see that the control took the
    // click.
    bool Click(const char* name) const
    {
        RoutedEventArgs args;
        Button(name)->RaiseEvent(ButtonBase::ClickEvent(), args);
        return args.IsHandled();
    }

    // Text and flag are each read from two places, because they must agree between control and
    // box, and between property and pseudo-class. Value is compared exactly, so a rounded result
    // has to be the very double the literal gives, such as 3.14.
    void ExpectState(double value, const std::string& text, bool invalid, const std::string& label) const
    {
        EXPECT_EQ(control->GetValue(), value) << label;
        EXPECT_EQ(control->GetText(), text) << label;
        EXPECT_EQ(Box().GetText(), text) << label << ": the text box shows the control's text";
        EXPECT_EQ(control->GetHasInvalidText(), invalid) << label;
        EXPECT_EQ(control->HasPseudoClass("invalidinput"), invalid) << label;
    }
};

TEST(NumericUpDownText, FormatsWithExactlyTheDecimalPlaces)
{
    struct Case {
        double value;
        std::int32_t places;
        const char* text;
    };
    // -0.25 is exact in binary and lies halfway between -0.2 and -0.3; the even digit wins, giving
    // "-0.2". Zero places leave out the decimal point as well.
    const Case cases[] = {
        {5.0, 0, "5"},
        {5.0, 3, "5.000"},
        {3.14159, 2, "3.14"},
        {-0.25, 1, "-0.2"},
        {-7.0, 0, "-7"},
        {1234567.0, 2, "1234567.00"},
        {0.1, 15, "0.100000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumericUpDown::FormatValue(c.value, c.places), c.text) << c.value << " / " << c.places;
}

// A commit ignores outer blanks, parses the whole text, rounds it, clamps it and rewrites the text
// from the result: "-1e9" with 1 place becomes -100 and shows as "-100.0". Halves round away from
// zero here, so "2.5" gives 3 and "-2.5" gives -3, unlike the tie in the formatting test.
TEST(NumericUpDownText, EnterCommitsParsedRoundedAndClampedText)
{
    struct Case {
        // A std::string and not a char pointer, because one case holds a zero character between
        // '4' and '2'. Read as a C string it would end after the 4 and commit.
        std::string typed;
        std::int32_t places;
        // False means the text is refused: Value stays 5, the typed text stays as it was and the
        // flag is set. 1e999 belongs here because it is too large for a double.
        bool commits;
        double value;
        std::string text;
    };
    // The control starts at Value 5 within [-100, 100].
    const Case cases[] = {
        {"3.14159", 2, true, 3.14, "3.14"},
        {"2.5", 0, true, 3.0, "3"},
        {"-2.5", 0, true, -3.0, "-3"},
        {"  12 \t", 0, true, 12.0, "12"},
        {"150", 0, true, 100.0, "100"},
        {"-1e9", 1, true, -100.0, "-100.0"},
        {"7", 2, true, 7.0, "7.00"},
        {"12abc", 0, false, 5.0, "12abc"},
        {"abc", 0, false, 5.0, "abc"},
        {"", 0, false, 5.0, ""},
        {"   ", 0, false, 5.0, "   "},
        {"1e999", 0, false, 5.0, "1e999"},
        {"inf", 0, false, 5.0, "inf"},
        {"nan", 0, false, 5.0, "nan"},
        {"1 2", 0, false, 5.0, "1 2"},
        {"4\n", 0, true, 4.0, "4"},
        {std::string("4\0" "2", 3), 0, false, 5.0, std::string("4\0" "2", 3)},
    };
    for (const Case& c : cases) {
        SpinBoxFixture spin;
        spin.control->SetMinimum(-100);
        spin.control->SetMaximum(100);
        spin.control->SetDecimalPlaces(c.places);
        spin.control->SetValue(5.0);
        spin.Type(c.typed);
        EXPECT_FALSE(spin.control->GetHasInvalidText()) << c.typed << ": typing alone never flags the text";
        // Enter is taken even when the text is refused, so it does not travel on to the text box.
        EXPECT_TRUE(spin.Key(Key::Enter)) << c.typed;
        spin.ExpectState(c.value, c.text, !c.commits, c.typed);
    }
}

// The invalid flag and the pending state are separate: a new edit clears the first and leaves the
// second.
TEST(NumericUpDownText, TypingAfterAFailedCommitClearsTheFlagButKeepsTheTextPending)
{
    SpinBoxFixture spin;
    spin.Type("abc");
    EXPECT_FALSE(spin.control->CommitText());
    EXPECT_TRUE(spin.control->GetHasInvalidText());
    spin.Type("abc4");
    spin.ExpectState(0.0, "abc4", false, "after a keystroke");
    EXPECT_TRUE(spin.Key(Key::Escape)) << "pending text is thrown away";
    spin.ExpectState(0.0, "0", false, "after Escape");
    EXPECT_FALSE(spin.Key(Key::Escape)) << "nothing pending: the text box gets the key";
}

// The control writes into its own text box here, and such writes must not count as typing;
// otherwise Escape would be taken with nothing to throw away.
TEST(NumericUpDownText, ValueAndDecimalPlacesChangesRewriteTheText)
{
    SpinBoxFixture spin;
    spin.control->SetValue(5.0);
    spin.ExpectState(5.0, "5", false, "value");
    spin.control->SetDecimalPlaces(3);
    spin.ExpectState(5.0, "5.000", false, "decimal places");
    EXPECT_FALSE(spin.Key(Key::Escape)) << "the control's own text is not pending";
    spin.Type("9x");
    // The new value replaces "9x" without a commit, and the 3 decimal places set above still hold,
    // hence "6.000".
    spin.control->SetValue(6.0);
    spin.ExpectState(6.0, "6.000", false, "a value change drops pending text");
    EXPECT_FALSE(spin.Key(Key::Escape));

    for (std::int32_t refused : {-1, 16}) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { spin.control->SetDecimalPlaces(refused); }),
            "Property value failed validation.")
            << refused;
    }
    EXPECT_EQ(spin.control->GetDecimalPlaces(), 3);
}

// ---- Commit paths ----

TEST(NumericUpDownInput, SpinsCommitPendingTextFirst)
{
    // Each case starts at Value 0 with "7" pending. Committing first gives 7, and a step of 1 then
    // gives 8 or 6; stepping from the old value would lose the typed 7.
    struct Case {
        const char* name;
        std::function<bool(SpinBoxFixture&)> spin;
        double value;
    };
    const Case cases[] = {
        {"increase button", [](SpinBoxFixture& s) { return s.Click("PART_IncreaseButton"); }, 8.0},
        {"decrease button", [](SpinBoxFixture& s) { return s.Click("PART_DecreaseButton"); }, 6.0},
        {"Up", [](SpinBoxFixture& s) { return s.Key(Key::Up); }, 8.0},
        {"Down", [](SpinBoxFixture& s) { return s.Key(Key::Down); }, 6.0},
    };
    for (const Case& c : cases) {
        SpinBoxFixture spin;
        spin.Type("7");
        EXPECT_TRUE(c.spin(spin)) << c.name;
        spin.ExpectState(c.value, std::to_string(static_cast<int>(c.value)), false, c.name);
    }
}

TEST(NumericUpDownInput, SpinsClampAndAnInvalidTextDoesNotStopThem)
{
    SpinBoxFixture spin;
    spin.control->SetMaximum(10);
    spin.control->SetSmallChange(4);
    spin.control->SetValue(9);
    // 9 + 4 = 13 is cut to the Maximum of 10.
    spin.Key(Key::Up);
    spin.ExpectState(10.0, "10", false, "clamped at Maximum");
    // "junk" cannot be committed, so the step starts from the last good value: 10 - 4 = 6. The
    // text is then rewritten from 6 and no flag remains.
    spin.Type("junk");
    spin.Key(Key::Down);
    spin.ExpectState(6.0, "6", false, "the failed commit is left behind by the step");
}

// DBL_MAX plus DBL_MAX is infinity in double arithmetic. The step has to land on the end of the
// range and must not throw.
TEST(NumericUpDownInput, AStepOverflowingToInfinityGoesToTheEnd)
{
    SpinBoxFixture spin;
    spin.control->SetMinimum(-DBL_MAX);
    spin.control->SetMaximum(DBL_MAX);
    spin.control->SetSmallChange(DBL_MAX);
    spin.control->SetValue(DBL_MAX);
    EXPECT_NO_THROW(spin.Key(Key::Up));
    EXPECT_EQ(spin.control->GetValue(), DBL_MAX);
    spin.control->SetValue(-DBL_MAX);
    EXPECT_NO_THROW(spin.Click("PART_DecreaseButton"));
    EXPECT_EQ(spin.control->GetValue(), -DBL_MAX);
}

TEST(NumericUpDownInput, LeavingTheTextBoxCommitsOnlyPendingText)
{
    SpinBoxFixture spin;
    int changes = 0;
    Subscription counter = spin.control->SubscribeHandler(
        RangeBase::ValueChangedEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++changes; });
    spin.LeaveTextBox();
    EXPECT_EQ(changes, 0);
    spin.Type("42");
    spin.LeaveTextBox();
    spin.ExpectState(42.0, "42", false, "committed on focus loss");
    // "4x" is refused, so Value keeps 42 and no second change is counted.
    spin.Type("4x");
    spin.LeaveTextBox();
    spin.ExpectState(42.0, "4x", true, "flagged on focus loss");
    EXPECT_EQ(changes, 1);
}

TEST(NumericUpDownInput, OtherKeysGoOnToTheTextBox)
{
    SpinBoxFixture spin;
    // NumpadEnter is a key of its own and does not commit, and PageUp makes no step.
    for (Key key : {Key::Left, Key::Tab, Key::PageUp, Key::NumpadEnter})
        EXPECT_FALSE(spin.Key(key)) << static_cast<int>(key);
    EXPECT_EQ(spin.control->GetValue(), 0.0);
}

TEST(NumericUpDownInput, ReadOnlyOrDisabledIgnoresKeysButtonsAndFocusLoss)
{
    for (bool readOnly : {true, false}) {
        SpinBoxFixture spin;
        if (readOnly)
            spin.control->SetValue(NumericUpDown::IsReadOnlyProperty(), true);
        else
            spin.control->SetIsEnabled(false);
        // Setting the text from code still works in both states, so "7" is left pending. A commit
        // would make Value 7 and Escape would bring back "0"; the final check rules out both.
        spin.Type("7");
        const char* label = readOnly ? "read-only" : "disabled";
        for (Key key : {Key::Up, Key::Down, Key::Enter, Key::Escape})
            EXPECT_FALSE(spin.Key(key)) << label << " " << static_cast<int>(key);
        spin.control->Increase();
        spin.control->Decrease();
        // These checks read the parts' own flags, which read-only sets. For a disabled control the
        // next test asks for the effective state instead.
        if (readOnly) {
            spin.LeaveTextBox();
            EXPECT_TRUE(spin.Box().IsReadOnly());
            EXPECT_FALSE(spin.Button("PART_IncreaseButton")->GetIsEnabled());
            EXPECT_FALSE(spin.Button("PART_DecreaseButton")->GetIsEnabled());
        }
        spin.ExpectState(0.0, "7", false, label);
    }

    SpinBoxFixture spin;
    spin.control->SetValue(NumericUpDown::IsReadOnlyProperty(), true);
    spin.control->SetValue(NumericUpDown::IsReadOnlyProperty(), false);
    EXPECT_FALSE(spin.Box().IsReadOnly());
    EXPECT_TRUE(spin.Button("PART_IncreaseButton")->GetIsEnabled());
}

// The spin buttons of a disabled box are disabled too, also after the box
// has been read-only and writable again.
TEST(NumericUpDownInput, SpinButtonsFollowTheBoxEnablement)
{
    SpinBoxFixture spin;
    const auto increase = spin.Button("PART_IncreaseButton");
    const auto decrease = spin.Button("PART_DecreaseButton");
    spin.control->SetIsEnabled(false);
    EXPECT_FALSE(increase->ComputeIsEffectivelyEnabled()) << "disabled before any read-only change";
    // Leaving read-only enables the buttons again, and this must not win over the disabled control
    // they sit in.
    spin.control->SetValue(NumericUpDown::IsReadOnlyProperty(), true);
    spin.control->SetValue(NumericUpDown::IsReadOnlyProperty(), false);
    EXPECT_FALSE(increase->ComputeIsEffectivelyEnabled()) << "disabled after read-only and back";
    EXPECT_FALSE(decrease->ComputeIsEffectivelyEnabled());
    spin.control->SetIsEnabled(true);
    EXPECT_TRUE(increase->ComputeIsEffectivelyEnabled());
    EXPECT_TRUE(decrease->ComputeIsEffectivelyEnabled());
}

// ---- Template ----

TEST(NumericUpDownTemplate, SpinButtonsAreOptionalTheTextBoxIsNot)
{
    SpinBoxFixture withoutButtons(false);
    withoutButtons.Type("3");
    EXPECT_TRUE(withoutButtons.Key(Key::Up));
    withoutButtons.ExpectState(4.0, "4", false, "without buttons");

    NumericUpDown control;
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] {
        ApplyPartsTemplate(control, {MakeCodeTemplatePart<RepeatButton>("PART_IncreaseButton")});
    }),
        "Required template part is missing or has a different type: PART_TextBox");
    // A part with the right name but the wrong type is reported with the same message as a missing
    // one.
    NumericUpDown mistyped;
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] {
        ApplyPartsTemplate(mistyped, {MakeCodeTemplatePart<RepeatButton>("PART_TextBox")});
    }),
        "Required template part is missing or has a different type: PART_TextBox");
}

TEST(NumericUpDownTemplate, ANewTemplateShowsTheCurrentTextAndState)
{
    auto control = std::make_shared<NumericUpDown>();
    control->SetDecimalPlaces(1);
    control->SetValue(2.0);
    control->SetValue(NumericUpDown::PlaceholderTextProperty(), std::string("amount"));
    // Without a text box, setting the text property stands in for typing: it replaces "2.0" and
    // leaves "zz" pending.
    control->SetValue(NumericUpDown::TextProperty(), std::string("zz"));
    EXPECT_FALSE(control->CommitText());
    EXPECT_TRUE(control->HasPseudoClass("invalidinput")) << "works without a template";

    // Filling the new box with "zz" must not be taken for an edit, since an edit would clear the
    // invalid flag checked below.
    ApplyPartsTemplate(*control, {MakeCodeTemplatePart<TextBox>("PART_TextBox")});
    TextBox& box = *control->GetTextBoxPart();
    EXPECT_EQ(box.GetText(), "zz");
    EXPECT_EQ(box.PlaceholderText(), "amount");
    EXPECT_TRUE(control->HasPseudoClass("invalidinput"));

    control->SetValue(NumericUpDown::PlaceholderTextProperty(), std::string("sum"));
    EXPECT_EQ(box.PlaceholderText(), "sum");
}

TEST(NumericUpDownTemplate, DeclaresItsPartsInOrder)
{
    NumericUpDown control;
    std::vector<std::string> names;
    auto collect = [&](const TemplatePartKey& key) { names.emplace_back(StringInterner::GetString(key.name)); };
    control.VisitTemplatePartNames(TemplatePartVisitor::For(collect));
    EXPECT_EQ(names, (std::vector<std::string>{"PART_TextBox", "PART_IncreaseButton", "PART_DecreaseButton"}));
}

TEST(NumericUpDownAutomation, IsACustomRangeWhoseReadOnlyAnswerFollowsIsReadOnly)
{
    NumericUpDown control;
    auto peer = std::dynamic_pointer_cast<RangeAutomationPeer>(control.GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetClassName(), "NumericUpDown");
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Custom);
    auto* range = dynamic_cast<IRangeValueProvider*>(peer->GetPattern(AutomationPattern::RangeValue));
    ASSERT_NE(range, nullptr);
    EXPECT_FALSE(range->IsReadOnly());
    // The provider fetched earlier gives the new answer, so it must follow the control and not
    // keep the state it had when it was fetched.
    control.SetValue(NumericUpDown::IsReadOnlyProperty(), true);
    EXPECT_TRUE(range->IsReadOnly());
}

} // namespace
} // namespace Tovalin
