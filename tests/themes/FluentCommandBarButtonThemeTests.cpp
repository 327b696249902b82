/*
 * Checks the Fluent look of a command-bar button by showing a real one in a themed window,
 * changing its properties or driving the pointer, and then reading back boxes, brushes and
 * visibility from its template parts. The fixture shares one button and one icon; a change shows
 * in the tree after Settle, so the tests settle before they measure. The tests outside the fixture
 * query a theme package for resources without a window, and compare the button's states with
 * reference pictures.
 */
#include "tovalin/themes/fluent/FluentCommandBarButtonTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tests/themes/CommandBarTileLook.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::CommandBarTileLook;
using Testing::CommandBarTileParts;
using Testing::WindowBoxOf;

// A command-bar button with a path icon and the label "Pen", in a themed
// window, light unless a test switches it.
class FluentCommandBarButtonThemeTest : public ::testing::Test {
protected:
    // The member initialisers have already made the window, button and icon when this body runs.
    // Left alignment keeps the panel from stretching the button, so the measured width is the
    // theme's own. The final Settle gives the tests a template to look parts up in.
    FluentCommandBarButtonThemeTest()
    {
        button->SetIcon(ContentValue(std::static_pointer_cast<Visual>(icon)));
        button->SetLabel("Pen");
        button->SetHorizontalAlignment(HorizontalAlignment::Left);
        view.panel->AddChild(button);
        view.Settle();
    }

    // Looks the parts up again on each call, so a caller that wants to follow the same elements
    // across changes keeps the returned value.
    CommandBarTileParts Parts() const { return CommandBarTileParts::Of(*button); }
    // Takes the fixture's icon as well as the parts, because the icon element is not a part of the
    // template but content handed to it.
    CommandBarTileLook Look() const { return Parts().Look(*icon); }

    // Declared first, so it is destroyed last, after the fixture has let go of its own references
    // to the button and icon.
    Testing::FluentThemeWindow view { false };
    std::shared_ptr<CommandBarButton> button = std::make_shared<CommandBarButton>();
    std::shared_ptr<PathIcon> icon = Testing::MakeCommandBarTestIcon();
};

