/*
 * Drives a themed ToggleButton into combinations of checked state and pointer or disabled state,
 * then compares its template's border, text and metrics with a table of expected looks. Each row
 * gets its own window, sets the checked state first and the input state second, and confirms the
 * checked state before judging colours. Two smaller checks cover an explicit height and a rendered
 * reference picture of the checked look.
 */
#include "tovalin/themes/fluent/FluentToggleButtonTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;

// Applied after the checked state has been set up, so any of these can be combined with any
// checked value.
enum class ToggleInput { Rest, PointerOver, Pressed, Disabled };

// The toggle's border and text in one state, reached by clicks and the
// pointer; no border colour means the variant's elevation gradient.
struct ToggleLook {
    const char* name;
    bool dark;
    // An empty value means indeterminate, the same form GetIsCheckedValue returns, so the two
    // compare directly.
    std::optional<bool> checked;
    ToggleInput input;
    std::uint32_t background;
    std::optional<std::uint32_t> border;
    std::uint32_t text;
};

// Unchecked, the standard button's fills; checked, its pressed fill and
// border in every state, disabled included; indeterminate looks unchecked.
TEST(FluentToggleButtonTheme, ShowsTheButtonLookAndKeepsItPressedWhileChecked)
{
    // The checked rows repeat the background and border of the pressed row of their variant,
    // 4DF9F9F9 and 0F000000 in light. Disabling a checked toggle therefore changes only the text,
    // whose alpha drops from FF to 5C.
    const ToggleLook looks[] = {
        { "unchecked at rest", false, false, ToggleInput::Rest, 0xB3FFFFFF, std::nullopt, 0xFF1B1B1B },
        { "unchecked under the pointer", false, false, ToggleInput::PointerOver, 0x80F9F9F9, std::nullopt, 0xFF1B1B1B },
        { "unchecked pressed", false, false, ToggleInput::Pressed, 0x4DF9F9F9, 0x0F000000, 0xFF1B1B1B },
        { "unchecked disabled", false, false, ToggleInput::Disabled, 0x4DF9F9F9, 0x0F000000, 0x5C000000 },
        { "checked at rest", false, true, ToggleInput::Rest, 0x4DF9F9F9, 0x0F000000, 0xFF1B1B1B },
        { "checked under the pointer", false, true, ToggleInput::PointerOver, 0x4DF9F9F9, 0x0F000000, 0xFF1B1B1B },
        { "checked pressed", false, true, ToggleInput::Pressed, 0x4DF9F9F9, 0x0F000000, 0xFF1B1B1B },
        { "checked disabled", false, true, ToggleInput::Disabled, 0x4DF9F9F9, 0x0F000000, 0x5C000000 },
        { "indeterminate", false, std::nullopt, ToggleInput::Rest, 0xB3FFFFFF, std::nullopt, 0xFF1B1B1B },
        { "dark unchecked at rest", true, false, ToggleInput::Rest, 0x0FFFFFFF, std::nullopt, 0xFFFFFFFF },
        { "dark unchecked under the pointer", true, false, ToggleInput::PointerOver, 0x15FFFFFF, std::nullopt, 0xFFFFFFFF },
        { "dark checked at rest", true, true, ToggleInput::Rest, 0x0DFFFFFF, 0x12FFFFFF, 0xFFFFFFFF },
        { "dark checked under the pointer", true, true, ToggleInput::PointerOver, 0x0DFFFFFF, 0x12FFFFFF, 0xFFFFFFFF },
        { "dark checked disabled", true, true, ToggleInput::Disabled, 0x0DFFFFFF, 0x12FFFFFF, 0x5CFFFFFF },
    };
    for (const ToggleLook& look : looks) {
        SCOPED_TRACE(look.name);
        // A fresh window for each row, since rows leave the pointer down or the toggle checked or
        // disabled.
        Testing::FluentThemeWindow view(look.dark);
        auto toggle = view.Add<ToggleButton>("Bold");
        // Unchecked rows match neither branch and rely on a new toggle starting unchecked, which
        // the assertion after the switch confirms.
        if (!look.checked.has_value()) {
            // Three-state mode goes on before the empty value is set, so the toggle already allows
            // it.
            toggle->SetIsThreeState(true);
            toggle->SetIsChecked(std::nullopt);
        } else if (*look.checked) {
            // One full click takes the new toggle from unchecked to checked through real input,
            // not through the property setter.
            view.Press(*toggle);
            view.Release(*toggle);
        }
        switch (look.input) {
        // Needed even at rest, because the click that checked the toggle was made over it.
        case ToggleInput::Rest: view.MoveAway(); break;
        case ToggleInput::PointerOver: view.MoveOver(*toggle); break;
        // Not released, so the toggle is held down with its checked value as it was; a release
        // would complete a click and change it.
        case ToggleInput::Pressed: view.Press(*toggle); break;
        case ToggleInput::Disabled:
            // The pointer leaves before the toggle is disabled, so the row shows the disabled look
            // with no hover involved.
            view.MoveAway();
            toggle->SetIsEnabled(false);
            view.Settle();
            break;
        }
        // Ends the test if the steps above did not reach the intended state, as the colours would
        // then be compared with the wrong row.
        ASSERT_EQ(toggle->GetIsCheckedValue(), look.checked);

        auto root = std::dynamic_pointer_cast<Border>(toggle->FindTemplateElement("PART_Root"));
        auto presenter = std::dynamic_pointer_cast<ContentPresenter>(toggle->FindTemplateElement("PART_ContentPresenter"));
        ASSERT_NE(root, nullptr);
        ASSERT_NE(presenter, nullptr);
        // The string content is presented as a text block, and the foreground is read there, where
        // it takes effect.
        auto text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(root->HasClass("fluent-button-root"));
        EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(look.background));
        // The elevation border is a gradient with no single colour to describe, so it is compared
        // with the theme's own brush for the variant.
        if (look.border)
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), DescribeColor(*look.border));
        else
            EXPECT_EQ(root->GetBorderBrush(), Testing::FluentThemeWindow::ThemeBrush("ControlElevationBorderBrush", look.dark));
        EXPECT_EQ(root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
        EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*text)), DescribeColor(look.text));
        EXPECT_EQ(toggle->GetLocalBounds().height, 32.0);
        // The bottom padding is one more than the top, so the two vertical values are not
        // interchangeable.
        EXPECT_EQ(presenter->GetPadding(), (Thickness { 11, 5, 11, 6 }));
        EXPECT_TRUE(presenter->GetRecognizesAccessKey());
    }
}

