/*
 * Checks the Fluent look of a navigation view and of its items. Most tests build one control in a
 * themed window, bring it to a state through setters or simulated input, let the window settle,
 * and then read named template parts for bounds, brushes and accessibility settings. Tests of the
 * whole view share one set-up function, and tests of a single item share another. The first test
 * looks at the theme's resource dictionary directly, and the last compares whole rendered views
 * with stored pictures. Changes made after the window is up need a settle before layout is read.
 */
#include "tovalin/themes/fluent/FluentNavigationViewItemTheme.h"
#include "tovalin/themes/fluent/FluentNavigationViewTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/NavigationView.h"
#include "tovalin/library/content/NavigationViewItem.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentThemeWindow;
using Testing::FluentVariantName;
using NavigationViewWindow = Testing::FluentControlWindow<NavigationView>;

// A 480 x 320 view titled "Drawings" with three items, the second selected,
// and a page of content.
void ThreePages(NavigationView& view)
{
    view.SetWidth(480);
    view.SetHeight(320);
    // The pane takes 160 of the 480 width when open, which leaves the rest for the header and
    // page.
    view.SetValue(SplitView::OpenPaneLengthProperty(), 160.0);
    view.SetPaneTitle("Drawings");
    for (const char* text : { "Pens", "Shapes", "Colours" })
        view.AddItem(ContentValue::FromData(std::string(text)));
    view.SetSelectedIndex(1);
    auto page = Testing::FluentTestBlock(0xFF2E7D32, 100, 40);
    // Left and top alignment pin the block to the corner of its area, so its position shows
    // exactly where the content padding ends. Centred or stretched, it would hide a wrong offset.
    page->SetHorizontalAlignment(HorizontalAlignment::Left);
    page->SetVerticalAlignment(VerticalAlignment::Top);
    view.SetContent(ContentValue(std::static_pointer_cast<Visual>(page)));
}

// Gives an element's bounds in the coordinates of any ancestor, for checks that measure from an
// inner part instead of from the whole control.
Rect BoundsIn(const Visual& element, const Visual& ancestor)
{
    return element.TransformRectToVisual(ancestor, element.GetLocalBounds());
}

// Looking up the theme of either control must also register the other's, together with the
// resources they share, so neither depends on which is asked for first.
TEST(FluentNavigationViewTheme, EitherThemeLookupBuildsBothWithTheFiveResources)
{
    for (const bool itemFirst : { false, true }) {
        SCOPED_TRACE(itemFirst ? "item first" : "view first");
        // A new window for each pass, because the check below needs a dictionary in which the
        // second key has not been registered yet.
        FluentThemeWindow window(false);
        ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
        const ResourceKey<> first = ResourceKey<>::ForType(itemFirst ? typeid(NavigationViewItem) : typeid(NavigationView));
        const ResourceKey<> second = ResourceKey<>::ForType(itemFirst ? typeid(NavigationView) : typeid(NavigationViewItem));
        // This has to come before the lookup of the first key: that lookup is what adds the
        // second.
        EXPECT_FALSE(resources.Contains(second));
        ASSERT_NE(Themes::Fluent::GetControlThemeResource(resources, first), nullptr);
        EXPECT_TRUE(resources.Contains(second));
        EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<double>(
                      resources, ResourceKey<>("NavigationViewItemMinHeight"), ThemeVariant::Dark()),
            40.0);
        // Both variants must resolve to the same values, since paddings and labels do not depend
        // on light or dark.
        for (const bool dark : { false, true }) {
            const ThemeVariant variant = dark ? ThemeVariant::Dark() : ThemeVariant::Light();
            EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<Thickness>(
                          resources, ResourceKey<>("NavigationViewHeaderPadding"), variant),
                (Thickness { 16, 12, 16, 12 }));
            EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<Thickness>(
                          resources, ResourceKey<>("NavigationViewContentPadding"), variant),
                (Thickness { 16, 0, 16, 16 }));
            EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<std::string>(
                          resources, ResourceKey<>("NavigationViewToggleLabel"), variant),
                "Toggle navigation pane");
            EXPECT_EQ(
                Themes::Fluent::GetThemeResourceForVariant<std::string>(resources, ResourceKey<>("NavigationViewBackLabel"), variant),
                "Back");
        }
    }
}

