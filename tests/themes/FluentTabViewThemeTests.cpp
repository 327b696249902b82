/*
 * Puts real Fluent windows around a TabView and reads colours, sizes and visibility from the parts
 * its templates made. PrepareTabView fills the view through the callback given to the window;
 * TabAt then finds a tab's container and TabPart a named part inside it. A test that changes a tab
 * after the window exists calls Settle before it reads the result, because styles and layout
 * follow then. The last section describes a reference family that is registered at start-up and
 * compared with its pictures by the final test.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TabView.h"
#include "tovalin/library/items/TabViewItem.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/rendering/Shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using TabViewWindow = Testing::FluentControlWindow<TabView>;

// A 480-wide tab view of closable text tabs with plain pages, none selected.
void PrepareTabView(TabView& view, std::initializer_list<const char*> headers)
{
    view.SetWidth(480);
    view.SetHeight(200);
    for (const char* header : headers) {
        auto tab = std::make_shared<TabViewItem>();
        static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData(std::string(header)));
        // An empty Border is page enough here: the tests that use this helper measure the tabs and
        // their row, not what a page shows.
        tab->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Border>())));
        view.AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
    }
}

// Gives null for a container that is not a TabViewItem. The tabs stand in the order PrepareTabView
// added them, so index 1 is the second header.
std::shared_ptr<TabViewItem> TabAt(const TabViewWindow& window, std::uint64_t index)
{
    return std::dynamic_pointer_cast<TabViewItem>(window.control->ContainerFromIndex(index));
}

// Never returns null: a part that is absent and a part of another type than P both end in the
// exception, with the same "is missing" message. GoogleTest reports the exception as a failure of
// the running test.
template <class P>
std::shared_ptr<P> TabPart(const TabViewItem& tab, const char* name)
{
    auto part = std::dynamic_pointer_cast<P>(tab.FindTemplateElement(name));
    if (part == nullptr)
        throw std::logic_error(std::string(name) + " is missing");
    return part;
}

// Works from the element's current layout, so it has to be called after the window is laid out. An
// element at x 84 that is 80 wide gives x 84 + 40 = 124.
Point CentreInWindow(const TabViewWindow& window, const Visual& element)
{
    const Rect bounds = element.TransformRectToVisual(*window.window, element.GetLocalBounds());
    return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
}

// One row of the state table. The reach function drives a fresh window into the state; background
// holds the light colour at index 0 and the dark one at 1, while one opacity serves both variants.
struct TabViewItemStateCase {
    const char* name;
    std::function<void(TabViewWindow&, TabViewItem&)> reach;
    std::uint32_t background[2];
    double opacity;
};

// The tab's root draws the tab's own background, which the theme switches per state.
TEST(FluentTabViewTheme, EachTabStateShowsItsBackground)
{
    const auto hover = [](TabViewWindow& w, TabViewItem& tab) { w.Move(CentreInWindow(w, tab)); };
    // Index 1 has to stay the tab that the loop below fetches with TabAt; otherwise the selected
    // tab and the measured one would differ.
    const auto select = [](TabViewWindow& w, TabViewItem&) { w.control->SetSelectedIndex(1); };
    const TabViewItemStateCase cases[] = {
        { "at rest", [](TabViewWindow&, TabViewItem&) {}, { 0x00FFFFFF, 0x00FFFFFF }, 1 },
        { "under the pointer", hover, { 0x09000000, 0x0FFFFFFF }, 1 },
        { "selected", select, { 0xFFFFFFFF, 0xFF2C2C2C }, 1 },
        // The selected rule follows the pointer-over rule.
        { "selected under the pointer",
            [&](TabViewWindow& w, TabViewItem& tab) {
                // Hovering comes second so that the pointer position is computed from the layout
                // after the selection.
                select(w, tab);
                hover(w, tab);
            },
            { 0xFFFFFFFF, 0xFF2C2C2C }, 1 },
        { "dragged", [](TabViewWindow&, TabViewItem& tab) { tab.SetPseudoClass("dragging", true); },
            { 0x00FFFFFF, 0x00FFFFFF }, 0.65 },
        { "the drop target of a reorder",
            [](TabViewWindow&, TabViewItem& tab) { tab.SetPseudoClass("reordertarget", true); },
            { 0x06000000, 0x0AFFFFFF }, 1 },
    };
    // Six states in two variants make twelve windows. Each has its own, so a pseudo-class,
    // selection or pointer position left by one row cannot colour the next.
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const TabViewItemStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            TabViewWindow window(dark, [](TabView& view) { PrepareTabView(view, { "One", "Two", "Three" }); });
            const auto tab = TabAt(window, 1);
            ASSERT_NE(tab, nullptr);
            row.reach(window, *tab);
            window.Settle();
            const auto root = TabPart<Border>(*tab, "PART_Root");
            // The colour is read from the template's root, not from the tab, so the check also
            // covers the way from the tab's property into its template.
            EXPECT_EQ(SolidColorOf(root->GetBackground()), FluentTestArgb(row.background[column]));
            EXPECT_EQ(tab->GetValue<double>(Visual::OpacityProperty()), row.opacity);
        }
    }
}

// Between 80 and 240 wide, at least 36 high, rounded 7 at the top only, the
// header and close button inside the padding 12, 4, 4, 4.
TEST(FluentTabViewTheme, TabsKeepTheirSizeLimitsAndPadding)
{
    // The two headers aim at the two limits: "A" alone would be narrower than 80 and is held up to
    // it, while the long one is stopped at 240.
    TabViewWindow window(false, [](TabView& view) {
        PrepareTabView(view, { "A", "A header far too long to fit into the widest tab there is" });
    });
    for (std::uint64_t index : { 0u, 1u }) {
        SCOPED_TRACE(index);
        const auto tab = TabAt(window, index);
        const Rect bounds = tab->GetLocalBounds();
        EXPECT_EQ(bounds.width, index == 0 ? 80.0 : 240.0);
        EXPECT_GE(bounds.height, 36.0);
        const auto root = TabPart<Border>(*tab, "PART_Root");
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 7, 7, 0, 0 }));
        EXPECT_EQ(root->GetPadding(), (Thickness { 12, 4, 4, 4 }));
        const auto close = TabPart<Button>(*tab, "PART_CloseButton");
        const Rect closeBounds = close->TransformRectToVisual(*tab, close->GetLocalBounds());
        EXPECT_EQ(closeBounds.width, 24.0);
        EXPECT_EQ(closeBounds.height, 24.0);
        // The 4 is the right padding. In the 240-wide tab the button ends at 236 and so starts at
        // 212; in the 80-wide tab it ends at 76 and starts at 52.
        EXPECT_EQ(closeBounds.x + closeBounds.width, bounds.width - 4);
        const auto header = TabPart<ContentPresenter>(*tab, "PART_HeaderPresenter");
        const Rect headerBounds = header->TransformRectToVisual(*tab, header->GetLocalBounds());
        EXPECT_EQ(headerBounds.x, 12.0);
        // An upper bound only, since a short header may end earlier. With the button at 212 the
        // header may reach 204, and with it at 52 it may reach 44.
        EXPECT_LE(headerBounds.x + headerBounds.width, closeBounds.x - 8);
    }
}

// Without the close button the header takes the whole width less its 8 on the right.
TEST(FluentTabViewTheme, ATabThatCannotCloseShowsNoCloseButton)
{
    TabViewWindow window(false, [](TabView& view) { PrepareTabView(view, { "Pinned" }); });
    const auto tab = TabAt(window, 0);
    const auto close = TabPart<Button>(*tab, "PART_CloseButton");
    // Asserted first, so that the hidden button further down is known to come from SetIsClosable
    // and not from a button that never showed.
    ASSERT_TRUE(close->GetIsVisible());
    tab->SetIsClosable(false);
    window.Settle();
    EXPECT_FALSE(close->GetIsVisible());
    const auto header = TabPart<ContentPresenter>(*tab, "PART_HeaderPresenter");
    const Rect headerBounds = header->TransformRectToVisual(*tab, header->GetLocalBounds());
    EXPECT_EQ(headerBounds.x, 12.0);
    // 4 is the tab's right padding and 8 the header's own space: in a tab 80 wide the header would
    // end at 68.
    EXPECT_EQ(headerBounds.x + headerBounds.width, tab->GetLocalBounds().width - 4 - 8);
    tab->SetIsClosable(true);
    window.Settle();
    EXPECT_TRUE(close->GetIsVisible());
}

// The row: tabs 4 apart, then a 32 x 32 add button with a 12-unit plus; the
// content 8 below the row; every part of the row clickable in a caption area.
TEST(FluentTabViewTheme, TheTabRowHoldsTheStripAndAnAddButtonAboveTheContent)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        TabViewWindow window(dark, [](TabView& view) {
            PrepareTabView(view, { "One", "Two" });
            view.SetSelectedIndex(0);
        });
        TabView& view = *window.control;
        const auto panel = window.Part<ItemsPresenter>("PART_ItemsPresenter")->GetItemsPanel();
        EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 4.0);
        const auto first = TabAt(window, 0);
        const auto second = TabAt(window, 1);
        // Measures the gap between the layout slots, from the end of the first to the start of the
        // second: a first slot from 0 to 80 puts the second at 84.
        EXPECT_EQ(second->GetLastArrangeSlot().x - (first->GetLastArrangeSlot().x + first->GetLastArrangeSlot().width), 4.0);

        const auto add = window.Part<Button>("PART_AddTabButton");
        EXPECT_EQ(add->GetControlThemeKey(), Button::IconThemeKey());
        EXPECT_EQ(window.BoundsInControl(*add).width, 32.0);
        EXPECT_EQ(window.BoundsInControl(*add).height, 32.0);
        const auto plus = std::dynamic_pointer_cast<Path>(add->GetContent().GetElement());
        ASSERT_NE(plus, nullptr);
        EXPECT_EQ(plus->GetLocalBounds().width, 12.0);
        EXPECT_EQ(plus->GetStrokeThickness(), 1.2);
        EXPECT_EQ(SolidColorOf(plus->GetStroke()), FluentTestArgb(dark ? 0xFFFFFFFF : 0xFF1B1B1B));

        // Two steps up from the scroll viewer: its parent is the strip, and the strip's parent is
        // the whole row. Another panel put between them in the template would make this measure
        // the wrong element.
        const auto strip = window.Part<ScrollViewer>("PART_ScrollViewer")->GetVisualParent();
        const Rect row = window.BoundsInControl(*strip->GetVisualParent());
        const auto host = window.Part<ContentPresenter>("PART_SelectedContentHost");
        EXPECT_EQ(window.BoundsInControl(*host).y, row.y + row.height + 8);
        // Compares the elements themselves, so a copy or an equal page would not pass.
        EXPECT_EQ(host->GetContent().GetElement(), view.GetSelectedContent().GetElement());

        const auto close = TabPart<Button>(*first, "PART_CloseButton");
        const auto cross = std::dynamic_pointer_cast<Path>(close->GetContent().GetElement());
        ASSERT_NE(cross, nullptr);
        EXPECT_EQ(cross->GetLocalBounds().width, 10.0);
        EXPECT_EQ(cross->GetStrokeThickness(), 1.1);
        EXPECT_EQ(close->GetControlThemeKey(), Button::IconThemeKey());

        // The raw pointers stay valid through the loop because the window keeps the template parts
        // alive. The close button and the root belong to the first tab, the other parts to the
        // view.
        for (const Visual* element : std::initializer_list<const Visual*> { add.get(), close.get(), host.get(),
                 window.Part<ContentPresenter>("PART_HeaderPresenter").get(),
                 window.Part<ContentPresenter>("PART_FooterPresenter").get(),
                 TabPart<Border>(*first, "PART_Root").get() })
            EXPECT_EQ(WindowChrome::GetRole(*element), WindowChromeRole::Client);
    }
}

// Called both through the registration and by the picture test, so it must describe the same
// family each time. The make function builds a new view per call, and a scene never gets a used
// one.
Testing::ReferenceFamily TabViewReferenceFamily()
{
    const auto make = [] {
        auto view = std::make_shared<TabView>();
        view->SetWidth(360);
        view->SetHeight(100);
        for (const char* header : { "Notes", "Sketch", "Pinned" }) {
            auto tab = std::make_shared<TabViewItem>();
            static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData(std::string(header)));
            tab->SetContent(ContentValue::FromData(std::string(header) + " page"));
            // Only "Pinned" loses its close button, so one picture shows both kinds of tab.
            tab->SetIsClosable(std::string(header) != "Pinned");
            view->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
        }
        view->SetSelectedIndex(0);
        return std::static_pointer_cast<Control>(view);
    };
    return { "tabview", { { "first-selected", make, {} } } };
}

// Runs while this source file's globals are initialised, before any test. The function is handed
// over rather than its result, and the flag gives the test below something to assert.
const bool kTabViewReferencesRegistered = Testing::RegisterReferenceFamily(TabViewReferenceFamily);

TEST(FluentTabViewTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kTabViewReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TabViewReferenceFamily());
}

} // namespace
} // namespace Tovalin
