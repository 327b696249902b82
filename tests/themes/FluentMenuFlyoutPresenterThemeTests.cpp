/*
 * Checks the panel that the Fluent theme puts around a menu's items: its colours, border, corners,
 * least width and insets. The window class fills a menu with two separators of known size, so
 * every expected rectangle follows from the frame, the padding and the spacing alone. The tests
 * then change the padding, the spacing or the theme variant and compare the same two rectangles
 * and the frame again. The last test shows no menu at all and reads the shared menu values by name
 * from a newly built theme package.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentControlWindow;
using Testing::FluentTestArgb;
using Testing::SolidColorOf;

// A separator of a fixed size and no margins, so the menu's own insets and
// gaps are all that place it.
std::shared_ptr<MenuSeparator> FixedMenuSeparator()
{
    // Margins are cleared and the height is fixed at 10, so the second separator lies exactly 10
    // plus the spacing below the top of the first.
    auto separator = std::make_shared<MenuSeparator>();
    separator->SetMargin(Thickness {});
    separator->SetHeight(10);
    return separator;
}

// The separators of a menu window, made before the window shows them.
struct MenuWindowSeparators {
    // These initialisers run while this struct is constructed as a base, which gives each window
    // its own pair of separators.
    std::shared_ptr<MenuSeparator> first = FixedMenuSeparator();
    std::shared_ptr<MenuSeparator> second = FixedMenuSeparator();
};

// A menu of two fixed separators at the top left of a themed window.
class MenuWindow : public MenuWindowSeparators, public FluentControlWindow<MenuFlyoutPresenter> {
public:
    // The setup function reads first and second through this. That works because
    // MenuWindowSeparators is the first base and is complete before the FluentControlWindow base
    // starts. With the two bases swapped, the function could read pointers that are not
    // constructed yet.
    explicit MenuWindow(bool dark)
        : FluentControlWindow<MenuFlyoutPresenter>(dark, [this](MenuFlyoutPresenter& menu) {
            menu.SetItems({ ContentValue(std::static_pointer_cast<Visual>(first)),
                ContentValue(std::static_pointer_cast<Visual>(second)) });
        })
    {
    }
};

struct MenuFrameLook {
    Color background;
    Color border;
};

// The frame border is a translucent black in the light variant and a translucent white in the dark
// one, while both backgrounds are opaque.
constexpr MenuFrameLook LightMenuFrame { FluentTestArgb(0xFFFFFFFF), FluentTestArgb(0x29000000) };
constexpr MenuFrameLook DarkMenuFrame { FluentTestArgb(0xFF2C2C2C), FluentTestArgb(0x2DFFFFFF) };

// Non-fatal checks are used throughout, so a wrong background does not hide a wrong border, and
// the calling test goes on as well.
void ExpectMenuFrame(const Border& root, const MenuFrameLook& look)
{
    EXPECT_EQ(SolidColorOf(root.GetBackground()), look.background);
    EXPECT_EQ(SolidColorOf(root.GetBorderBrush()), look.border);
    EXPECT_EQ(root.GetBorderThickness(), Thickness(1));
    EXPECT_EQ(root.GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(8));
}

TEST(FluentMenuFlyoutPresenterTheme, TheFrameIsARoundedPanelOfTheVariantAtLeast160Wide)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        MenuWindow window(dark);
        const auto root = window.Part<Border>("PART_Root");
        ExpectMenuFrame(*root, dark ? DarkMenuFrame : LightMenuFrame);
        EXPECT_EQ(root, window.control->GetTemplateRoot());
        // The items stand in a vertical stack inside the items presenter.
        const auto items = window.Part<ItemsPresenter>("PART_ItemsPresenter");
        const auto stack = std::dynamic_pointer_cast<StackPanel>(items->GetItemsPanel());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->GetValue<Orientation>(StackPanel::OrientationProperty()), Orientation::Vertical);

        // Nothing in it is wider than its margins, yet the menu and its frame are 160 wide.
        EXPECT_EQ(window.control->GetValue<double>(Control::MinWidthProperty()), 160);
        // The least width is set on the root as well as on the menu, and both properties are
        // checked besides the resulting widths.
        EXPECT_EQ(root->GetValue<double>(Control::MinWidthProperty()), 160);
        EXPECT_DOUBLE_EQ(window.control->GetLocalBounds().width, 160);
        EXPECT_DOUBLE_EQ(root->GetLocalBounds().width, 160);
        // Border 1 and padding 1 on every side of the items.
        EXPECT_EQ(window.control->GetPadding(), Thickness(1));
        // Border 1 and padding 1 put the first separator at 2, 2 and leave 160 - 2 - 2 = 156 for
        // its width. The second follows at 2 + 10 = 12, and the menu ends at 12 + 10 + 2 = 24.
        const Rect first = window.BoundsInControl(*window.first);
        const Rect second = window.BoundsInControl(*window.second);
        EXPECT_EQ(first, (Rect { 2, 2, 156, 10 }));
        EXPECT_EQ(second, (Rect { 2, 12, 156, 10 }));
        EXPECT_DOUBLE_EQ(window.control->GetLocalBounds().height, 24);
    }
}

// The application's padding and spacing move the items; the frame stays.
TEST(FluentMenuFlyoutPresenterTheme, PaddingAndSpacingSetByTheApplicationMoveTheItemsOnly)
{
    struct Case {
        const char* name;
        Thickness padding;
        double spacing;
        Rect first;
        Rect second;
    };
    // The border's 1 is added to each inset. Padding 5, 6, 7, 8 starts the items at 6, 7 and
    // leaves 160 - 2 - 12 = 146. With padding 4 and spacing 6 the first item is at 5 and the
    // second at 5 + 10 + 6 = 21.
    const Case cases[] = {
        { "padding", Thickness { 5, 6, 7, 8 }, 0, Rect { 6, 7, 146, 10 }, Rect { 6, 17, 146, 10 } },
        { "spacing", Thickness { 1 }, 3, Rect { 2, 2, 156, 10 }, Rect { 2, 15, 156, 10 } },
        { "both", Thickness { 4 }, 6, Rect { 5, 5, 150, 10 }, Rect { 5, 21, 150, 10 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        MenuWindow window(false);
        window.control->SetPadding(row.padding);
        window.control->SetSpacing(row.spacing);
        window.Settle();
        EXPECT_EQ(window.BoundsInControl(*window.first), row.first);
        EXPECT_EQ(window.BoundsInControl(*window.second), row.second);
        const auto root = window.Part<Border>("PART_Root");
        // The frame has to take over the menu's padding; this is how the application's value
        // reaches the items.
        EXPECT_EQ(root->GetPadding(), row.padding);
        ExpectMenuFrame(*root, LightMenuFrame);
        // A larger padding narrows the items and does not widen the frame, because their width
        // comes out of the least width of 160.
        EXPECT_DOUBLE_EQ(root->GetLocalBounds().width, 160);
    }
}

// An open menu follows a new theme of the other variant; its sizes stay.
TEST(FluentMenuFlyoutPresenterTheme, AnOpenMenuTakesTheColoursOfANewVariant)
{
    MenuWindow window(false);
    // The root is fetched once, before both switches. The colour checks below can therefore pass
    // only if this very border is recoloured, not if a new one takes its place.
    const auto root = window.Part<Border>("PART_Root");
    const Rect before = window.BoundsInControl(*window.second);
    window.UseVariant(true);
    ExpectMenuFrame(*root, DarkMenuFrame);
    EXPECT_EQ(window.BoundsInControl(*window.second), before);
    // Switching back shows that the light colours return as well and that nothing from the dark
    // variant sticks.
    window.UseVariant(false);
    ExpectMenuFrame(*root, LightMenuFrame);
}

// Every value of the menu-wide table, read by name from a package where no
// menu was ever themed: the lookup builds the group.
TEST(FluentMenuFlyoutPresenterTheme, MenuWideValuesAreFoundByNameBeforeAnyMenuExists)
{
    struct DoubleRow {
        const char* name;
        double value;
    };
    struct ThicknessRow {
        const char* name;
        Thickness value;
    };
    // The keys are plain strings, spelled here just as a lookup by name has to spell them. The
    // sizes are doubles and the insets below are thicknesses, so each table is read with its own
    // type.
    const DoubleRow doubles[] = {
        { "MenuFlyoutItemMinHeight", 32 },
        { "MenuFlyoutItemGlyphSize", 12 },
        { "MenuFlyoutItemIconSize", 20 },
        { "MenuFlyoutItemRadioGlyphSize", 6 },
        { "MenuFlyoutItemSubMenuGlyphSize", 12 },
        { "MenuFlyoutSeparatorHeight", 1 },
    };
    const ThicknessRow thicknesses[] = {
        { "MenuFlyoutSeparatorMargin", Thickness { 12, 4, 12, 4 } },
        { "MenuFlyoutPresenterPadding", Thickness { 1 } },
        { "MenuFlyoutPresenterBorderThickness", Thickness { 1 } },
        // Nine above, ten below.
        { "MenuFlyoutItemPadding", Thickness { 11, 9, 11, 10 } },
        { "MenuFlyoutItemAcceleratorMargin", Thickness { 24, 0, 0, 0 } },
        { "MenuFlyoutItemChevronMargin", Thickness { 24, 0, 0, 0 } },
    };
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        ThemePackage package;
        Themes::Fluent::FluentTheme(Themes::Fluent::FluentThemeOptions { dark ? 2 : 1, {}, false })
            .Build(std::nullopt, package);
        package.Publish();
        const ResourceKey<> presenterKey = ResourceKey<>::ForType(typeid(MenuFlyoutPresenter));
        // Both facts are needed at the start: the presenter's group is known to the package but
        // not built yet. If it were already there, the final check would say nothing about the
        // lookup.
        ASSERT_TRUE(package.IsDeferredKey(presenterKey));
        ASSERT_FALSE(package.GetResources().Contains(presenterKey));
        ResourceDictionary& resources = package.GetResources();
        // Both variants are read from each package, whichever one the package was built for, and
        // have to give the same sizes.
        for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark() }) {
            for (const DoubleRow& row : doubles) {
                SCOPED_TRACE(row.name);
                EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<double>(resources, ResourceKey<>(row.name), variant),
                    row.value);
            }
            for (const ThicknessRow& row : thicknesses) {
                SCOPED_TRACE(row.name);
                EXPECT_EQ(
                    Themes::Fluent::GetThemeResourceForVariant<Thickness>(resources, ResourceKey<>(row.name), variant),
                    row.value);
            }
            EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<CornerRadius>(
                          resources, ResourceKey<>("MenuFlyoutPresenterCornerRadius"), variant),
                CornerRadius(8));
        }
        // The first lookup built the whole group, the presenter's theme with it.
        EXPECT_TRUE(package.GetResources().Contains(presenterKey));
    }
}

} // namespace
} // namespace Tovalin