// The bar: two 40 x 40 icon buttons named for assistive technology, then
// the title 12 to the right of the back button, bold and centred.
TEST(FluentNavigationViewTheme, TheBarHoldsThePaneButtonsAndTheTitle)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        NavigationViewWindow view(dark, ThreePages);
        // The parts are fetched by name, so renaming them in the template breaks this test even if
        // the look stays the same.
        const auto toggle = view.Part<Button>("PART_PaneToggleButton");
        const auto back = view.Part<Button>("PART_BackButton");
        struct Case {
            std::shared_ptr<Button> button;
            const char* name;
            // Expected left edge within the view: the toggle starts at 0 and the back button
            // follows at 40, directly after the toggle's width.
            double left;
        };
        for (const Case& c : { Case { toggle, "Toggle navigation pane", 0 }, Case { back, "Back", 40 } }) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.button->GetControlThemeKey(), Button::IconThemeKey());
            EXPECT_EQ(view.BoundsInControl(*c.button), (Rect { c.left, 0, 40, 40 }));
            // The buttons hold only a glyph, so this name is the text a screen reader has to go
            // by.
            EXPECT_EQ(AutomationProperties::GetName(*c.button), c.name);
            EXPECT_EQ(AutomationProperties::GetAccessibilityView(*c.button), AccessibilityView::Content);
            const auto glyph = std::dynamic_pointer_cast<PathIcon>(c.button->GetContent().GetElement());
            ASSERT_NE(glyph, nullptr);
            // Raw keeps the glyph out of the control and content views, so assistive technology
            // meets the button once and not its picture as well.
            EXPECT_EQ(AutomationProperties::GetAccessibilityView(*glyph), AccessibilityView::Raw);
            EXPECT_EQ(glyph->GetLocalBounds().width, 16);
            EXPECT_EQ(glyph->GetLocalBounds().height, 16);
        }
        // Each application builds its own glyphs.
        EXPECT_NE(toggle->GetContent().GetElement(), back->GetContent().GetElement());

        // The bar has no part name to ask for, so it is reached as the toggle's visual parent. The
        // title must therefore stay in the same grid as the button.
        auto* bar = dynamic_cast<Grid*>(toggle->GetVisualParent());
        ASSERT_NE(bar, nullptr);
        TextBlock* title = nullptr;
        // Finds the title by type. The loop does not stop at a match, so a second text block added
        // directly to the bar would be taken instead.
        for (const auto& child : bar->GetChildren())
            if (auto* text = dynamic_cast<TextBlock*>(child.get()))
                title = text;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetText(), "Drawings");
        EXPECT_EQ(TextElement::GetFontWeight(*title).Value, 600);
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*title), AccessibilityView::Content);
        const Rect titleBounds = view.BoundsInControl(*title);
        // Two buttons of 40 and the gap of 12: 40 + 40 + 12 = 92.
        EXPECT_DOUBLE_EQ(titleBounds.x, 92);
        // The middle of a 40 high bar is 20. Half a unit of slack allows for a text height that
        // does not centre on a whole number.
        EXPECT_NEAR(titleBounds.y + titleBounds.height / 2, 20, 0.5);
        EXPECT_EQ(view.BoundsInControl(*bar).height, 40);

        // The root takes the layer fill; the split view is a control element only.
        EXPECT_EQ(DescribeBrush(view.control->GetBackground()), DescribeColor(dark ? 0xFF2C2C2C : 0xFFFFFFFF));
        const auto split = view.Part<SplitView>("PART_SplitView");
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*split), AccessibilityView::Control);
        // The split view begins where the 40 high bar ends.
        EXPECT_EQ(view.BoundsInControl(*split).y, 40);
    }
}

TEST(FluentNavigationViewTheme, ABackgroundOfItsOwnReplacesTheLayerFill)
{
    NavigationViewWindow view(false, [](NavigationView& v) {
        ThreePages(v);
        v.SetBackground(Testing::FluentTestArgb(0xFF102030));
    });
    // Reads the brush from the template's root and not from the control, which shows that the
    // application's value reaches the element that paints it.
    const auto root = std::dynamic_pointer_cast<Grid>(view.control->GetTemplateRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Panel::BackgroundProperty())), "#FF102030");
}

