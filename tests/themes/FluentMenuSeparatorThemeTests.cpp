/*
 * Checks where the Fluent theme places a menu separator and what colour it gives it. Each test
 * puts a two-entry menu in a light or dark window, then compares the separator's laid-out bounds
 * and brush with fixed values. The entries live in a base class listed ahead of the window base,
 * since C++ builds bases in that order and the window's set-up callback already needs them.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/MenuTestScene.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentControlWindow;
using Testing::FluentTestArgb;
using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::SolidColorOf;

// The entries and separator of a menu window, made before the window shows them.
struct SeparatedMenuEntries {
    std::shared_ptr<MenuItem> first = MakeMenuItem("Open");
    std::shared_ptr<MenuSeparator> separator = std::make_shared<MenuSeparator>();
    std::shared_ptr<MenuItem> second = MakeMenuItem("Save");
};

// A themed menu of two entries, with or without a separator between them.
class SeparatedMenuWindow : public SeparatedMenuEntries, public FluentControlWindow<MenuFlyoutPresenter> {
public:
    // The callback captures this while the window base is still being set up, so it may use only
    // the entries base, which is complete by then. A member added to this class itself would not
    // exist yet.
    SeparatedMenuWindow(bool dark, bool separated)
        : FluentControlWindow<MenuFlyoutPresenter>(dark, [this, separated](MenuFlyoutPresenter& menu) {
            std::vector<ContentValue> items { MenuElement(first) };
            if (separated)
                items.push_back(MenuElement(separator));
            items.push_back(MenuElement(second));
            menu.SetItems(std::move(items));
        })
    {
    }

    Rect InMenu(const Visual& element) const { return BoundsInControl(element); }
};

// A line 1 high with 4 above and below and 12 at each side, in the line
// colour of the variant.
TEST(FluentMenuSeparatorTheme, ALineBetweenEntriesAddsNineAndSpansTheMenuLessTwelveEachSide)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        double plainHeight = 0;
        {
            // The inner block destroys the plain window before the separated one is made; only its
            // height is carried over.
            SeparatedMenuWindow plain(dark, false);
            plainHeight = plain.control->GetLocalBounds().height;
        }
        SeparatedMenuWindow separated(dark, true);
        // The line costs its margins and its own height: 4 + 1 + 4 = 9.
        EXPECT_DOUBLE_EQ(separated.control->GetLocalBounds().height - plainHeight, 9);
        const Rect line = separated.InMenu(*separated.separator);
        const Rect above = separated.InMenu(*separated.first);
        const double menuWidth = separated.control->GetLocalBounds().width;
        EXPECT_DOUBLE_EQ(line.y, above.y + above.height + 4);
        EXPECT_DOUBLE_EQ(line.height, 1);
        // The 2 is the space between the menu's edge and its entries; the 12 is the separator's
        // own side margin.
        EXPECT_DOUBLE_EQ(line.x, 2 + 12);
        // Both sides count here: 2 * 2 = 4 for the menu and 2 * 12 = 24 for the margins.
        EXPECT_DOUBLE_EQ(line.width, menuWidth - 4 - 24);
        EXPECT_DOUBLE_EQ(separated.InMenu(*separated.second).y, line.y + 1 + 4);
        EXPECT_EQ(SolidColorOf(separated.separator->GetBackground()), FluentTestArgb(dark ? 0x8AFFFFFF : 0x8A000000));
    }
}

TEST(FluentMenuSeparatorTheme, AnOpenMenusLineFollowsANewVariant)
{
    SeparatedMenuWindow window(false, true);
    window.UseVariant(true);
    EXPECT_EQ(SolidColorOf(window.separator->GetBackground()), FluentTestArgb(0x8AFFFFFF));
    // Switching back shows that the brush is looked up again on each change, not just on the
    // first.
    window.UseVariant(false);
    EXPECT_EQ(SolidColorOf(window.separator->GetBackground()), FluentTestArgb(0x8A000000));
}

// The application's own height and colour outrank the theme's.
TEST(FluentMenuSeparatorTheme, ASeparatorsOwnHeightAndBackgroundOutrankTheTheme)
{
    SeparatedMenuWindow window(false, true);
    window.separator->SetHeight(3);
    window.separator->SetBackground(FluentTestArgb(0xFFFF0000));
    // The new height reaches the bounds only through layout, so the window settles before they are
    // read.
    window.Settle();
    EXPECT_DOUBLE_EQ(window.InMenu(*window.separator).height, 3);
    EXPECT_EQ(SolidColorOf(window.separator->GetBackground()), FluentTestArgb(0xFFFF0000));
    // The margin was not set here, so the theme's value still applies: overriding some properties
    // leaves the others themed.
    EXPECT_EQ(window.separator->GetMargin(), (Thickness { 12, 4, 12, 4 }));
}

} // namespace
} // namespace Tovalin
