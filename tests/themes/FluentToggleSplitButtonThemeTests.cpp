/*
 * Checks how the Fluent theme draws a ToggleSplitButton. A table test puts a fresh themed window
 * into each state and compares the root border's background with the Light and Dark values; a
 * second test reads the classes, sizes and brushes of the template's elements in Dark. A third
 * works on a theme package without any window and follows which control groups appear as resources
 * are looked up. The end builds a family of reference pictures, registers it and compares against
 * it. One labelling helper serves both the windows and the pictures, so they show the same
 * content.
 */
#include "tovalin/themes/fluent/FluentToggleSplitButtonTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/ToggleSplitButton.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;
using ToggleSplitButtonThemeWindow = Testing::FluentControlWindow<ToggleSplitButton>;

void LabelToggleSplitButton(ToggleSplitButton& button) { button.SetContent(ContentValue::FromData(std::string("Grid"))); }

struct ToggleFaceCase {
    const char* name;
    // Runs on a window that was just built. The test settles once afterwards, so a case that needs
    // an intermediate state applied has to settle by itself.
    std::function<void(ToggleSplitButtonThemeWindow&)> reach;
    // Face background, Light then Dark.
    std::uint32_t background[2];
};

// These pairs are ARGB, Light first, and feed the background column of the table below.
constexpr std::uint32_t ToggleFaceRest[2] = { 0xB3FFFFFF, 0x0FFFFFFF };
constexpr std::uint32_t ToggleFaceOver[2] = { 0x80F9F9F9, 0x15FFFFFF };
// Pressed and disabled share their Light value, 0x4DF9F9F9, so only the Dark runs can tell them
// apart: alpha 0x0D against 0x0B.
constexpr std::uint32_t ToggleFacePressed[2] = { 0x4DF9F9F9, 0x0DFFFFFF };
constexpr std::uint32_t ToggleFaceDisabled[2] = { 0x4DF9F9F9, 0x0BFFFFFF };

// Checked shows the pressed brushes; the pointer over it wins over checked,
// an open drop-down shows pressed again, and disabled beats all. An unset
// IsChecked counts as not checked.
TEST(FluentToggleSplitButtonTheme, FaceShowsCheckedUnderTheLaterStates)
{
    // Takes an optional so that true, false and unset go through the same setter. The returned
    // lambda copies the value because it runs after this call has ended.
    const auto check = [](std::optional<bool> value) {
        return [value](ToggleSplitButtonThemeWindow& w) { w.control->SetIsChecked(value); };
    };
    // Over the chevron half: the face still lights as a whole.
    const auto over = [](ToggleSplitButtonThemeWindow& w) {
        // The half's bounds are in its own coordinates and the pointer moves in the window's,
        // hence the transform to the root. A 32-wide half starting at x = 60 would be entered at
        // 60 + 16 = 76.
        const auto half = w.Part<Button>("PART_SecondaryButton");
        const Rect box = half->TransformRectToRoot(half->GetLocalBounds());
        w.Move(Point { box.x + box.width / 2, box.y + box.height / 2 });
    };
    // Some rows capture the two helpers above by reference, so the helpers must be declared before
    // the table and live as long as it does.
    const ToggleFaceCase cases[] = {
        { "unchecked", check(false), { ToggleFaceRest[0], ToggleFaceRest[1] } },
        { "unset", check(std::nullopt), { ToggleFaceRest[0], ToggleFaceRest[1] } },
        { "checked", check(true), { ToggleFacePressed[0], ToggleFacePressed[1] } },
        { "checked under the pointer",
            [&](ToggleSplitButtonThemeWindow& w) {
                check(true)(w);
                over(w);
            },
            { ToggleFaceOver[0], ToggleFaceOver[1] } },
        { "checked under the pointer, drop-down open",
            [&](ToggleSplitButtonThemeWindow& w) {
                check(true)(w);
                over(w);
                // Marks the state by hand instead of opening a drop-down. The pointer stays over
                // the half, so getting the pressed value, not the hover one, shows which of the
                // two rules wins.
                w.control->SetPseudoClass("dropdownopen", true);
            },
            { ToggleFacePressed[0], ToggleFacePressed[1] } },
        { "checked, then unchecked", [&](ToggleSplitButtonThemeWindow& w) {
             check(true)(w);
             // Lets the checked look be applied before it is taken back, so that the row covers
             // the return to rest and not just a button that was never seen checked.
             w.Settle();
             check(false)(w);
         },
            { ToggleFaceRest[0], ToggleFaceRest[1] } },
        { "checked and disabled under the pointer",
            [&](ToggleSplitButtonThemeWindow& w) {
                check(true)(w);
                over(w);
                // Checked and hover are both still in force here, so the disabled value has to win
                // against the two together.
                w.control->SetIsEnabled(false);
            },
            { ToggleFaceDisabled[0], ToggleFaceDisabled[1] } },
    };
    // Seven rows in two variants make 14 windows; a new one for each keeps pointer and checked
    // state from leaking into the next row.
    for (const bool dark : { false, true }) {
        for (const ToggleFaceCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + FluentVariantName(dark));
            ToggleSplitButtonThemeWindow view(dark, LabelToggleSplitButton);
            row.reach(view);
            view.Settle();
            const auto root = view.Part<Border>("PART_Root");
            EXPECT_TRUE(root->HasClass("fluent-togglesplitbutton-root"));
            // The bool serves as the index, false giving 0 for Light and true 1 for Dark. Both
            // sides are turned into text, so a failure prints colours instead of pointers.
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(row.background[dark]));
        }
    }
}