// Without a header or header template the header area collapses and the page
// starts at the top; either one brings it back with its padding.
TEST(FluentNavigationViewTheme, TheHeaderAreaShowsOnlyWithAHeaderOrHeaderTemplate)
{
    NavigationViewWindow view(false, ThreePages);
    const auto header = view.Part<ContentPresenter>("PART_HeaderPresenter");
    const auto content = view.Part<ContentPresenter>("PART_ContentPresenter");
    // The split view's own template has a part of the same name as the view's. Asking the split
    // view finds its content area, which holds both header and page and so is the fixed frame to
    // measure the page in.
    const auto contentArea = std::dynamic_pointer_cast<Visual>(view.Part<SplitView>("PART_SplitView")->FindTemplateElement("PART_ContentPresenter"));
    ASSERT_NE(contentArea, nullptr);
    EXPECT_TRUE(header->HasClass("navigation-header"));
    EXPECT_EQ(content->GetPadding(), (Thickness { 16, 0, 16, 16 }));

    // The same page element is measured in all three stages, so a change in its position comes
    // from the header alone.
    const auto page = view.control->GetContent().GetElement();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(header->GetIsVisible());
    // The content padding is 16 at the left and 0 at the top, so without a header the page sits at
    // 16, 0.
    EXPECT_DOUBLE_EQ(BoundsIn(*page, *contentArea).y, 0);
    EXPECT_DOUBLE_EQ(BoundsIn(*page, *contentArea).x, 16);

    view.control->SetHeader(ContentValue::FromData(std::string("Pens")));
    view.Settle();
    EXPECT_TRUE(header->GetIsVisible());
    EXPECT_EQ(header->GetPadding(), (Thickness { 16, 12, 16, 12 }));
    // The header's padding alone takes 12 + 12 = 24, and its line of text adds more, so the page
    // must start strictly below 24.
    EXPECT_GT(BoundsIn(*page, *contentArea).y, 24);

    view.control->ClearHeader();
    view.Settle();
    EXPECT_FALSE(header->GetIsVisible());
    // Back at 0, so a collapsed header leaves none of its padding behind.
    EXPECT_DOUBLE_EQ(BoundsIn(*page, *contentArea).y, 0);
}

