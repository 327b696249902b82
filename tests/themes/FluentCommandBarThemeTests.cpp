/*
 * Checks the Fluent look of the command bar: its strip, overflow button, glyph, command row,
 * resource groups and reference picture. Most tests show a bar in a themed window, change it,
 * settle and measure parts in the bar's own coordinates. Commands are placed straight into the
 * template's host panel, so that has to happen once the template exists. The resource test works
 * on a theme package alone, where the order of lookups decides which groups are present.
 */
#include "tovalin/themes/fluent/FluentCommandBarTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tests/themes/CommandBarTileLook.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/content/CommandBar.h"
#include "tovalin/library/content/CommandBarSeparator.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::FluentVariantName;
using Testing::WindowBoxOf;
using CommandBarThemeWindow = Testing::FluentControlWindow<CommandBar>;

// Gives each command a button and an icon of its own.
std::shared_ptr<CommandBarButton> MakeCommandBarCommand(const char* label)
{
    auto button = std::make_shared<CommandBarButton>();
    button->SetIcon(ContentValue(std::static_pointer_cast<Visual>(Testing::MakeCommandBarTestIcon())));
    button->SetLabel(label);
    return button;
}

// What fills the host is the control's business; the tests put commands in
// it by hand: two buttons around a separator.
void FillCommandBarHost(CommandBar& bar)
{
    // The host is a template part, so the bar must already have its template when this is called.
    auto host = std::dynamic_pointer_cast<StackPanel>(bar.FindTemplateElement("PART_PrimaryCommandsHost"));
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_NE(host, nullptr);
    host->AddChild(MakeCommandBarCommand("Pen"));
    host->AddChild(std::make_shared<CommandBarSeparator>());
    host->AddChild(MakeCommandBarCommand("Eraser"));
}

// An empty bar: at least 64 high and transparent in both variants, its
// content 4 from the left; the compact overflow button 48 wide at the right
// end, with the glyph and no label.
TEST(FluentCommandBarTheme, EmptyBarIsATransparentStripWithTheOverflowButtonAtTheRight)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        // The fixed width of 400 gives the right-edge check below a known number.
        CommandBarThemeWindow view(dark, [](CommandBar& bar) { bar.SetWidth(400); });
        // Takes the template's root as the bar's first visual child, as the root is identified by
        // its class and not by a part name.
        const auto root = std::dynamic_pointer_cast<Border>(view.control->GetVisualChildren().front());
        ASSERT_NE(root, nullptr);
        const auto overflow = view.Part<CommandBarButton>("PART_OverflowButton");
        EXPECT_TRUE(root->HasClass("fluent-commandbar-root"));
        EXPECT_EQ(DescribeBrush(root->GetBackground()), "#00FFFFFF");
        EXPECT_EQ(root->GetPadding(), (Thickness { 4, 0, 0, 0 }));
        const Rect bar = view.control->GetLocalBounds();
        EXPECT_EQ(bar.width, 400);
        EXPECT_GE(bar.height, 64);

        const Rect button = view.BoundsInControl(*overflow);
        EXPECT_EQ(button.width, 48);
        EXPECT_GE(button.height, 48);
        // The button's right edge meets the bar's, so the padding of 4 applies to the left side
        // alone; 400 - 48 puts the button at x 352.
        EXPECT_EQ(button.x + button.width, 400);
        EXPECT_TRUE(overflow->GetValue<bool>(CommandBarButton::IsCompactProperty()));
        // The label text is set even though compact hides it, so it is there to show when compact
        // is turned off.
        EXPECT_EQ(overflow->GetValue<std::string>(CommandBarButton::LabelProperty()), "More");
        const auto label = std::dynamic_pointer_cast<TextBlock>(overflow->FindTemplateElement("PART_LabelTextBlock"));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->GetIsVisible());
    }
}