// The tile: 68 wide and 64 high, a 1-thick transparent border with the
// control radius, the content 4 inside it, a 20 x 20 icon 2 above a
// 12-size label, both centred.
TEST_F(FluentCommandBarButtonThemeTest, LaysOutTheTileAroundACentredIconOverItsLabel)
{
    const CommandBarTileParts parts = Parts();
    // Stops here when a part was not found, since the checks below dereference all three.
    ASSERT_TRUE(parts.Complete());
    const Rect tile = WindowBoxOf(*button);
    EXPECT_EQ(tile.width, 68);
    EXPECT_EQ(tile.height, 64);
    EXPECT_EQ(WindowBoxOf(*parts.root).width, 68);
    EXPECT_EQ(parts.root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_EQ(parts.root->GetPadding(), (Thickness { 4, 4, 4, 4 }));
    EXPECT_EQ(parts.root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
    EXPECT_EQ(Testing::DescribeBrush(parts.root->GetBorderBrush()), "#00FFFFFF");

    const Rect iconBox = WindowBoxOf(*parts.iconPresenter);
    const Rect labelBox = WindowBoxOf(*parts.label);
    EXPECT_EQ(iconBox.width, 20);
    EXPECT_EQ(iconBox.height, 20);
    EXPECT_EQ(WindowBoxOf(*icon).width, 20);
    EXPECT_EQ(TextElement::GetFontSize(*parts.label), 12);
    EXPECT_EQ(parts.label->GetValue<std::string>(TextBlock::TextProperty()), "Pen");
    // The gap runs from the icon's bottom edge to the label's top edge.
    EXPECT_DOUBLE_EQ(labelBox.y - (iconBox.y + iconBox.height), 2);
    // Compares centre lines, not edges, since icon and label differ in width; half a unit of slack
    // allows for rounding in layout.
    EXPECT_NEAR(iconBox.x + iconBox.width / 2, tile.x + tile.width / 2, 0.5);
    EXPECT_NEAR(labelBox.x + labelBox.width / 2, tile.x + tile.width / 2, 0.5);
    // Compares the space above the icon with the space below the label. With a label 16 high, for
    // example, the column takes 20 + 2 + 16 = 38 of 64, which leaves 13 on both sides.
    EXPECT_NEAR(iconBox.y - tile.y, tile.y + tile.height - (labelBox.y + labelBox.height), 1.0)
        << "the column is centred vertically";
}

// Compact shows the icon alone on a 48 x 48 tile; an empty label or no icon
// hides that part; turning compact off restores the tile.
TEST_F(FluentCommandBarButtonThemeTest, CompactEmptyLabelAndMissingIconHideTheirParts)
{
    // One row holds the three properties to set and the tile size and part visibility expected
    // from them.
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
    // The rows run in order on the same button. "back from compact" has to follow "compact", as it
    // shows that the size and the label return after having been changed.
    const Case cases[] = {
        { "compact", true, "Pen", true, 48, 48, true, false },
        { "back from compact", false, "Pen", true, 68, 64, true, true },
        { "empty label", false, "", true, 68, 64, true, false },
        { "no icon", false, "Pen", false, 68, 64, false, true },
    };
    // Fetched once before the loop, so all rows look at the same elements and see them being
    // hidden and shown again.
    const CommandBarTileParts parts = Parts();
    ASSERT_TRUE(parts.Complete());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // All three properties are set for each row, so nothing is left over from the row before.
        button->SetIsCompact(row.compact);
        button->SetLabel(row.label);
        // A default ContentValue stands for no icon.
        button->SetIcon(row.withIcon ? ContentValue(std::static_pointer_cast<Visual>(icon)) : ContentValue());
        view.Settle();

        EXPECT_EQ(WindowBoxOf(*button).width, row.width);
        EXPECT_EQ(WindowBoxOf(*button).height, row.height);
        EXPECT_EQ(parts.iconPresenter->GetIsVisible(), row.iconShown);
        EXPECT_EQ(parts.label->GetIsVisible(), row.labelShown);
    }
}

// A label too long for the tile wraps inside it; a width the button sets
// itself outranks the theme's.
TEST_F(FluentCommandBarButtonThemeTest, ALongLabelWrapsAndALocalWidthIsKept)
{
    const CommandBarTileParts parts = Parts();
    ASSERT_TRUE(parts.Complete());
    // The height of "Pen", taken before the label changes, is the measure of a single line.
    const double oneLine = WindowBoxOf(*parts.label).height;
    button->SetLabel("Highlighter with a long name");
    view.Settle();
    // The 5 is the border of 1 plus the padding of 4, on both sides, which leaves 58 for the text.
    EXPECT_LE(WindowBoxOf(*parts.label).width, 68 - 2 * 5);
    // Two lines are about twice as high as one, so a factor of 1.5 tells wrapped text from a
    // single line without depending on exact font metrics.
    EXPECT_GT(WindowBoxOf(*parts.label).height, oneLine * 1.5);

    // The long label is still set, so the 100 comes from the local value replacing the theme's 68.
    button->SetWidth(100);
    view.Settle();
    EXPECT_EQ(WindowBoxOf(*button).width, 100);
}

// The tile's fill follows pointer, press, an open flyout and disabling as a
// user reaches them; icon and label take the text colours. Dark comes from
// switching the shown window's theme.
TEST_F(FluentCommandBarButtonThemeTest, StatesReachedByInputPickTheSubtleFillsPerVariant)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Border>());
    // With a flyout attached, completing a click opens it, which is how the test reaches the open
    // state below.
    button->SetFlyout(flyout);
    // The variants share one window and button, so each pass has to end with the flyout closed,
    // the pointer away and the button enabled.
    for (const Testing::CommandBarTileColours& variant : Testing::CommandBarTileVariants) {
        SCOPED_TRACE(variant.name);
        view.UseVariant(variant.dark);

        // Look is passed as a function so that the colours are read at the moment of each check,
        // not once before the pointer moves.
        Testing::ExpectCommandBarTileRestOverPressed(view, *button, [this] { return Look(); }, variant);
        // Completes the press made in the call above; the click opens the flyout.
        view.Release(*button);
        // Checked before the colours, because the fill below says something about an open flyout
        // only if it did open.
        ASSERT_TRUE(button->HasPseudoClass("dropdownopen"));
        // Takes the pointer off the button, so that the fill seen next comes from the open flyout
        // and not from hovering.
        view.MoveAway();
        EXPECT_EQ(Look(), CommandBarTileLook::Of(variant.secondary, variant.text)) << "flyout open";
        // The pointer is already away, so closing the flyout brings the tile back to its clear
        // rest fill.
        flyout->Hide(false);
        view.Settle();
        EXPECT_EQ(Look(), CommandBarTileLook::Of(Testing::CommandBarTileClear, variant.text)) << "flyout closed";

        button->SetIsEnabled(false);
        view.Settle();
        EXPECT_EQ(Look(), CommandBarTileLook::Of(Testing::CommandBarTileClear, variant.disabledText)) << "disabled";
        // Restores the enabled state for the next variant.
        button->SetIsEnabled(true);
        view.Settle();
    }
}

