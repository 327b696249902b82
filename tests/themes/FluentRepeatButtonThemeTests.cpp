/*
 * Puts a repeat button into a themed window and checks that its template shows the expected Fluent
 * fills, border, size and padding. For each row of a table a new window is built in the light or
 * dark variant, the button is brought into the row's state by pointer input or its enabled flag,
 * and the named template parts are read. A click handler is attached before any input, so the same
 * run also shows that reaching the state raised no click.
 */
#include "tovalin/themes/fluent/FluentRepeatButtonTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/RepeatButton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;

enum class RepeatInput { Rest, PointerOver, HeldDown, Disabled };

// The standard button's fills in every state; held down, the pressed ones,
// following the press rather than the repeated clicks.
TEST(FluentRepeatButtonTheme, ShowsTheStandardButtonLookInEveryState)
{
    struct Case {
        const char* name;
        bool dark;
        RepeatInput input;
        std::uint32_t background;
        // None: the variant's elevation gradient.
        std::optional<std::uint32_t> border;
    };
    // Colours are written as 0xAARRGGBB, so 0x4DF9F9F9 is a near-white at alpha 0x4D. The rows
    // with a plain border colour are the held and disabled ones.
    const Case cases[] = {
        { "at rest", false, RepeatInput::Rest, 0xB3FFFFFF, std::nullopt },
        { "under the pointer", false, RepeatInput::PointerOver, 0x80F9F9F9, std::nullopt },
        { "held down", false, RepeatInput::HeldDown, 0x4DF9F9F9, 0x0F000000 },
        { "disabled", false, RepeatInput::Disabled, 0x4DF9F9F9, 0x0F000000 },
        { "dark at rest", true, RepeatInput::Rest, 0x0FFFFFFF, std::nullopt },
        { "dark held down", true, RepeatInput::HeldDown, 0x0DFFFFFF, 0x12FFFFFF },
        { "dark disabled", true, RepeatInput::Disabled, 0x0BFFFFFF, 0x0DFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FluentThemeWindow view(c.dark);
        auto button = view.Add<RepeatButton>("+");
        int clicks = 0;
        // Declared after the counter its handler captures by reference, so the subscription leaves
        // scope before the counter does.
        Subscription clicked = button->SubscribeHandler(
            ButtonBase::ClickEvent(), [&clicks](LogicalObject&, RoutedEventArgs&) { ++clicks; });
        switch (c.input) {
        case RepeatInput::Rest: view.MoveAway(); break;
        case RepeatInput::PointerOver: view.MoveOver(*button); break;
        case RepeatInput::HeldDown: view.Press(*button); break;
        case RepeatInput::Disabled:
            // The pointer is moved off first so that hovering cannot mix with the disabled look.
            // Setting the property is not pointer input, so this case settles the window itself.
            view.MoveAway();
            button->SetIsEnabled(false);
            view.Settle();
            break;
        }

        auto root = std::dynamic_pointer_cast<Border>(button->FindTemplateElement("PART_Root"));
        auto presenter = std::dynamic_pointer_cast<ContentPresenter>(button->FindTemplateElement("PART_ContentPresenter"));
        // The casts give null both for a missing part and for one of another type, and the lines
        // below dereference both pointers.
        ASSERT_NE(root, nullptr);
        ASSERT_NE(presenter, nullptr);
        EXPECT_EQ(clicks, 0) << "no repeat has come yet";
        EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(c.background));
        // A gradient has no single colour to compare, so that case is checked against the theme's
        // own brush for the variant.
        if (c.border)
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), DescribeColor(*c.border));
        else
            EXPECT_EQ(root->GetBorderBrush(), Testing::FluentThemeWindow::ThemeBrush("ControlElevationBorderBrush", c.dark));
        EXPECT_EQ(root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
        EXPECT_FALSE(root->HasPseudoClass("checked"));
        EXPECT_EQ(button->GetLocalBounds().height, 32.0);
        EXPECT_EQ(presenter->GetPadding(), (Thickness { 11, 5, 11, 6 }));
    }
}

} // namespace
} // namespace Tovalin
