/*
 * Checks the Fluent look of a tab control by laying one out in a test window and measuring the
 * result. PrepareTabControl fills the control from the window's setup callback; the layout tests
 * then fetch template parts by name and compare their bounds, spacing and enabled state with fixed
 * numbers. The last test compares pictures instead: it goes through a reference family whose
 * factory builds a separate, smaller control, and which is registered during the file's static
 * initialisation.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using TabControlWindow = Testing::FluentControlWindow<TabControl>;

// A 400 x 300 tab control of text tabs, each page a plain border, the first selected.
void PrepareTabControl(TabControl& control, int tabs)
{
    control.SetWidth(400);
    control.SetHeight(300);
    for (int index = 0; index < tabs; ++index) {
        auto tab = std::make_shared<TabItem>();
        static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData("Page " + std::to_string(index + 1)));
        tab->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Border>())));
        control.AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
    }
    // Selected after the loop, so that index 0 names a tab that is already there.
    control.SetSelectedIndex(0);
}

// The strip starts at the padding's corner (12, 14); the content sits below
// it, inset a further 12, 8, 12, 0, down to the padding's bottom (12).
TEST(FluentTabControlTheme, TheContentSitsBelowTheStripInsideThePadding)
{
    TabControlWindow window(false, [](TabControl& control) { PrepareTabControl(control, 3); });
    TabControl& control = *window.control;
    EXPECT_EQ(control.GetPadding(), (Thickness { 12, 14, 12, 12 }));
    // The header is reached as the viewer's visual parent, so wrapping the viewer in another
    // element would change what is measured here. Its expected width is the control's 400 less the
    // padding of 12 on either side, 376.
    const auto header = window.Part<ScrollViewer>("PART_ScrollViewer")->GetVisualParent();
    ASSERT_NE(header, nullptr);
    const Rect strip = window.BoundsInControl(*header);
    EXPECT_EQ(strip.x, 12.0);
    EXPECT_EQ(strip.y, 14.0);
    EXPECT_EQ(strip.width, 400.0 - 24);
    const auto host = window.Part<ContentPresenter>("PART_SelectedContentHost");
    EXPECT_EQ(host, control.GetContentHost());
    // The top and height follow from the measured strip, so a change in tab height alone does not
    // break this. With a strip 40 high the host would start at 14 + 40 + 8 = 62 and be 288 - 62 =
    // 226 high.
    EXPECT_EQ(window.BoundsInControl(*host), (Rect { 24, strip.y + strip.height + 8, 400 - 48, 300 - 12 - (strip.y + strip.height + 8) }));
    // The selected page is what the host shows.
    EXPECT_EQ(host->GetContent().GetElement(), control.GetSelectedContent().GetElement());
}

// The tab control's tabs stand 8 apart, the strip's 2.
TEST(FluentTabControlTheme, ItsTabsStandEightApart)
{
    TabControlWindow window(false, [](TabControl& control) { PrepareTabControl(control, 3); });
    EXPECT_EQ(window.control->GetSpacing(), 8.0);
    const auto panel = window.Part<ItemsPresenter>("PART_ItemsPresenter")->GetItemsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 8.0);
    const auto first = window.control->ContainerFromIndex(0);
    const auto second = window.control->ContainerFromIndex(1);
    // The gap is the second tab's left edge less the first one's right edge, which shows that the
    // spacing reaches the layout and is not merely stored on the panel.
    EXPECT_EQ(second->GetLastArrangeSlot().x - (first->GetLastArrangeSlot().x + first->GetLastArrangeSlot().width), 8.0);
}

// Only the tab control is used, yet its scroll buttons take the strip's
// sizes: the first "TabStripScroll..." name builds the strip's group.
TEST(FluentTabControlTheme, ScrollButtonsTakeTheStripsSizesWithoutAnyStrip)
{
    // Twelve tabs must overflow for the buttons to show. With 24 of horizontal padding each and
    // eleven gaps of 8 they take 288 + 88 = 376 before any text, which is already the whole width
    // inside the control's padding.
    TabControlWindow window(false, [](TabControl& control) { PrepareTabControl(control, 12); });
    // Showing the buttons narrows the viewport, so one more pass is needed before sizes are read.
    window.Settle();
    ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    // The strip's theme is keyed by its type. Finding it here shows that its group was built,
    // although this test creates no TabStrip.
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(TabStrip))));
    for (const char* name : { "PART_ScrollDecreaseButton", "PART_ScrollIncreaseButton" }) {
        SCOPED_TRACE(name);
        const auto button = window.Part<Button>(name);
        EXPECT_TRUE(button->GetIsVisible());
        EXPECT_EQ(button->GetLocalBounds().width, 28.0);
        EXPECT_EQ(button->GetLocalBounds().height, 32.0);
        const auto glyph = std::dynamic_pointer_cast<Path>(button->GetContent().GetElement());
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetLocalBounds().width, 9.0);
        EXPECT_EQ(glyph->GetLocalBounds().height, 12.0);
    }
    // Nothing has been scrolled yet, so there is nothing to the left and only the increase button
    // can act.
    EXPECT_FALSE(window.Part<Button>("PART_ScrollDecreaseButton")->GetIsEnabled());
    EXPECT_TRUE(window.Part<Button>("PART_ScrollIncreaseButton")->GetIsEnabled());
}

Testing::ReferenceFamily TabControlReferenceFamily()
{
    // A factory and not a finished control, so the family can be built again without sharing a
    // control between runs. The case's empty last entry means that no steps are run on the scene.
    const auto make = [] {
        auto control = std::make_shared<TabControl>();
        control->SetWidth(320);
        control->SetHeight(120);
        for (const char* header : { "General", "Pen", "Shortcuts" }) {
            auto tab = std::make_shared<TabItem>();
            static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData(std::string(header)));
            tab->SetContent(ContentValue::FromData(std::string(header) + " settings"));
            control->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
        }
        control->SetSelectedIndex(0);
        return std::static_pointer_cast<Control>(control);
    };
    return { "tabcontrol", { { "first-selected", make, {} } } };
}

// The initialiser does the registering; the flag keeps its result for the test below to assert.
const bool kTabControlReferencesRegistered = Testing::RegisterReferenceFamily(TabControlReferenceFamily);

TEST(FluentTabControlTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kTabControlReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TabControlReferenceFamily());
}

} // namespace
} // namespace Tovalin
