#include "tests/themes/FluentCommandBarTestWindow.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/buttons/CommandBarToggleButton.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/styling/AccentPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Tovalin {
namespace {

using Testing::CommandBarTestArgb;
using Testing::CommandBarTestColorOf;
using Testing::CommandBarTileLook;
using Testing::CommandBarTileParts;
using Testing::FluentCommandBarTestWindow;

// A command-bar toggle with a path icon and the label "Marker", alone at the
// top left of a themed window in which no plain command-bar button exists.
class FluentCommandBarToggleButtonThemeTest : public ::testing::Test {
protected:
    FluentCommandBarToggleButtonThemeTest()
    {
        icon->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M4 4 H20 V20 H4 Z", Rect { 0, 0, 24, 24 })));
        toggle->SetIcon(ContentValue(std::static_pointer_cast<Visual>(icon)));
        toggle->SetLabel("Marker");
        toggle->SetHorizontalAlignment(HorizontalAlignment::Left);
        toggle->SetVerticalAlignment(VerticalAlignment::Top);
        panel->AddChild(toggle);
    }

    void Show(Themes::Fluent::FluentThemeOptions options)
    {
        shown.UseTheme(options);
        shown.Show(panel);
    }

    Rect Box() const { return FluentCommandBarTestWindow::BoxOf(*toggle); }
    Point Centre() const { return FluentCommandBarTestWindow::CentreOf(*toggle); }
    CommandBarTileLook Look() const { return CommandBarTileParts::Of(*toggle).Look(*icon); }
    static constexpr Point Away { 700, 500 };

    FluentCommandBarTestWindow shown;
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<CommandBarToggleButton> toggle = std::make_shared<CommandBarToggleButton>();
    std::shared_ptr<PathIcon> icon = std::make_shared<PathIcon>();
};

// The sizes are the command-bar button's, found through its names: the first
// toggle builds that family when none of its buttons exists.
TEST_F(FluentCommandBarToggleButtonThemeTest, TakesTheCommandBarButtonSizes)
{
    Show({});
    const CommandBarTileParts parts = CommandBarTileParts::Of(*toggle);
    ASSERT_TRUE(parts.Complete());
    EXPECT_EQ(Box().width, 68);
    EXPECT_EQ(Box().height, 64);
    EXPECT_EQ(parts.root->GetPadding(), (Thickness { 4, 4, 4, 4 }));
    EXPECT_EQ(parts.root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_EQ(FluentCommandBarTestWindow::BoxOf(*parts.iconPresenter).width, 20);
    EXPECT_EQ(TextElement::GetFontSize(*parts.label), 12);

    toggle->SetIsCompact(true);
    shown.Settle();
    EXPECT_EQ(Box().width, 48);
    EXPECT_EQ(Box().height, 48);
    EXPECT_FALSE(parts.label->GetIsVisible());
}

// Clicks check and uncheck it. Unchecked it looks like a command-bar button;
// checked, the tile takes the accent shades for rest, pointer over and
// pressed, and icon and label the text-on-accent colour. Disabled wins over
// checked; an unset IsChecked looks unchecked.
TEST_F(FluentCommandBarToggleButtonThemeTest, CheckedStatesReachedByClicksShowTheAccentShades)
{
    struct Variant {
        const char* name;
        std::int32_t mode;
        std::uint32_t secondary;
        std::uint32_t tertiary;
        std::uint32_t text;
        std::uint32_t disabledText;
        std::uint32_t checkedOver;
        std::uint32_t checkedPressed;
    };
    const Variant variants[] = {
        { "Light", 1, 0x09000000, 0x06000000, 0xFF1B1B1B, 0x5C000000, 0xFF005A9E, 0xFF004275 },
        { "Dark", 2, 0x0FFFFFFF, 0x0AFFFFFF, 0xFFFFFFFF, 0x5CFFFFFF, 0xFF76B9ED, 0xFF429CE3 },
    };
    const auto look = [](std::uint32_t fill, std::uint32_t text) {
        return CommandBarTileLook { CommandBarTestArgb(fill), CommandBarTestArgb(text), CommandBarTestArgb(text),
            CommandBarTestArgb(text) };
    };
    constexpr std::uint32_t accent = 0xFF0078D4;
    constexpr std::uint32_t onAccent = 0xFFFFFFFF;
    constexpr std::uint32_t transparent = 0x00FFFFFF;
    Show({});
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        shown.UseTheme({ variant.mode, {}, false });

        EXPECT_EQ(Look(), look(transparent, variant.text)) << "at rest";
        shown.MoveTo(Centre());
        EXPECT_EQ(Look(), look(variant.secondary, variant.text)) << "pointer over";
        shown.Press(Centre());
        EXPECT_EQ(Look(), look(variant.tertiary, variant.text)) << "pressed";
        shown.Release(Centre());
        ASSERT_TRUE(toggle->GetIsChecked());
        EXPECT_EQ(Look(), look(variant.checkedOver, onAccent)) << "checked, pointer over";
        shown.Press(Centre());
        EXPECT_EQ(Look(), look(variant.checkedPressed, onAccent)) << "checked, pressed and pointer over";
        shown.MoveTo(Away);
        shown.Release(Away);
        ASSERT_TRUE(toggle->GetIsChecked()) << "a release away from the toggle is no click";
        EXPECT_EQ(Look(), look(accent, onAccent)) << "checked at rest";

        toggle->SetIsEnabled(false);
        shown.Settle();
        EXPECT_EQ(Look(), look(transparent, variant.disabledText)) << "checked and disabled";
        toggle->SetIsEnabled(true);

        toggle->SetIsChecked(std::nullopt);
        shown.Settle();
        EXPECT_EQ(Look(), look(transparent, variant.text)) << "indeterminate";
        shown.MoveTo(Centre());
        shown.Press(Centre());
        shown.Release(Centre());
        shown.MoveTo(Away);
        ASSERT_FALSE(toggle->GetIsCheckedValue().value_or(true)) << "indeterminate, then unchecked by a click";
        EXPECT_EQ(Look(), look(transparent, variant.text)) << "unchecked";
    }
}

// The three checked fills come from the build's accent and its derived shades.
TEST_F(FluentCommandBarToggleButtonThemeTest, ACustomAccentGivesTheCheckedFillsItsShades)
{
    const Color custom = CommandBarTestArgb(0xFF8E44AD);
    toggle->SetIsChecked(true);
    Show({ 1, custom, true });
    for (const std::int32_t mode : { 1, 2 }) {
        SCOPED_TRACE(mode == 1 ? "Light" : "Dark");
        const bool dark = mode == 2;
        shown.UseTheme({ mode, custom, true });
        const PlatformColorValues shades =
            AccentPalette::FromAccentColor(dark ? PlatformThemeKind::Dark : PlatformThemeKind::Light, custom);
        const auto fill = [&] { return CommandBarTestColorOf(CommandBarTileParts::Of(*toggle).root->GetBackground()); };

        EXPECT_EQ(fill(), custom);
        shown.MoveTo(Centre());
        EXPECT_EQ(fill(), dark ? shades.AccentLight2 : shades.AccentDark1);
        shown.Press(Centre());
        EXPECT_EQ(fill(), dark ? shades.AccentLight1 : shades.AccentDark2);
        shown.MoveTo(Away);
        shown.Release(Away);
    }
}

} // namespace
} // namespace Tovalin