// The list scrolls vertically only and is a single Tab stop; the footer lies
// below it, outside the scrolled area.
TEST(FluentNavigationViewTheme, TheItemListScrollsAboveTheFooter)
{
    // Fifteen rows of at least 40 with fourteen gaps of 4 need 15 * 40 + 14 * 4 = 656, while the
    // pane has 320 - 40 - 30 = 250 left between bar and footer. The list therefore has to scroll.
    NavigationViewWindow view(false, [](NavigationView& v) {
        ThreePages(v);
        for (int i = 0; i < 12; ++i)
            v.AddItem(ContentValue::FromData("More " + std::to_string(i)));
        v.SetPaneFooter(ContentValue(std::static_pointer_cast<Visual>(Testing::FluentTestBlock(0xFF0000FF, 100, 30))));
    });
    const auto items = view.Part<ItemsPresenter>("PART_ItemsPresenter");
    const auto footer = view.Part<ContentPresenter>("PART_PaneFooterPresenter");
    EXPECT_EQ(KeyboardNavigation::GetTabNavigation(*items), KeyboardNavigationMode::Once);
    // Climbs from the presenter to the nearest scroll viewer, however many elements the template
    // puts between them. If there is none, the walk ends at the root and the assertion stops the
    // test.
    auto* viewer = dynamic_cast<ScrollViewer*>(items->GetVisualParent());
    for (Visual* up = items->GetVisualParent(); viewer == nullptr && up != nullptr; up = up->GetVisualParent())
        viewer = dynamic_cast<ScrollViewer*>(up);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
    EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
    // Content taller than the viewport proves that the viewer is limited by the pane and does not
    // grow with its items.
    EXPECT_GT(viewer->GetExtent().height, viewer->GetViewport().height);
    // The footer sits at the bottom of the pane, below the viewer.
    const Rect viewerBounds = view.BoundsInControl(*viewer);
    const Rect footerBounds = view.BoundsInControl(*footer);
    EXPECT_GE(footerBounds.y, viewerBounds.y + viewerBounds.height - 0.5);
    // The footer ends exactly at the view's height of 320, so a long list has not pushed it out of
    // sight.
    EXPECT_DOUBLE_EQ(footerBounds.y + footerBounds.height, 320);
    // The items are navigation items, spaced 4 apart.
    EXPECT_EQ(view.control->GetSpacing(), 4);
    const auto first = std::dynamic_pointer_cast<NavigationViewItem>(view.control->ContainerFromIndex(0));
    const auto second = std::dynamic_pointer_cast<NavigationViewItem>(view.control->ContainerFromIndex(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Subtracting the first row's top and its height of 40 leaves only the gap between the two
    // rows.
    EXPECT_DOUBLE_EQ(view.BoundsInControl(*second).y - (view.BoundsInControl(*first).y + 40), 4);
}

// However many items the list holds, Tab stops once in it: the stops of a
// full round are the two pane buttons and a single item.
TEST(FluentNavigationViewTheme, TabStopsOnceInTheItemList)
{
    NavigationViewWindow view(false, ThreePages);
    FocusManager& focus = *view.window->GetFocusManager();
    focus.SetIsActive(true);
    const auto toggle = view.Part<Button>("PART_PaneToggleButton");
    const auto back = view.Part<Button>("PART_BackButton");
    // Starting on a known stop makes the count exact: a full round has to lead back here.
    ASSERT_TRUE(focus.Focus(toggle.get(), 2, KeyModifiers { 0 }));
    int itemStops = 0;
    int otherStops = 0;
    // With a round of toggle, back and one item, six presses visit each stop twice. Were all three
    // items stops, the round would have five and the presses would go back, item, item, item,
    // toggle, back, counting three item stops instead of two.
    for (int press = 0; press < 6; ++press) {
        KeyboardInputEvent input;
        input.key = Key::Tab;
        view.Backend().SendKey(input);
        // Each press sends the same key twice, the second time with another kind, and focus is
        // read only after both are handled and the window has settled.
        input.kind = 1;
        view.Backend().SendKey(input);
        view.Settle();
        Control* focused = focus.GetFocusedElement();
        ASSERT_NE(focused, nullptr);
        // Any item counts, whichever one the list picks. The last branch catches stops that belong
        // to neither the list nor the buttons, such as a scroll viewer taking focus.
        if (dynamic_cast<NavigationViewItem*>(focused) != nullptr)
            ++itemStops;
        else if (focused != toggle.get() && focused != back.get())
            ++otherStops;
    }
    // Six presses make two rounds of three stops.
    EXPECT_EQ(itemStops, 2);
    EXPECT_EQ(otherStops, 0);
}

// Each template is tied to its control type, so instantiating it for a plain content control must
// throw and not build a tree whose bindings have no matching owner.
TEST(FluentNavigationViewTheme, TheTemplatesRefuseAnotherOwner)
{
    NavigationViewWindow view(false, ThreePages);
    const auto item = std::dynamic_pointer_cast<NavigationViewItem>(view.control->ContainerFromIndex(0));
    ASSERT_NE(item, nullptr);
    ContentControl other;
    for (const std::shared_ptr<IControlTemplate>& applied : { view.control->GetTemplate(), item->GetTemplate() }) {
        ASSERT_NE(applied, nullptr);
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { applied->Instantiate(other); }),
            "ControlTemplate target type is incompatible with the owner.");
    }
    // The predicates answer false for an element no such template made.
    Border loose;
    // These predicates can be asked about any element, so one outside the templates must give
    // false and not an exception.
    EXPECT_FALSE(Themes::Fluent::NavigationViewHasNoHeader(loose));
    EXPECT_FALSE(Themes::Fluent::NavigationViewItemHasNoIcon(loose));
    EXPECT_FALSE(Themes::Fluent::NavigationViewItemIsSelected(loose));
}

// ---- Items ----

using ItemWindow = Testing::FluentControlWindow<NavigationViewItem>;

// Only the size is set, as the tests look at the cell around the icon and not at its shape. Each
// call makes a new element, so no two items share one.
std::shared_ptr<PathIcon> SquareIcon()
{
    auto icon = std::make_shared<PathIcon>();
    icon->SetWidth(16);
    icon->SetHeight(16);
    return icon;
}

// A 200-wide item labelled "Pens", with an icon unless told otherwise.
std::function<void(NavigationViewItem&)> PensItem(bool withIcon)
{
    // The flag is captured by value because the returned function runs after this call has ended.
    return [withIcon](NavigationViewItem& item) {
        item.SetWidth(200);
        item.SetContent(ContentValue::FromData(std::string("Pens")));
        if (withIcon)
            item.SetIcon(ContentValue(std::static_pointer_cast<Visual>(SquareIcon())));
    };
}