// A height of its own beats the theme's 32.
TEST(FluentToggleButtonTheme, OwnHeightWins)
{
    Testing::FluentThemeWindow view(false);
    auto toggle = view.Add<ToggleButton>("Tall");
    // Set after the toggle has joined the window, and 48 differs from the theme's 32, so the
    // result shows which of the two values won. The settle runs layout again before the height is
    // read.
    toggle->SetHeight(48);
    view.Settle();
    EXPECT_EQ(toggle->GetLocalBounds().height, 48.0);
}

// A toggle checked by a click, the pointer gone again.
Testing::ReferenceFamily ToggleButtonReferenceFamily()
{
    // Makes a new toggle on every call, so the click in one scene cannot leave another scene's
    // toggle checked.
    const auto make = [] {
        auto toggle = std::make_shared<ToggleButton>();
        toggle->SetContent(ContentValue::FromData(std::string("Bold")));
        return std::static_pointer_cast<Control>(toggle);
    };
    return { "togglebutton",
        { { "checked", make, [](Testing::ReferenceScene& scene) {
               // The press is given no position of its own, so the pointer has to be moved first.
               // Press and release make one click, and leaving last keeps the pointer out of the
               // picture.
               scene.MovePointer();
               scene.PressPointer();
               scene.ReleasePointer();
               scene.MovePointerAway();
           } } } };
}

// Registers the family while the constant is initialised; the test below only reads the outcome.
const bool kToggleButtonReferencesRegistered = Testing::RegisterReferenceFamily(ToggleButtonReferenceFamily);

TEST(FluentToggleButtonTheme, CheckedLookMatchesItsReferencePictures)
{
    ASSERT_TRUE(kToggleButtonReferencesRegistered);
    // Calls the family function again for a fresh description, so the comparison does not depend
    // on the registered one.
    Testing::ExpectFamilyMatchesReferences(ToggleButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
