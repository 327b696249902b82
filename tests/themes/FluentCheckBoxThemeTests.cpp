/*
 * Checks how the Fluent theme draws a check box: the colours of its box, tick and bar in each
 * state, their layout, and the repaint after a variant switch. States are reached through real
 * pointer input on a shown window, so the control's own toggling is exercised along with the
 * theme's rules. A table pairs each way of reaching a state with the look expected in Light and
 * Dark, and a fresh window is opened for every pairing. Reference pictures of the main states
 * complete the checks.
 */
#include "tests/support/ReferenceSheet.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/CheckBox.h"
#include "tovalin/rendering/Shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using CheckBoxWindow = Testing::FluentControlWindow<CheckBox>;

// The box's centre: the box sits at the left, centred in the 32-high row.
constexpr Point CheckBoxCentre { 10, 16 };

// Every value of the box, its tick and its bar in one state, for Light and
// Dark; the tick and the bar have one colour in both variants.
struct CheckBoxLook {
    // Index 0 is Light and index 1 is Dark. The tick and bar colours are compared even in rows
    // where the mark is hidden, so each row has to give the colour a hidden mark carries as well.
    std::uint32_t fill[2];
    std::uint32_t stroke[2];
    bool tickShown;
    std::uint32_t tick;
    bool barShown;
    std::uint32_t bar;
};

struct CheckBoxStateCase {
    const char* name;
    bool threeState;
    // Brings a fresh, unchecked window into the state. It need not call Settle, since the test
    // does so before it reads the parts.
    std::function<void(CheckBoxWindow&)> reach;
    CheckBoxLook look;
};

void ClickCheckBox(CheckBoxWindow& window, int times)
{
    // The pointer stays on the box after the last click, so a state reached this way shows its
    // pointer-over colours until MoveAway is called. That is why a second click expects 0xDEFFFFFF
    // in Light and not the resting 0xB3FFFFFF.
    for (int click = 0; click < times; ++click)
        window.Click(CheckBoxCentre);
}