// One row of the state table: how to reach the state, and what the item must then show.
struct ItemStateCase {
    const char* name;
    // Brings a window at rest into the state; the test loop settles it afterwards, so the function
    // need not.
    std::function<void(ItemWindow&)> reach;
    // Expected colours as ARGB, light first and dark second.
    std::uint32_t background[2];
    bool indicator;
    double opacity;
};

// Each state by input: the background from the subtle fills, pressing beating
// hover and selection, the bar only while selected, and disabled at 0.4.
TEST(FluentNavigationViewItemTheme, EachStateShowsItsBackgroundAndBar)
{
    // The middle of a row 200 wide and 40 high. The functions below hold it by reference, which
    // works because they run only inside this test.
    const Point centre { 100, 20 };
    const ItemStateCase cases[] = {
        { "rest", [](ItemWindow&) {}, { 0x00FFFFFF, 0x00FFFFFF }, false, 1 },
        { "pointer over", [&](ItemWindow& w) { w.Move(centre); }, { 0x09000000, 0x0FFFFFFF }, false, 1 },
        { "selected", [](ItemWindow& w) { w.control->SetIsSelected(true); }, { 0x09000000, 0x0FFFFFFF }, true, 1 },
        { "pressed",
            [&](ItemWindow& w) {
                // The pointer moves over the item before the press, so the pressed fill is checked
                // while the hover state applies too.
                w.Move(centre);
                w.Press(centre);
            },
            { 0x06000000, 0x0AFFFFFF }, false, 1 },
        { "pressed while selected",
            [&](ItemWindow& w) {
                // Selected, hovered and pressed all hold at once here. In the light variant the
                // fill must be 0x06000000 for pressing, not the 0x09000000 that selection and
                // hover share, while the bar stays visible.
                w.control->SetIsSelected(true);
                w.Move(centre);
                w.Press(centre);
            },
            { 0x06000000, 0x0AFFFFFF }, true, 1 },
        { "disabled", [](ItemWindow& w) { w.control->SetIsEnabled(false); }, { 0x00FFFFFF, 0x00FFFFFF }, false, 0.4 },
    };
    for (const ItemStateCase& c : cases) {
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + ", " + FluentVariantName(dark));
            // Six states in two variants make twelve windows, each new, so no press or selection
            // carries over into the next case.
            ItemWindow view(dark, PensItem(true));
            // Moves the pointer off first; otherwise a case that sends no pointer input could
            // start out hovered.
            view.MoveAway();
            c.reach(view);
            view.Settle();
            const auto root = view.Part<Border>("PART_Root");
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(c.background[dark ? 1 : 0]));
            // The opacity is read from the control itself, so the fading of a disabled item covers
            // its background, icon and label together.
            EXPECT_DOUBLE_EQ(view.control->GetValue<double>(Visual::OpacityProperty()), c.opacity);
            Border* indicator = nullptr;
            const auto grid = std::dynamic_pointer_cast<Grid>(root->GetChild());
            ASSERT_NE(grid, nullptr);
            // The bar has no part name and is recognised by its class, which the template must
            // keep.
            for (const auto& child : grid->GetChildren())
                if (auto* border = dynamic_cast<Border*>(child.get()); border != nullptr && border->HasClass("navigation-indicator"))
                    indicator = border;
            ASSERT_NE(indicator, nullptr);
            EXPECT_EQ(indicator->GetIsVisible(), c.indicator);
            // Checked in every state, even while the bar is hidden, and with the same accent
            // colour in both variants.
            EXPECT_EQ(DescribeBrush(indicator->GetBackground()), "#FF0078D4");
        }
    }
}

