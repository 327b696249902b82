/*
 * Checks how the Fluent theme shows a radio button in its various states, mainly by driving it
 * with pointer input and then reading its ring and dot. A table pairs the steps that lead to a
 * state with the look expected there, and each row runs in a new window for Light and for Dark.
 * The click position is the ring's centre and relies on the layout that a separate test pins down.
 * Other tests cover grouping and a variant switch while shown, and the last one compares a
 * registered family with reference pictures.
 */
#include "tests/support/ReferenceSheet.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/rendering/Shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using RadioButtonWindow = Testing::FluentControlWindow<RadioButton>;

// The ring's centre: the ring sits at the left, centred in the 32-high row.
constexpr Point RadioButtonCentre { 10, 16 };

// The ring's fill and stroke for Light and Dark, and the dot, whose fill is
// the same in both.
struct RadioButtonLook {
    // Indexed by variant, 0 for Light and 1 for Dark, and so is the stroke below.
    std::uint32_t ringFill[2];
    std::uint32_t ringStroke[2];
    bool dotShown;
    // Compared even in the rows where the dot is hidden, as is the scale, so the rules for the dot
    // must apply whether or not it can be seen.
    std::uint32_t dot;
    // Used for both axes, so the dot stays round: 1.0 at rest and when disabled, 1.2 under the
    // pointer and 0.8 while pressed.
    double dotScale;
};

struct RadioButtonStateCase {
    const char* name;
    // Takes a new window with an unchecked button to the wanted state. The caller settles the
    // window afterwards, so the steps need not do so.
    std::function<void(RadioButtonWindow&)> reach;
    RadioButtonLook look;
};