// Its own classes on the same face, with the split button's chevron colour
// and sizes.
TEST(FluentToggleSplitButtonTheme, SharesTheSplitFaceUnderItsOwnClasses)
{
    // Dark, so the colour literals further down are the Dark ones.
    ToggleSplitButtonThemeWindow view(true, LabelToggleSplitButton);
    EXPECT_EQ(view.control->GetLocalBounds().height, 32);
    const auto primary = view.Part<Button>("PART_PrimaryButton");
    const auto secondary = view.Part<Button>("PART_SecondaryButton");
    EXPECT_TRUE(primary->HasClass("fluent-togglesplitbutton-primary"));
    EXPECT_TRUE(secondary->HasClass("fluent-togglesplitbutton-secondary"));
    EXPECT_EQ(view.BoundsInControl(*secondary).width, 32);
    // The chevron is reached as the content of the secondary button. The cast yields null for any
    // other kind of content, and the assertion stops the test before the glyph is used.
    const auto glyph = std::dynamic_pointer_cast<Path>(secondary->GetContent().GetElement());
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->HasClass("fluent-togglesplitbutton-glyph"));
    EXPECT_EQ(DescribeBrush(glyph->GetStroke()), "#FFC6C6C6");
    const auto layout = std::dynamic_pointer_cast<Panel>(view.Part<Border>("PART_Root")->GetChild());
    ASSERT_NE(layout, nullptr);
    // The divider is found by its position, second in the layout panel; adding a child ahead of it
    // in the template would make this pick the wrong element.
    const auto divider = std::dynamic_pointer_cast<Border>(layout->GetChildren().at(1));
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(divider->HasClass("fluent-togglesplitbutton-divider"));
    EXPECT_EQ(DescribeBrush(divider->GetBackground()), "#12FFFFFF");
}

// Its group writes no resources: the split button's names it uses build
// the split button's group on their first lookup, after the toggle's.
TEST(FluentToggleSplitButtonTheme, ItsLookupsBuildTheSplitButtonGroup)
{
    // A bare package with no window: no control is shown that could look up resources and build a
    // group ahead of the checks.
    ThemePackage package;
    Themes::Fluent::FluentTheme(Themes::Fluent::FluentThemeOptions { 1, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    // Has to be the first lookup, since the checks after it describe what this one alone has
    // built.
    ASSERT_NE(Themes::Fluent::GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ToggleSplitButton))), nullptr);
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(Button))));
    // The same question is asked again after the padding lookup and must then be true, which ties
    // the building of the split button's group to that lookup. Reordering these lines would lose
    // the proof.
    EXPECT_FALSE(resources.Contains(ResourceKey<>::ForType(typeid(SplitButton))));
    EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<Thickness>(
                  resources, ResourceKey<>("SplitButtonPadding"), ThemeVariant::Light()),
        (Thickness { 11, 5, 11, 6 }));
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(SplitButton))));
}

Testing::ReferenceFamily ToggleSplitButtonReferenceFamily()
{
    const auto make = [](bool checked) {
        // Captures the flag by value because the family keeps this maker after the function
        // returns. Each call creates a new button, so two pictures never share a control.
        return [checked] {
            auto button = std::make_shared<ToggleSplitButton>();
            LabelToggleSplitButton(*button);
            button->SetIsChecked(checked);
            return std::static_pointer_cast<Control>(button);
        };
    };
    return { "togglesplitbutton",
        {
            { "unchecked", make(false), {} },
            { "checked", make(true), {} },
        } };
}

// Being a namespace-scope constant, it registers the family during static initialisation; the test
// below stops at once if the result was false.
const bool kToggleSplitButtonReferencesRegistered = Testing::RegisterReferenceFamily(ToggleSplitButtonReferenceFamily);

TEST(FluentToggleSplitButtonTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kToggleSplitButtonReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ToggleSplitButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