// While compact the compact width wins over the bound OverflowButtonWidth;
// once not compact the button takes that width and shows its label.
TEST(FluentCommandBarTheme, OverflowButtonTakesTheBarsWidthOnlyWhenNotCompact)
{
    CommandBarThemeWindow view(false, [](CommandBar& bar) { bar.SetWidth(400); });
    const auto overflow = view.Part<CommandBarButton>("PART_OverflowButton");
    // Set while the button is compact, to show that the value is held back: the width stays 48
    // until compact is lifted.
    view.control->SetOverflowButtonWidth(90);
    view.Settle();
    EXPECT_EQ(view.BoundsInControl(*overflow).width, 48);

    // Nothing sets the width again here; the 90 given earlier takes effect once compact no longer
    // overrides it.
    overflow->SetIsCompact(false);
    view.Settle();
    EXPECT_EQ(view.BoundsInControl(*overflow).width, 90);
    // Removes the local 90, so the property falls back to the value it has without one, and the
    // button follows it to 40.
    view.control->ClearValue(CommandBar::OverflowButtonWidthProperty(), ValueSource::Local);
    view.Settle();
    EXPECT_EQ(view.BoundsInControl(*overflow).width, 40);
    const auto label = std::dynamic_pointer_cast<TextBlock>(overflow->FindTemplateElement("PART_LabelTextBlock"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->GetIsVisible());
}

// Three 2 x 2 squares across the middle band of a 16 x 12 field.
TEST(FluentCommandBarTheme, OverflowGlyphIsThreeSquaresInTheMiddleBand)
{
    CommandBarThemeWindow view(false);
    const auto overflow = view.Part<CommandBarButton>("PART_OverflowButton");
    // The icon arrives wrapped in a ContentValue, so its element is taken out first and then cast
    // to reach the path data.
    const auto icon = std::dynamic_pointer_cast<PathIcon>(overflow->GetValue<ContentValue>(CommandBarButton::IconProperty()).GetElement());
    ASSERT_NE(icon, nullptr);
    const auto geometry = std::dynamic_pointer_cast<const PathGeometry>(icon->GetData());
    ASSERT_NE(geometry, nullptr);
    // The viewport is the whole field the glyph is drawn in, larger than the squares themselves.
    EXPECT_EQ(geometry->Viewport(), (Rect { 0, 0, 16, 12 }));
    // The squares together span x 2 to 14 and y 5 to 7, which leaves 2 free at both ends of 16 and
    // 5 above and below in 12.
    EXPECT_EQ(geometry->Bounds(), (Rect { 2, 5, 12, 2 }));
}

// Commands run left to right, centred down the bar; a separator between
// them is 1 wide and the bar's 64 less 8 above and below, 2 free each side.
// The grid clips commands that do not fit.
TEST(FluentCommandBarTheme, HostLaysCommandsOutInARowWithSeparatorsBetween)
{
    CommandBarThemeWindow view(false, [](CommandBar& bar) { bar.SetWidth(400); });
    FillCommandBarHost(*view.control);
    // Lays out the children just added; before this they have no arranged boxes to measure.
    view.Settle();
    const auto host = view.Part<StackPanel>("PART_PrimaryCommandsHost");
    const auto& commands = host->GetChildren();
    // Stops before the indexing below if the host was not filled.
    ASSERT_EQ(commands.size(), 3u);
    const Rect pen = view.BoundsInControl(*commands[0]);
    const Rect separator = view.BoundsInControl(*commands[1]);
    const Rect eraser = view.BoundsInControl(*commands[2]);
    // The x of 4 is the bar's left padding.
    EXPECT_EQ(pen, (Rect { 4, 0, 68, 64 }));
    // The first button ends at 4 + 68 = 72 and 2 are free, so the line is at 74; (64 - 48) / 2
    // gives the 8 above it.
    EXPECT_EQ(separator, (Rect { 74, 8, 1, 48 }));
    // 74 + 1 + 2 = 77.
    EXPECT_EQ(eraser.x, 77);
    // Clipping is set on the grid around the host, not on the host itself, so the test goes up to
    // the visual parent.
    const auto* grid = dynamic_cast<const Grid*>(host->GetVisualParent());
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->GetIsClipToBoundsEnabled());
}

// Its names belong to its group, and the separator's to the separator's:
// the longer prefix wins.
TEST(FluentCommandBarTheme, ItsNamesAndTheSeparatorsBuildTheirOwnGroups)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme(Themes::Fluent::FluentThemeOptions { 1, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    // "CommandBar" is a prefix of this name too, so the lookup shows which of the two groups a
    // separator name goes to.
    EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<double>(
                  resources, ResourceKey<>("CommandBarSeparatorWidth"), ThemeVariant::Light()),
        1.0);
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(CommandBarSeparator))));
    // Has to come before the CommandBarPadding lookup, which builds the bar's group and would make
    // this check fail.
    EXPECT_FALSE(resources.Contains(ResourceKey<>::ForType(typeid(CommandBar))));
    // The first name asked for that belongs to the bar itself; after it the bar's type entry is
    // present.
    EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<Thickness>(
                  resources, ResourceKey<>("CommandBarPadding"), ThemeVariant::Dark()),
        (Thickness { 4, 0, 0, 0 }));
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(CommandBar))));
    EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<double>(
                  resources, ResourceKey<>("CommandBarMinHeight"), ThemeVariant::Dark()),
        64.0);
}

TEST(FluentCommandBarTheme, TemplateRefusesOtherOwners)
{
    CommandBarThemeWindow view(false);
    // Taken from a bar already in a window, so this is the template the theme really applied.
    const std::shared_ptr<IControlTemplate> barTemplate = view.control->GetTemplate();
    ASSERT_NE(barTemplate, nullptr);
    // A Button is a control but not a CommandBar, which is enough to make the template refuse it.
    Button other;
    // Compares the message as well as the type, so an invalid_argument thrown for another reason
    // does not pass.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { barTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
}

// A bar holding two commands around a separator.
Testing::ReferenceFamily CommandBarReferenceFamily()
{
    const auto make = [] {
        auto bar = std::make_shared<CommandBar>();
        // Wide enough for everything: 4 + 68 + 2 + 1 + 2 + 68 = 145 for the padding and commands,
        // plus 48 for the overflow button, is 193 of 260.
        bar->SetWidth(260);
        return std::static_pointer_cast<Control>(bar);
    };
    // The commands are added in the scene's step and not in the factory, because the host panel
    // does not exist until the bar has its template. The static_cast holds because the factory
    // above makes a CommandBar.
    return { "commandbar",
        { { "rest", make, [](Testing::ReferenceScene& scene) { FillCommandBarHost(static_cast<CommandBar&>(scene.GetControl())); } } } };
}

// Registers the family during static initialisation, before the tests run.
const bool kCommandBarReferencesRegistered = Testing::RegisterReferenceFamily(CommandBarReferenceFamily);

TEST(FluentCommandBarTheme, MatchesItsReferencePictures)
{
    // Reads the constant, so the test also confirms that the registration reported success.
    ASSERT_TRUE(kCommandBarReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(CommandBarReferenceFamily());
}

} // namespace
} // namespace Tovalin