TEST(FluentRadioButtonTheme, EachStateReachedByInputShowsItsRingAndDot)
{
    constexpr std::uint32_t Accent = 0xFF0078D4;
    // The accent's states share the colour 0078D4 and differ only in alpha: FF at rest, E6 under
    // the pointer, CC pressed and 5C disabled.
    constexpr std::uint32_t AccentOver = 0xE60078D4;
    constexpr std::uint32_t AccentPressed = 0xCC0078D4;
    constexpr std::uint32_t AccentDisabled = 0x5C0078D4;
    // Moves onto the ring before pressing and never releases, so the button is still pressed when
    // it is read. The pointer is over it as well, which means the pressed look must win: a scale
    // of 0.8, not 1.2.
    const auto press = [](RadioButtonWindow& w) {
        w.Move(RadioButtonCentre);
        w.Press(RadioButtonCentre);
    };
    const RadioButtonStateCase cases[] = {
        { "unchecked at rest", [](RadioButtonWindow&) {},
            { { 0xB3FFFFFF, 0x0FFFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, 1.0 } },
        { "unchecked under the pointer", [](RadioButtonWindow& w) { w.Move(RadioButtonCentre); },
            { { 0xDEFFFFFF, 0x15FFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, 1.2 } },
        { "unchecked pressed", press,
            { { 0x99F9F9F9, 0x0DFFFFFF }, { 0x29000000, 0x42FFFFFF }, false, 0xFFFFFFFF, 0.8 } },
        { "unchecked disabled", [](RadioButtonWindow& w) { w.control->SetIsEnabled(false); },
            { { 0x4DF9F9F9, 0x0BFFFFFF }, { 0x29000000, 0x42FFFFFF }, false, 0x5CFFFFFF, 1.0 } },
        // No rule selects "indeterminate" and there is no bar.
        { "indeterminate from code", [](RadioButtonWindow& w) { w.control->SetIsChecked(std::nullopt); },
            { { 0xB3FFFFFF, 0x0FFFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, 1.0 } },
        { "checked by a click, pointer gone",
            [](RadioButtonWindow& w) {
                // A click leaves the pointer on the button, so without the MoveAway this row would
                // show the pointer-over alpha E6 instead of the resting FF.
                w.Click(RadioButtonCentre);
                w.MoveAway();
            },
            { { Accent, Accent }, { Accent, Accent }, true, 0xFFFFFFFF, 1.0 } },
        { "checked under the pointer", [](RadioButtonWindow& w) { w.Click(RadioButtonCentre); },
            { { AccentOver, AccentOver }, { AccentOver, AccentOver }, true, 0xFFFFFFFF, 1.2 } },
        // A second click never unchecks a radio button.
        { "still checked after a second click",
            [](RadioButtonWindow& w) {
                // The expected look equals that of the row above, so the second click must change
                // neither the check nor the pointer-over state.
                w.Click(RadioButtonCentre);
                w.Click(RadioButtonCentre);
            },
            { { AccentOver, AccentOver }, { AccentOver, AccentOver }, true, 0xFFFFFFFF, 1.2 } },
        { "checked pressed",
            [&](RadioButtonWindow& w) {
                // The complete click checks the button. The press after it is not released, so the
                // row shows a button that is checked and held down at once.
                w.Click(RadioButtonCentre);
                press(w);
            },
            { { AccentPressed, AccentPressed }, { AccentPressed, AccentPressed }, true, 0xFFFFFFFF, 0.8 } },
        // Disabled under the pointer: the disabled rules come after the others.
        { "checked disabled",
            [](RadioButtonWindow& w) {
                w.Click(RadioButtonCentre);
                w.MoveAway();
                w.control->SetIsEnabled(false);
            },
            { { AccentDisabled, AccentDisabled }, { AccentDisabled, AccentDisabled }, true, 0x5CFFFFFF, 1.0 } },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const RadioButtonStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // A new window for each row and variant, so no check, press or pointer position is
            // carried over from the row before.
            RadioButtonWindow window(dark);
            row.reach(window);
            window.Settle();
            const auto ring = window.Part<Ellipse>("PART_Indicator");
            const auto dot = window.Part<Ellipse>("PART_CheckMark");
            EXPECT_EQ(SolidColorOf(ring->GetFill()), FluentTestArgb(row.look.ringFill[column]));
            EXPECT_EQ(SolidColorOf(ring->GetStroke()), FluentTestArgb(row.look.ringStroke[column]));
            EXPECT_EQ(dot->GetIsVisible(), row.look.dotShown);
            EXPECT_EQ(SolidColorOf(dot->GetFill()), FluentTestArgb(row.look.dot));
            // The whole matrix is compared, so it must be a pure scale with no offset in it. That
            // the dot nevertheless stays centred is shown by its bounds in the layout test.
            EXPECT_EQ(dot->GetValue<Matrix>(Visual::RenderTransformProperty()),
                Matrix::Scale(row.look.dotScale, row.look.dotScale));
        }
    }
}

// A 20 x 20 ring with a stroke of 1 at the left of a row at least 120 by 32,
// the 10 x 10 dot at its centre, scaled about that centre without moving;
// the content starts 8 past the ring.
TEST(FluentRadioButtonTheme, LaysOutTheRingDotAndContent)
{
    RadioButtonWindow window(
        1, [](RadioButton& r) { r.SetContent(ContentValue::FromData(std::string("Pen"))); });
    const auto ring = window.Part<Ellipse>("PART_Indicator");
    const auto dot = window.Part<Ellipse>("PART_CheckMark");
    const auto presenter = window.Part<ContentPresenter>("PART_ContentPresenter");

    // Only a lower bound, because longer content may widen the row. The height is exact, as the
    // vertical positions below are worked out from it.
    EXPECT_GE(window.control->GetLocalBounds().width, 120.0);
    EXPECT_EQ(window.control->GetLocalBounds().height, 32.0);
    // The ring is centred in the row, so it starts at (32 - 20) / 2 = 6 from the top. Its centre
    // is then (10, 16), the point the tests click.
    EXPECT_EQ(window.BoundsInControl(*ring), (Rect { 0, 6, 20, 20 }));
    EXPECT_EQ(ring->GetStrokeThickness(), 1.0);
    EXPECT_TRUE(presenter->GetRecognizesAccessKey());
    // Must hold before the first child is taken below, since front() on an empty list is
    // undefined.
    ASSERT_EQ(presenter->GetVisualChildren().size(), 1u);
    const Rect textBounds = window.BoundsInControl(*presenter->GetVisualChildren().front());
    // The ring ends at 20 and the gap adds 8, so the text starts at 28.
    EXPECT_EQ(textBounds.x, 28.0);
    // The text's height depends on the font, so its middle is compared with the row's middle, 32 /
    // 2 = 16, and not its top edge.
    EXPECT_DOUBLE_EQ(textBounds.y + textBounds.height / 2, 16.0);

    // The dot shows only on a checked button, and it has its plain size only without the pointer,
    // so both steps are needed before it is measured.
    window.Click(RadioButtonCentre);
    window.MoveAway();
    ASSERT_TRUE(dot->GetIsVisible());
    // Centred in the ring: (20 - 10) / 2 = 5 from the left, and the same 5 below the ring's top at
    // 6 gives 11.
    EXPECT_EQ(window.BoundsInControl(*dot), (Rect { 5, 11, 10, 10 }));
    // With the pointer back the dot grows to 10 x 1.2 = 12. About its centre it then spans 4 to 16
    // across and 10 to 22 down, so the middle stays at (10, 16). Scaling about the corner would
    // have moved it.
    window.Move(RadioButtonCentre);
    const Rect grown = window.BoundsInControl(*dot);
    EXPECT_DOUBLE_EQ(grown.width, 12.0);
    EXPECT_DOUBLE_EQ(grown.x + grown.width / 2, 10.0);
    EXPECT_DOUBLE_EQ(grown.y + grown.height / 2, 16.0);
}

// Checking one button of a group by a click shows the other unchecked.
TEST(FluentRadioButtonTheme, AClickMovesTheCheckedLookWithinTheGroup)
{
    // Created outside the setup function, so the test keeps its own hold on both buttons after the
    // panel has taken them as children.
    auto first = std::make_shared<RadioButton>();
    auto second = std::make_shared<RadioButton>();
    Testing::FluentControlWindow<StackPanel> window(false, [&](StackPanel& panel) {
        first->SetIsChecked(true);
        panel.AddChild(first);
        panel.AddChild(second);
    });
    // Reports a missing part by throwing, because the fatal assertions of GoogleTest can be used
    // only in functions that return nothing, and this one returns the part.
    const auto partOf = [](RadioButton& button, const char* name) {
        const auto part = std::dynamic_pointer_cast<Ellipse>(button.FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(std::string(name) + " is missing");
        return part;
    };
    // Makes sure the first button really starts with the checked look. Otherwise its unchecked
    // look at the end would prove nothing about the click.
    ASSERT_EQ(SolidColorOf(partOf(*first, "PART_Indicator")->GetFill()), FluentTestArgb(0xFF0078D4));
    // The second button's row lies below the first's.
    window.Click(Point { 10, 32 + 16 });
    // Takes the pointer off the second button, so its ring is read with the resting accent, alpha
    // FF, and not with the pointer-over one.
    window.MoveAway();
    EXPECT_EQ(SolidColorOf(partOf(*first, "PART_Indicator")->GetFill()), FluentTestArgb(0xB3FFFFFF));
    // Nothing was done to the first button itself: checking the second must have cleared it, and
    // its dot must go along with the ring's colour.
    EXPECT_FALSE(partOf(*first, "PART_CheckMark")->GetIsVisible());
    EXPECT_EQ(SolidColorOf(partOf(*second, "PART_Indicator")->GetFill()), FluentTestArgb(0xFF0078D4));
    EXPECT_TRUE(partOf(*second, "PART_CheckMark")->GetIsVisible());
}

// A shown button follows its window into the other variant without being touched.
TEST(FluentRadioButtonTheme, AVariantSwitchRepaintsAShownButton)
{
    RadioButtonWindow window(false);
    // The same ring object is read before and after the switch, so the shown element itself must
    // be repainted. A new template would leave this one with its old fill.
    const auto ring = window.Part<Ellipse>("PART_Indicator");
    ASSERT_EQ(SolidColorOf(ring->GetFill()), FluentTestArgb(0xB3FFFFFF));
    // Set on the window, not on the button or the application, so the new variant has to reach the
    // button through the tree.
    window.window->SetRequestedThemeVariant(ThemeVariant::Dark());
    window.Settle();
    EXPECT_EQ(SolidColorOf(ring->GetFill()), FluentTestArgb(0x0FFFFFFF));
    EXPECT_EQ(SolidColorOf(ring->GetStroke()), FluentTestArgb(0x96FFFFFF));
}

// The button unchecked and checked, enabled and not, drawn.
Testing::ReferenceFamily RadioButtonReferenceFamily()
{
    // One factory serves the four rows, so the pictures differ only by the input applied to the
    // button.
    const auto make = Testing::ReferenceControlWithText<RadioButton>("Choice");
    // The first argument of ReferenceClicks is the number of clicks and the second tells whether
    // the button is disabled. One click gives the checked pictures, none the unchecked ones.
    return { "radiobutton",
        {
            { "unchecked", make, {} },
            { "checked", make, Testing::ReferenceClicks(1, false) },
            { "disabled", make, Testing::ReferenceClicks(0, true) },
            { "checked-disabled", make, Testing::ReferenceClicks(1, true) },
        } };
}

// The result is kept in a constant so that the registration runs at program start and the test
// below can check it.
const bool kRadioButtonReferencesRegistered = Testing::RegisterReferenceFamily(RadioButtonReferenceFamily);

// Covers what the property checks above cannot: the ring, dot and text as they are finally drawn
// together.
TEST(FluentRadioButtonTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kRadioButtonReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(RadioButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
