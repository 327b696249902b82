/*
 * Puts radio buttons with the tool button theme into a themed window and compares the brushes they
 * end up with against the theme's named brushes. The tests drive state through the pointer, the
 * checked flag and the enabled flag, letting the window settle after property changes before
 * reading the look. They also fix which icons the theme recolours and which template parts can be
 * found by name.
 */
#include "app/toolbar/InkToolButtonTheme.h"

#include "app/toolbar/InkToolbarIcons.h"

#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Scrivlet {
namespace {

using Tovalin::Testing::DescribeBrush;
using Tovalin::Testing::FluentThemeWindow;

// A tool button as the toolbar makes one: the shared theme, a path icon as content.
std::shared_ptr<Tovalin::RadioButton> MakeThemedToolButton(
    const std::shared_ptr<Tovalin::ControlTheme>& theme, const std::string& group)
{
    auto button = std::make_shared<Tovalin::RadioButton>();
    // Buttons with the same group name exclude one another when checked.
    button->SetGroupName(group);
    button->SetControlTheme(theme);
    button->SetWidth(32);
    button->SetHeight(32);
    button->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    button->SetContent(Tovalin::ContentValue(MakePathIcon(ToolbarItemIconData(3), 24, 16)));
    return button;
}

// The reference stays good only while the button keeps this content. Content that is not a path
// icon makes the cast throw, which fails the test.
Tovalin::PathIcon& IconOf(const Tovalin::RadioButton& button)
{
    return dynamic_cast<Tovalin::PathIcon&>(*button.GetContent().GetElement());
}

TEST(InkToolButtonTheme, CheckedPointerOverPressedAndDisabledLooksInBothVariants)
{
    // The variants give the same brush names different values, so a colour fixed for one variant
    // would show up in the other.
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Tovalin::Testing::FluentVariantName(dark));
        FluentThemeWindow window(dark);
        const std::shared_ptr<Tovalin::ControlTheme> theme = BuildToolButtonTheme();
        auto first = MakeThemedToolButton(theme, "tools");
        auto second = MakeThemedToolButton(theme, "tools");
        window.panel->AddChild(first);
        window.panel->AddChild(second);
        window.Settle();
        // Compares descriptions, so the brushes need not be the same object.
        auto brush = [&](const char* name) { return DescribeBrush(FluentThemeWindow::ThemeBrush(name, dark)); };

        EXPECT_EQ(DescribeBrush(first->GetBackground()), brush("SubtleFillColorTransparent"));
        EXPECT_EQ(DescribeBrush(IconOf(*first).GetValue<std::shared_ptr<Tovalin::Brush>>(Tovalin::IconElement::ForegroundProperty())),
            brush("TextFillColorPrimary"));

        window.MoveOver(*first);
        EXPECT_EQ(DescribeBrush(first->GetBackground()), brush("SubtleFillColorSecondary"));

        // The pointer is still over the button from the step before, so this reaches the combined
        // checked and pointer-over look. Moving away afterwards leaves plain checked.
        first->SetIsChecked(true);
        window.Settle();
        EXPECT_EQ(DescribeBrush(first->GetBackground()), brush("CommandBarToggleButtonBackgroundCheckedPointerOver"));
        EXPECT_EQ(DescribeBrush(IconOf(*first).GetValue<std::shared_ptr<Tovalin::Brush>>(Tovalin::IconElement::ForegroundProperty())),
            brush("TextOnAccentFillColorPrimary"));
        window.MoveAway();
        EXPECT_EQ(DescribeBrush(first->GetBackground()), brush("CommandBarToggleButtonBackgroundChecked"));

        // Checking the other member of the group unchecks the first and restores its resting look.
        second->SetIsChecked(true);
        window.Settle();
        EXPECT_FALSE(first->GetIsChecked());
        EXPECT_EQ(DescribeBrush(first->GetBackground()), brush("SubtleFillColorTransparent"));
        EXPECT_EQ(DescribeBrush(IconOf(*first).GetValue<std::shared_ptr<Tovalin::Brush>>(Tovalin::IconElement::ForegroundProperty())),
            brush("TextFillColorPrimary"));

        // Both buttons share one theme object; the first must stay at full opacity while the
        // second dims to 0.4.
        second->SetIsEnabled(false);
        window.Settle();
        EXPECT_DOUBLE_EQ(second->GetValue<double>(Tovalin::Visual::OpacityProperty()), 0.4);
        EXPECT_DOUBLE_EQ(first->GetValue<double>(Tovalin::Visual::OpacityProperty()), 1.0);
    }
}

TEST(InkToolButtonTheme, OnlyIconsWhoseParentIsTheButtonAreRecoloured)
{
    FluentThemeWindow window(false);
    auto button = std::make_shared<Tovalin::RadioButton>();
    button->SetControlTheme(BuildToolButtonTheme());
    auto frame = std::make_shared<Tovalin::Border>();
    std::shared_ptr<Tovalin::PathIcon> nested = MakePathIcon(ToolbarItemIconData(3), 24, 16);
    // The border puts one level between button and icon, so the icon's parent is no longer the
    // button.
    frame->SetChild(nested);
    button->SetContent(Tovalin::ContentValue(frame));
    // Checked is the state in which a direct icon would take the accent text brush, so an icon
    // that was wrongly matched would show it.
    button->SetIsChecked(true);
    window.panel->AddChild(button);
    window.Settle();
    EXPECT_NE(DescribeBrush(nested->GetValue<std::shared_ptr<Tovalin::Brush>>(Tovalin::IconElement::ForegroundProperty())),
        DescribeBrush(FluentThemeWindow::ThemeBrush("TextOnAccentFillColorPrimary", false)));
}

TEST(InkToolButtonTheme, TheTemplateNamesItsRootAndPresenter)
{
    FluentThemeWindow window(false);
    auto button = MakeThemedToolButton(BuildToolButtonTheme(), "");
    window.panel->AddChild(button);
    window.Settle();
    // A missing part and a part of another type both come out null, so the one assertion covers
    // both before root is used.
    const auto root = std::dynamic_pointer_cast<Tovalin::Border>(button->FindTemplatePart("PART_Root"));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(button->FindTemplatePart("PART_ContentPresenter"), nullptr);
    // Compares the pointers: the root must hold the button's own brush, not a lookalike.
    EXPECT_EQ(root->GetBackground(), button->GetBackground());
}

} // namespace
} // namespace Scrivlet
