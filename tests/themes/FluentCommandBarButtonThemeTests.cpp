#include "tests/themes/FluentCommandBarTestWindow.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/buttons/Button.h"
#include "tovalin/controls/buttons/CommandBarButton.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::CommandBarTestArgb;
using Testing::CommandBarTileLook;
using Testing::CommandBarTileParts;
using Testing::FluentCommandBarTestWindow;

std::shared_ptr<PathIcon> CommandBarTestIcon()
{
    auto icon = std::make_shared<PathIcon>();
    icon->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M4 4 H20 V20 H4 Z", Rect { 0, 0, 24, 24 })));
    return icon;
}

// A command-bar button with a path icon and the label "Pen", alone at the
// top left of a themed window.
class FluentCommandBarButtonThemeTest : public ::testing::Test {
protected:
    FluentCommandBarButtonThemeTest()
    {
        button->SetIcon(ContentValue(std::static_pointer_cast<Visual>(icon)));
        button->SetLabel("Pen");
        button->SetHorizontalAlignment(HorizontalAlignment::Left);
        button->SetVerticalAlignment(VerticalAlignment::Top);
        panel->AddChild(button);
        shown.Show(panel);
        parts = CommandBarTileParts::Of(*button);
    }

    Rect Box(const Visual& visual) const { return FluentCommandBarTestWindow::BoxOf(visual); }
    Point Centre() const { return FluentCommandBarTestWindow::CentreOf(*button); }
    // A new package gives the button a new template, so the parts are found afresh.
    CommandBarTileLook Look() const { return CommandBarTileParts::Of(*button).Look(*icon); }
    static constexpr Point Away { 700, 500 };

    FluentCommandBarTestWindow shown;
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<CommandBarButton> button = std::make_shared<CommandBarButton>();
    std::shared_ptr<PathIcon> icon = CommandBarTestIcon();
    CommandBarTileParts parts;
};