TEST(FluentCheckBoxTheme, EachStateReachedByInputShowsItsBoxTickAndBar)
{
    // The four accents share one RGB value and differ only in alpha: FF is opaque, E6 is 230 of
    // 255 or about 90 percent, CC is 80 percent and 5C about 36 percent.
    constexpr std::uint32_t Accent = 0xFF0078D4;
    constexpr std::uint32_t AccentOver = 0xE60078D4;
    constexpr std::uint32_t AccentPressed = 0xCC0078D4;
    constexpr std::uint32_t AccentDisabled = 0x5C0078D4;
    const CheckBoxStateCase cases[] = {
        { "unchecked at rest", false, [](CheckBoxWindow&) {},
            { { 0xB3FFFFFF, 0x0FFFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, false, 0xFFFFFFFF } },
        { "unchecked under the pointer", false, [](CheckBoxWindow& w) { w.Move(CheckBoxCentre); },
            { { 0xDEFFFFFF, 0x15FFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, false, 0xFFFFFFFF } },
        // The box copies the control's hover, wherever on the row the pointer is.
        { "unchecked, pointer moved from the box onto the row", false,
            [](CheckBoxWindow& w) {
                w.Move(CheckBoxCentre);
                // x 60 is beyond the box, which ends at 20, but still inside the row, which is at
                // least 120 wide.
                w.Move(Point { 60, 16 });
            },
            { { 0xDEFFFFFF, 0x15FFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, false, 0xFFFFFFFF } },
        { "unchecked pressed", false,
            [](CheckBoxWindow& w) {
                w.Move(CheckBoxCentre);
                w.Press(CheckBoxCentre);
            },
            { { 0x99F9F9F9, 0x0DFFFFFF }, { 0x29000000, 0x42FFFFFF }, false, 0xCCFFFFFF, false, 0xCCFFFFFF } },
        { "checked by a click, pointer gone", false,
            [](CheckBoxWindow& w) {
                ClickCheckBox(w, 1);
                w.MoveAway();
            },
            { { Accent, Accent }, { Accent, Accent }, true, 0xFFFFFFFF, false, 0xFFFFFFFF } },
        // The tick has no pointer-over rule.
        { "checked under the pointer", false, [](CheckBoxWindow& w) { ClickCheckBox(w, 1); },
            { { AccentOver, AccentOver }, { AccentOver, AccentOver }, true, 0xFFFFFFFF, false, 0xFFFFFFFF } },
        { "checked pressed", false,
            [](CheckBoxWindow& w) {
                ClickCheckBox(w, 1);
                // Pressed without a release: the box still counts as checked, so the tick stays
                // visible and only the colours change.
                w.Press(CheckBoxCentre);
            },
            { { AccentPressed, AccentPressed }, { AccentPressed, AccentPressed }, true, 0xCCFFFFFF, false, 0xCCFFFFFF } },
        { "unchecked again by a second click", false, [](CheckBoxWindow& w) { ClickCheckBox(w, 2); },
            { { 0xDEFFFFFF, 0x15FFFFFF }, { 0x71000000, 0x96FFFFFF }, false, 0xFFFFFFFF, false, 0xFFFFFFFF } },
        { "indeterminate, pointer gone", true,
            [](CheckBoxWindow& w) {
                // A three-state box goes from unchecked to checked with the first click and to
                // indeterminate with the second. With two states the same two clicks end at
                // unchecked.
                ClickCheckBox(w, 2);
                w.MoveAway();
            },
            { { Accent, Accent }, { Accent, Accent }, false, 0xFFFFFFFF, true, 0xFFFFFFFF } },
        { "indeterminate under the pointer", true, [](CheckBoxWindow& w) { ClickCheckBox(w, 2); },
            { { AccentOver, AccentOver }, { AccentOver, AccentOver }, false, 0xFFFFFFFF, true, 0xFFFFFFFF } },
        { "indeterminate pressed", true,
            [](CheckBoxWindow& w) {
                ClickCheckBox(w, 2);
                w.Press(CheckBoxCentre);
            },
            { { AccentPressed, AccentPressed }, { AccentPressed, AccentPressed }, false, 0xCCFFFFFF, true,
                0xCCFFFFFF } },
        { "unchecked disabled", false, [](CheckBoxWindow& w) { w.control->SetIsEnabled(false); },
            { { 0x4DF9F9F9, 0x0BFFFFFF }, { 0x29000000, 0x42FFFFFF }, false, 0x5CFFFFFF, false, 0x5CFFFFFF } },
        // Disabled under the pointer: the disabled rules come last.
        { "checked disabled", false,
            [](CheckBoxWindow& w) {
                ClickCheckBox(w, 1);
                w.control->SetIsEnabled(false);
            },
            { { AccentDisabled, AccentDisabled }, { 0x29000000, 0x42FFFFFF }, true, 0x5CFFFFFF, false, 0x5CFFFFFF } },
        { "indeterminate disabled", true,
            [](CheckBoxWindow& w) {
                ClickCheckBox(w, 2);
                w.control->SetIsEnabled(false);
            },
            { { AccentDisabled, AccentDisabled }, { 0x29000000, 0x42FFFFFF }, false, 0x5CFFFFFF, true, 0x5CFFFFFF } },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const CheckBoxStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // The state count is set through the callback, before any input arrives, because it
            // decides where a second click leads.
            CheckBoxWindow window(dark, [&](CheckBox& box) { box.SetIsThreeState(row.threeState); });
            row.reach(window);
            window.Settle();
            const auto box = window.Part<Border>("PART_Indicator");
            const auto tick = window.Part<Path>("PART_CheckMark");
            const auto bar = window.Part<Rectangle>("PART_IndeterminateMark");
            // The column picks the variant's value: for "unchecked disabled" the fill is
            // 0x4DF9F9F9 in Light and 0x0BFFFFFF in Dark.
            EXPECT_EQ(SolidColorOf(box->GetBackground()), FluentTestArgb(row.look.fill[column]));
            EXPECT_EQ(SolidColorOf(box->GetBorderBrush()), FluentTestArgb(row.look.stroke[column]));
            EXPECT_EQ(tick->GetIsVisible(), row.look.tickShown);
            EXPECT_EQ(SolidColorOf(tick->GetFill()), FluentTestArgb(row.look.tick));
            EXPECT_EQ(bar->GetIsVisible(), row.look.barShown);
            EXPECT_EQ(SolidColorOf(bar->GetFill()), FluentTestArgb(row.look.bar));
        }
    }
}

// A 20 x 20 box with a 1-pixel border and corners of 3 at the left of a row
// at least 120 by 32; the tick fills the 12 x 12 inside one pixel below
// centre, the bar is 12 x 2 in the middle, the content starts 8 past the box.
TEST(FluentCheckBoxTheme, LaysOutTheBoxGlyphsAndContent)
{
    CheckBoxWindow window(false, [](CheckBox& box) {
        box.SetIsThreeState(true);
        box.SetContent(ContentValue::FromData(std::string("Remember me")));
    });
    // The first click shows the tick, so it can be measured. The second, further down, replaces it
    // with the bar.
    ClickCheckBox(window, 1);
    const auto box = window.Part<Border>("PART_Indicator");
    const auto tick = window.Part<Path>("PART_CheckMark");
    const auto presenter = window.Part<ContentPresenter>("PART_ContentPresenter");

    EXPECT_GE(window.control->GetLocalBounds().width, 120.0);
    EXPECT_EQ(window.control->GetLocalBounds().height, 32.0);
    // The 20-high box is centred in the 32-high row: (32 - 20) / 2 = 6.
    EXPECT_EQ(window.BoundsInControl(*box), (Rect { 0, 6, 20, 20 }));
    EXPECT_EQ(box->GetBorderThickness(), Thickness { 1 });
    EXPECT_EQ(box->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 3 });
    // Centred in the box, a 12 x 12 tick would start at x 4 and y 6 + 4 = 10; one pixel lower
    // gives 11. The bar further down starts at y 15, because its height of 2 is centred on 16.
    EXPECT_EQ(window.BoundsInControl(*tick), (Rect { 4, 11, 12, 12 }));
    EXPECT_EQ(tick->GetStretch(), Stretch::Uniform);
    EXPECT_TRUE(presenter->GetRecognizesAccessKey());
    // Asserted first because front() on an empty list is undefined.
    ASSERT_EQ(presenter->GetVisualChildren().size(), 1u);
    const Rect textBounds = window.BoundsInControl(*presenter->GetVisualChildren().front());
    EXPECT_EQ(textBounds.x, 28.0);
    EXPECT_DOUBLE_EQ(textBounds.y + textBounds.height / 2, 16.0);

    ClickCheckBox(window, 1);
    const auto bar = window.Part<Rectangle>("PART_IndeterminateMark");
    ASSERT_TRUE(bar->GetIsVisible());
    EXPECT_EQ(window.BoundsInControl(*bar), (Rect { 4, 15, 12, 2 }));
}

// A shown box follows its window into the other variant without being touched.
TEST(FluentCheckBoxTheme, AVariantSwitchRepaintsAShownBox)
{
    CheckBoxWindow window(false);
    const auto box = window.Part<Border>("PART_Indicator");
    // Establishes the Light starting colour, so the later check proves a change. Both values are
    // the resting fills from the state table.
    ASSERT_EQ(SolidColorOf(box->GetBackground()), FluentTestArgb(0xB3FFFFFF));
    window.window->SetRequestedThemeVariant(ThemeVariant::Dark());
    window.Settle();
    EXPECT_EQ(SolidColorOf(box->GetBackground()), FluentTestArgb(0x0FFFFFFF));
    EXPECT_EQ(SolidColorOf(box->GetBorderBrush()), FluentTestArgb(0x96FFFFFF));
}

// The box in each of its states, drawn; one set also at scale 2.
Testing::ReferenceFamily CheckBoxReferenceFamily()
{
    // Returns a factory, not a box, so each picture can get a new control. The flag is captured by
    // value because the inner lambda outlives the call that received it.
    const auto make = [](bool threeState) {
        return [threeState] {
            auto box = std::make_shared<CheckBox>();
            box->SetIsThreeState(threeState);
            box->SetContent(ContentValue::FromData(std::string("Check")));
            return std::static_pointer_cast<Control>(box);
        };
    };
    Testing::ReferenceFamily family { "checkbox",
        {
            { "unchecked", make(false), {} },
            { "checked", make(false), Testing::ReferenceClicks(1, false) },
            { "indeterminate", make(true), Testing::ReferenceClicks(2, false) },
            { "disabled", make(false), Testing::ReferenceClicks(0, true) },
            { "checked-disabled", make(false), Testing::ReferenceClicks(1, true) },
        } };
    // Added to the variants the family already has, so the pictures at their scales are kept and
    // one Light set at double scale joins them.
    family.variants.push_back({ Testing::ReferenceTheme::Light, 2.0 });
    return family;
}

// Registered during global initialisation; the test below asserts the result before it compares
// any picture.
const bool kCheckBoxReferencesRegistered = Testing::RegisterReferenceFamily(CheckBoxReferenceFamily);

TEST(FluentCheckBoxTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kCheckBoxReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(CheckBoxReferenceFamily());
}

} // namespace
} // namespace Tovalin