// The family's names belong to its group by the longest prefix, and its
// group builds the Button group first.
TEST(FluentCommandBarButtonThemeGroup, ItsNamesBuildItAfterTheButtonGroup)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    // The Button group must still be absent here; otherwise finding it after the lookup would not
    // show that the lookup built it.
    ASSERT_FALSE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(Button))));
    ValueBox value;
    // This lookup by name is what triggers the building: afterwards the package holds the entries
    // for both CommandBarButton and Button.
    ASSERT_EQ(package.GetResources().TryGetResource(ResourceKey<>("CommandBarButtonBorderThickness"), &typeid(Thickness),
                  value, ThemeVariant::Light()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<Thickness>(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_TRUE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(CommandBarButton))));
    EXPECT_TRUE(package.GetResources().Contains(ResourceKey<>::ForType(typeid(Button))));
    // Asks in the dark variant through the same box, which now receives a double in place of the
    // Thickness.
    ASSERT_EQ(package.GetResources().TryGetResource(ResourceKey<>("CommandBarButtonContentHeight"), &typeid(double), value,
                  ThemeVariant::Dark()).status,
        ResourceLookupStatus::Found);
    EXPECT_EQ(value.Unbox<double>(), 44);
}

// Makes a new button with its own icon on each call, so no state passes from one picture to
// another.
std::shared_ptr<Control> CommandBarButtonReferenceTile(bool compact, bool enabled)
{
    auto button = std::make_shared<CommandBarButton>();
    button->SetIcon(ContentValue(std::static_pointer_cast<Visual>(Testing::MakeCommandBarTestIcon())));
    button->SetLabel("Pen");
    button->SetIsCompact(compact);
    button->SetIsEnabled(enabled);
    return button;
}

// An entry pairs a name with a factory for the control and a step that brings the scene into its
// state; an empty step leaves the control as built.
Testing::ReferenceFamily CommandBarButtonReferenceFamily()
{
    const auto tile = [] { return CommandBarButtonReferenceTile(false, true); };
    return { "commandbarbutton",
        {
            { "rest", tile, {} },
            { "pointerover", tile, [](Testing::ReferenceScene& scene) { scene.MovePointer(); } },
            { "pressed", tile,
                [](Testing::ReferenceScene& scene) {
                    // The pointer has to be over the button before it goes down, or the press
                    // would not land on it.
                    scene.MovePointer();
                    scene.PressPointer();
                } },
            { "compact", [] { return CommandBarButtonReferenceTile(true, true); }, {} },
            { "disabled", [] { return CommandBarButtonReferenceTile(false, false); }, {} },
        } };
}

// The initialiser runs during static initialisation, which registers the family without a test
// having to call it.
const bool kCommandBarButtonReferencesRegistered = Testing::RegisterReferenceFamily(CommandBarButtonReferenceFamily);

TEST(FluentCommandBarButtonThemeReference, MatchesItsReferences)
{
    ASSERT_TRUE(kCommandBarButtonReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(CommandBarButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