// The tile: 68 wide and 64 high, a 1-thick border with the control radius,
// the content 4 inside it, a 20 x 20 icon 2 above a 12-size label, both
// centred; transparent at rest.
TEST_F(FluentCommandBarButtonThemeTest, LaysOutTheTileAroundACentredIconOverItsLabel)
{
    ASSERT_TRUE(parts.Complete());
    const Rect tile = Box(*button);
    EXPECT_EQ(tile.width, 68);
    EXPECT_EQ(tile.height, 64);
    EXPECT_EQ(Box(*parts.root).width, 68);
    EXPECT_EQ(parts.root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_EQ(parts.root->GetPadding(), (Thickness { 4, 4, 4, 4 }));
    EXPECT_EQ(parts.root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
    EXPECT_EQ(Testing::CommandBarTestColorOf(parts.root->GetBorderBrush()), CommandBarTestArgb(0x00FFFFFF));

    const Rect iconBox = Box(*parts.iconPresenter);
    const Rect labelBox = Box(*parts.label);
    EXPECT_EQ(iconBox.width, 20);
    EXPECT_EQ(iconBox.height, 20);
    EXPECT_EQ(Box(*icon).width, 20);
    EXPECT_EQ(TextElement::GetFontSize(*parts.label), 12);
    EXPECT_EQ(parts.label->GetValue<std::string>(TextBlock::TextProperty()), "Pen");
    EXPECT_DOUBLE_EQ(labelBox.y - (iconBox.y + iconBox.height), 2);
    EXPECT_NEAR(iconBox.x + iconBox.width / 2, tile.x + tile.width / 2, 0.5);
    EXPECT_NEAR(labelBox.x + labelBox.width / 2, tile.x + tile.width / 2, 0.5);
    const double columnTop = iconBox.y;
    const double columnBottom = labelBox.y + labelBox.height;
    EXPECT_NEAR(columnTop - tile.y, tile.y + tile.height - columnBottom, 1.0) << "the column is centred vertically";
}

// Compact shows the icon alone on a 48 x 48 tile; an empty label or no icon
// hides that part; turning compact off restores the tile.
TEST_F(FluentCommandBarButtonThemeTest, CompactEmptyLabelAndMissingIconHideTheirParts)
{
    struct Case {
        const char* name;
        bool compact;
        const char* label;
        bool withIcon;
        double width;
        double height;
        bool iconShown;
        bool labelShown;
    };
    const Case cases[] = {
        { "compact", true, "Pen", true, 48, 48, true, false },
        { "back from compact", false, "Pen", true, 68, 64, true, true },
        { "empty label", false, "", true, 68, 64, true, false },
        { "no icon", false, "Pen", false, 68, 64, false, true },
    };
    ASSERT_TRUE(parts.Complete());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        button->SetIsCompact(row.compact);
        button->SetLabel(row.label);
        button->SetIcon(row.withIcon ? ContentValue(std::static_pointer_cast<Visual>(icon)) : ContentValue());
        shown.Settle();

        EXPECT_EQ(Box(*button).width, row.width);
        EXPECT_EQ(Box(*button).height, row.height);
        EXPECT_EQ(parts.iconPresenter->GetIsVisible(), row.iconShown);
        EXPECT_EQ(parts.label->GetIsVisible(), row.labelShown);
    }
}

// A label too long for the tile wraps inside it; a width the button sets
// itself outranks the theme's.
TEST_F(FluentCommandBarButtonThemeTest, ALongLabelWrapsAndALocalWidthIsKept)
{
    ASSERT_TRUE(parts.Complete());
    const double oneLine = Box(*parts.label).height;
    button->SetLabel("Highlighter with a long name");
    shown.Settle();
    EXPECT_LE(Box(*parts.label).width, 68 - 2 * 5);
    EXPECT_GT(Box(*parts.label).height, oneLine * 1.5);

    button->SetWidth(100);
    shown.Settle();
    EXPECT_EQ(Box(*button).width, 100);
}

// The tile's fill follows pointer, press, an open flyout and disabling as a
// user reaches them; icon and label take the text colours. Dark comes from
// switching the shown window's theme.
TEST_F(FluentCommandBarButtonThemeTest, StatesReachedByInputPickTheSubtleFillsPerVariant)
{
    struct Variant {
        const char* name;
        std::int32_t mode;
        std::uint32_t secondary;
        std::uint32_t tertiary;
        std::uint32_t text;
        std::uint32_t disabledText;
    };
    const Variant variants[] = {
        { "Light", 1, 0x09000000, 0x06000000, 0xFF1B1B1B, 0x5C000000 },
        { "Dark", 2, 0x0FFFFFFF, 0x0AFFFFFF, 0xFFFFFFFF, 0x5CFFFFFF },
    };
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Border>());
    button->SetFlyout(flyout);
    ASSERT_TRUE(parts.Complete());
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        shown.UseTheme({ variant.mode, {}, false });
        const auto look = [&](std::uint32_t fill, std::uint32_t text) {
            return CommandBarTileLook { CommandBarTestArgb(fill), CommandBarTestArgb(text), CommandBarTestArgb(text),
                CommandBarTestArgb(text) };
        };

        EXPECT_EQ(Look(), look(0x00FFFFFF, variant.text)) << "at rest";
        shown.MoveTo(Centre());
        EXPECT_EQ(Look(), look(variant.secondary, variant.text)) << "pointer over";
        shown.Press(Centre());
        EXPECT_EQ(Look(), look(variant.tertiary, variant.text)) << "pressed";
        shown.Release(Centre());
        ASSERT_TRUE(button->HasPseudoClass("dropdownopen"));
        shown.MoveTo(Away);
        EXPECT_EQ(Look(), look(variant.secondary, variant.text)) << "flyout open";
        flyout->Hide(false);
        shown.Settle();
        EXPECT_EQ(Look(), look(0x00FFFFFF, variant.text)) << "flyout closed";

        button->SetIsEnabled(false);
        shown.Settle();
        EXPECT_EQ(Look(), look(0x00FFFFFF, variant.disabledText)) << "disabled";
        button->SetIsEnabled(true);
        shown.Settle();
    }
}

// The family's names belong to its group by the longest prefix, and its
// group builds the Button group first.
TEST(FluentCommandBarButtonThemeGroup, ItsNamesBuildItAfterTheButtonGroup)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    ASSERT_FALSE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(Button))));
    ValueBox value;
    ASSERT_EQ(package.GetResources().TryGetResource(ResourceKey<>("CommandBarButtonBorderThickness"), &typeid(Thickness),
                  value, ThemeVariant::Light()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<Thickness>(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_TRUE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(CommandBarButton))));
    EXPECT_TRUE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(Button))));
    ASSERT_EQ(package.GetResources().TryGetResource(ResourceKey<>("CommandBarButtonContentHeight"), &typeid(double), value,
                  ThemeVariant::Dark()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<double>(), 44);
}

} // namespace
} // namespace Tovalin