// At least 40 high, inset 4 at the sides, rounded and clipped; the bar is
// 3 x 16 at the left edge, centred; the icon cell is 40 wide.
TEST(FluentNavigationViewItemTheme, RowGeometry)
{
    ItemWindow view(false, [](NavigationViewItem& item) {
        PensItem(true)(item);
        // Selected so that the bar is visible and takes part in layout; its bounds are checked
        // below.
        item.SetIsSelected(true);
    });
    EXPECT_EQ(view.control->GetMargin(), (Thickness { 4, 0, 4, 0 }));
    const Rect row = view.control->GetLocalBounds();
    EXPECT_DOUBLE_EQ(row.height, 40);
    EXPECT_DOUBLE_EQ(view.control->GetLastArrangeSlot().x, 0);
    const auto root = view.Part<Border>("PART_Root");
    EXPECT_TRUE(root->GetIsClipToBoundsEnabled());
    EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
    const auto icon = view.Part<ContentPresenter>("PART_IconPresenter");
    const auto label = view.Part<ContentPresenter>("PART_ContentPresenter");
    EXPECT_EQ(view.BoundsInControl(*icon).width, 40);
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*icon), AccessibilityView::Raw);
    // The label cell starts where the 40 wide icon cell ends. Its own left padding of 12 then puts
    // the text at 52.
    EXPECT_DOUBLE_EQ(view.BoundsInControl(*label).x, 40);
    EXPECT_EQ(label->GetPadding(), (Thickness { 12, 0, 12, 0 }));
    const auto grid = std::dynamic_pointer_cast<Grid>(root->GetChild());
    ASSERT_NE(grid, nullptr);
    // Takes the bar as the grid's last child, so a child added after it in the template would be
    // picked up here by mistake.
    const auto indicator = std::dynamic_pointer_cast<Border>(grid->GetChildren().back());
    ASSERT_NE(indicator, nullptr);
    // Centred in the row: (40 - 16) / 2 = 12 from the top, flush with the left edge.
    EXPECT_EQ(view.BoundsInControl(*indicator), (Rect { 0, 12, 3, 16 }));
    EXPECT_EQ(indicator->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(2));
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*indicator), AccessibilityView::Raw);
}

// The first two flags are what the test sets; the last two are the cells that must then be
// visible.
struct IconCellCase {
    const char* name;
    bool icon;
    bool compact;
    bool iconShown;
    bool labelShown;
};

// The icon cell shows only with an icon; a compact item with an icon shows
// the icon alone; setting or clearing either at run time takes effect at once.
TEST(FluentNavigationViewItemTheme, IconAndCompactFormShowTheirCells)
{
    // Compact hides the label only when an icon can stand in for it. Without one the label stays,
    // since the row would otherwise be blank.
    const IconCellCase cases[] = {
        { "icon", true, false, true, true },
        { "no icon", false, false, false, true },
        { "compact with icon", true, true, true, false },
        { "compact without icon", false, true, false, true },
    };
    for (const IconCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reached at run time from the opposite state, so each change is seen.
        ItemWindow view(false, PensItem(!c.icon));
        // The opposite state has to settle before the change, or layout would only ever see the
        // final one. The compact case with an icon, for example, starts as a full-width label
        // without one.
        view.control->SetIsCompact(!c.compact);
        view.Settle();
        // An empty content value clears the icon that the opposite state put there.
        view.control->SetIcon(c.icon ? ContentValue(std::static_pointer_cast<Visual>(SquareIcon())) : ContentValue {});
        view.control->SetIsCompact(c.compact);
        view.Settle();
        const auto icon = view.Part<ContentPresenter>("PART_IconPresenter");
        const auto label = view.Part<ContentPresenter>("PART_ContentPresenter");
        EXPECT_EQ(icon->GetIsVisible(), c.iconShown);
        EXPECT_EQ(label->GetIsVisible(), c.labelShown);
        // Without the icon cell the label starts at the item's left edge.
        if (c.labelShown) {
            // A hidden icon cell must give up its 40 units as well, so the label moves to 0 and no
            // gap is left.
            EXPECT_DOUBLE_EQ(view.BoundsInControl(*label).x, c.iconShown ? 40 : 0);
        }
    }
}

// A view with its pane open: items, the selected one marked, a header and a page.
TEST(FluentNavigationViewTheme, MatchesItsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto view = std::make_shared<NavigationView>();
        ThreePages(*view);
        // Set after the shared set-up, which would otherwise put back its 480 x 320.
        view->SetWidth(360);
        view->SetHeight(220);
        view->SetHeader(ContentValue::FromData(std::string("Shapes")));
        Testing::ReferenceScene scene(view, { theme, 1.0 });
        // Keeps a hover fill out of the picture, so the selected item's fill and bar are the only
        // state shown.
        scene.MovePointerAway();
        Testing::ExpectMatchesReference(scene, "navigationview", "paneopen");
    }
}

} // namespace
} // namespace Tovalin
