/*
 * Builds breadcrumb bars and overflow lists under the Fluent theme and checks the look they end up
 * with: template parts, measured geometry, brushes, accessibility settings and reference pictures.
 * Tests fill a bar with ThreeSteps, fetch an item's container through ItemOf, and reach the item's
 * parts by name or, for the separator, through SeparatorOf. After a test changes a pseudo-class,
 * visibility or size on a shown control, it calls Settle, or FitToContent for a picture, before
 * reading the result. The overflow list is tested as a separate ListBox that carries the bar's
 * theme key, so no bar has to overflow first.
 */
#include "tovalin/themes/fluent/FluentBreadcrumbBarTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/BreadcrumbBar.h"
#include "tovalin/library/items/BreadcrumbBarItem.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentControlWindow;
using Testing::FluentThemeWindow;
using Testing::FluentVariantName;

// A bar of the path Home › Documents › Reports, the last item marked as
// such and as the current location.
void ThreeSteps(BreadcrumbBar& bar)
{
    // Adds the data items in path order, so indices 0, 1 and 2 are Home, Documents and Reports in
    // the tests below. No mark is set in this loop: the tests find "last" on the final container
    // and set "current" by hand.
    for (const char* step : { "Home", "Documents", "Reports" })
        bar.AddItem(ContentValue::FromData(std::string(step)));
}

// Gives null when the bar has no container at the index or the container is of another type, so
// tests assert on it before relying on it. The index must not be negative: the cast to an unsigned
// type would turn -1 into the largest 64-bit value.
std::shared_ptr<BreadcrumbBarItem> ItemOf(const BreadcrumbBar& bar, int index)
{
    return std::dynamic_pointer_cast<BreadcrumbBarItem>(bar.ContainerFromIndex(static_cast<std::uint64_t>(index)));
}

// Goes from the root border to the panel inside it and searches that panel's direct children. The
// result is null when the template has no PART_Root border or no child matches; a root that exists
// is expected to have a child.
std::shared_ptr<TextBlock> SeparatorOf(const BreadcrumbBarItem& item)
{
    const auto root = std::dynamic_pointer_cast<Border>(item.FindTemplateElement("PART_Root"));
    if (root == nullptr)
        return nullptr;
    for (const auto& child : root->GetChild()->GetVisualChildren()) {
        // The type alone would not tell the separator from another text block placed beside it, so
        // the style class decides. Renaming the class in the template makes this lookup return
        // null and the separator checks fail.
        if (auto text = std::dynamic_pointer_cast<TextBlock>(child); text != nullptr && text->HasClass("fluent-breadcrumb-separator"))
            return text;
    }
    return nullptr;
}

// Every item shows the separator 6 right of its content, out of hit tests
// and the automation tree, until the item is marked "last" (the bar marks
// its final item so); the current item's text is semibold.
TEST(FluentBreadcrumbBarItemTheme, SeparatorFollowsLastAndCurrentIsSemibold)
{
    // The first argument picks the variant, false for light, and ThreeSteps fills the bar that the
    // window hosts.
    FluentControlWindow<BreadcrumbBar> view(false, ThreeSteps);
    ASSERT_NE(ItemOf(*view.control, 2), nullptr);
    EXPECT_TRUE(ItemOf(*view.control, 2)->HasPseudoClass("last"));
    EXPECT_FALSE(SeparatorOf(*ItemOf(*view.control, 2))->GetIsVisible());
    // Taking the mark off the final item puts all three items in the same condition, so the loop
    // below can hold them to one set of expectations.
    ItemOf(*view.control, 2)->SetPseudoClass("last", false);
    view.Settle();
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto item = ItemOf(*view.control, index);
        ASSERT_NE(item, nullptr);
        const auto separator = SeparatorOf(*item);
        ASSERT_NE(separator, nullptr);
        EXPECT_EQ(separator->GetText(), "\u203A");
        EXPECT_TRUE(separator->GetIsVisible());
        EXPECT_FALSE(separator->GetIsHitTestVisible());
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*separator), AccessibilityView::Raw);
        // The margin is the setting that makes the gap; the rectangles compared at the end of the
        // loop body show that the gap really appears in layout.
        EXPECT_EQ(separator->GetValue<Thickness>(Control::MarginProperty()), (Thickness { 6, 0, 0, 0 }));
        EXPECT_EQ(separator->GetVerticalAlignment(), VerticalAlignment::Center);
        const auto presenter = std::dynamic_pointer_cast<ContentPresenter>(item->FindTemplateElement("PART_ContentPresenter"));
        ASSERT_NE(presenter, nullptr);
        // Both rectangles are brought into the item's coordinates, as their local bounds have
        // different origins and could not be subtracted. With content starting at 8 and 40 wide,
        // for example, the mark would have to start at 54.
        const Rect content = presenter->TransformRectToVisual(*item, presenter->GetLocalBounds());
        const Rect mark = separator->TransformRectToVisual(*item, separator->GetLocalBounds());
        EXPECT_DOUBLE_EQ(mark.x - (content.x + content.width), 6);
    }

    const auto last = ItemOf(*view.control, 2);
    // The two marks act on different things: "last" hides the separator and "current" raises the
    // weight from 400 to 600. Item 1 is read as well, to show that the marks on item 2 leave its
    // neighbour alone.
    last->SetPseudoClass("last", true);
    last->SetPseudoClass("current", true);
    view.Settle();
    EXPECT_FALSE(SeparatorOf(*last)->GetIsVisible());
    EXPECT_TRUE(SeparatorOf(*ItemOf(*view.control, 1))->GetIsVisible());
    EXPECT_EQ(TextElement::GetFontWeight(*last).Value, 600);
    EXPECT_EQ(TextElement::GetFontWeight(*ItemOf(*view.control, 1)).Value, 400);

    // Clearing the marks has to bring back the separator and the normal weight, which shows that
    // the styles are conditional and leave nothing behind.
    last->SetPseudoClass("last", false);
    last->SetPseudoClass("current", false);
    view.Settle();
    EXPECT_TRUE(SeparatorOf(*last)->GetIsVisible());
    EXPECT_EQ(TextElement::GetFontWeight(*last).Value, 400);
}

// Sizes: at least 32 by 32, at most 280 wide, content inset 8, 4, 8, 4;
// a longer text is cut at the item's edge.
TEST(FluentBreadcrumbBarItemTheme, ItemsKeepTheirSizeLimits)
{
    // One letter tests the lower limits and 120 wide letters the upper one. The long text needs
    // far more than 280, so its width can be compared exactly, while the short item only has to
    // reach 32.
    FluentControlWindow<BreadcrumbBar> view(false, [](BreadcrumbBar& bar) {
        bar.AddItem(ContentValue::FromData(std::string("A")));
        bar.AddItem(ContentValue::FromData(std::string(120, 'W')));
    });
    const auto narrow = ItemOf(*view.control, 0);
    const auto wide = ItemOf(*view.control, 1);
    EXPECT_GE(narrow->GetLocalBounds().width, 32);
    EXPECT_GE(narrow->GetLocalBounds().height, 32);
    EXPECT_DOUBLE_EQ(wide->GetLocalBounds().width, 280);
    EXPECT_EQ(narrow->GetValue<Thickness>(TemplatedControl::PaddingProperty()), (Thickness { 8, 4, 8, 4 }));
    const auto root = std::dynamic_pointer_cast<Border>(wide->FindTemplateElement("PART_Root"));
    // The text of the wide item is longer than the 280 it gets, so without clipping on the root it
    // would be drawn over whatever follows.
    EXPECT_TRUE(root->GetValue<bool>(Visual::IsClipToBoundsEnabledProperty()));
    // The padding is declared on the item but takes effect through the root border, so it is
    // checked in both places. The presenter's left edge at 8 then confirms it in the finished
    // layout.
    EXPECT_EQ(root->GetValue<Thickness>(Border::PaddingProperty()), (Thickness { 8, 4, 8, 4 }));
    const auto presenter = std::dynamic_pointer_cast<ContentPresenter>(narrow->FindTemplateElement("PART_ContentPresenter"));
    EXPECT_DOUBLE_EQ(presenter->TransformRectToVisual(*narrow, presenter->GetLocalBounds()).x, 8);
}

// The subtle-button states: transparent at rest, the subtle fills under the
// pointer and pressed, faded when disabled.
TEST(FluentBreadcrumbBarItemTheme, ItemsTakeTheSubtleButtonStates)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        FluentControlWindow<BreadcrumbBar> view(dark, ThreeSteps);
        const auto item = ItemOf(*view.control, 0);
        const auto root = std::dynamic_pointer_cast<Border>(item->FindTemplateElement("PART_Root"));
        // Reads the brush afresh at each call but from the root fetched once, so the checks also
        // rely on state changes keeping the same template instance.
        const auto background = [&] {
            return DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty()));
        };
        EXPECT_EQ(background(), "#00000000");
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        view.MoveOver(*item);
        // The top byte is the alpha. Dark lays white over the surface and light lays black, and
        // the pressed fill is fainter than the hover fill in both: 0x0A against 0x0F, and 0x06
        // against 0x09.
        EXPECT_EQ(background(), DescribeColor(dark ? 0x0FFFFFFF : 0x09000000));
        view.Press(*item);
        EXPECT_EQ(background(), DescribeColor(dark ? 0x0AFFFFFF : 0x06000000));
        view.Release(*item);
        // The pointer is released and moved off before disabling, so neither the pressed nor the
        // hover state is mixed into the disabled one. The fade is read from the item itself, not
        // from its root.
        view.MoveAway();
        item->SetIsEnabled(false);
        view.Settle();
        EXPECT_DOUBLE_EQ(item->GetValue<double>(Visual::OpacityProperty()), 0.4);
    }
}

// A fresh bar hides both overflow buttons; shown, a button is 32 wide (or
// the bar's OverflowButtonWidth), fills the bar's height and shows the
// ellipsis in the icon-button look. The bar is one tab stop with its items
// 2 apart in a row.
TEST(FluentBreadcrumbBarTheme, OverflowButtonsAndBarSettings)
{
    FluentControlWindow<BreadcrumbBar> view(false, ThreeSteps);
    EXPECT_EQ(KeyboardNavigation::GetTabNavigation(*view.control), KeyboardNavigationMode::Once);
    EXPECT_DOUBLE_EQ(view.control->GetSpacing(), 2);
    EXPECT_DOUBLE_EQ(view.control->GetMinimumItemWidth(), 32);
    // The gap is measured between layout slots, from the right edge of one to the left edge of the
    // next, and the equal y values prove that the items share a row.
    const Rect first = ItemOf(*view.control, 0)->GetLastArrangeSlot();
    const Rect second = ItemOf(*view.control, 1)->GetLastArrangeSlot();
    EXPECT_DOUBLE_EQ(second.x - (first.x + first.width), 2);
    EXPECT_DOUBLE_EQ(second.y, first.y);

    for (const char* name : { "PART_LeadingOverflowButton", "PART_TrailingOverflowButton" }) {
        SCOPED_TRACE(name);
        const auto button = view.Part<Button>(name);
        EXPECT_FALSE(button->GetIsVisible());
        EXPECT_EQ(button->GetControlThemeKey(), Button::IconThemeKey());
        EXPECT_EQ(button->GetContent(), ContentValue::FromData(std::string("\u2026")));
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*button), AccessibilityView::Content);
        // The short path leaves both buttons hidden, so the test shows them by hand to measure
        // them.
        button->SetIsVisible(true);
        view.Settle();
        EXPECT_DOUBLE_EQ(button->GetLocalBounds().width, 32);
        EXPECT_DOUBLE_EQ(button->GetLocalBounds().height, view.control->GetLocalBounds().height);
        view.control->SetOverflowButtonWidth(40);
        view.Settle();
        EXPECT_DOUBLE_EQ(button->GetLocalBounds().width, 40);
        // Clearing the local value, rather than setting 32, lets the property fall back to its
        // default. Without it the second button would be measured at 40 where the loop expects 32.
        view.control->ClearValue(BreadcrumbBar::OverflowButtonWidthProperty(), ValueSource::Local);
        button->SetIsVisible(false);
        view.Settle();
    }
}

// A list box keyed as the overflow list keeps the list box's behaviour in
// its own frame and sizes; a plain list box keeps the list box look.
TEST(FluentBreadcrumbBarTheme, OverflowListSizesItselfAndScrollsVertically)
{
    FluentThemeWindow window(false);
    auto overflow = std::make_shared<ListBox>();
    overflow->SetControlThemeKey(BreadcrumbBar::OverflowListThemeKey());
    // Left and top alignment let the list take its own size instead of stretching over the window,
    // so the measured 160 by 320 comes from the theme's limits.
    overflow->SetHorizontalAlignment(HorizontalAlignment::Left);
    overflow->SetVerticalAlignment(VerticalAlignment::Top);
    // Thirty rows need more than the 320 maximum as soon as a row is higher than about 10.7, so
    // the height limit takes hold and there is something to scroll. The short names keep the width
    // at its minimum of 160.
    for (int index = 0; index < 30; ++index)
        overflow->AddItem(ContentValue::FromData("Folder " + std::to_string(index)));
    window.Show(overflow);

    EXPECT_DOUBLE_EQ(overflow->GetValue<double>(Control::MinWidthProperty()), 160);
    EXPECT_DOUBLE_EQ(overflow->GetValue<double>(Control::MaxWidthProperty()), 480);
    EXPECT_DOUBLE_EQ(overflow->GetValue<double>(Control::MaxHeightProperty()), 320);
    EXPECT_DOUBLE_EQ(overflow->GetLocalBounds().width, 160);
    EXPECT_DOUBLE_EQ(overflow->GetLocalBounds().height, 320);
    const auto root = std::dynamic_pointer_cast<Border>(overflow->GetTemplateRoot());
    ASSERT_NE(root, nullptr);
    const auto viewer = std::dynamic_pointer_cast<ScrollViewer>(overflow->FindTemplateElement("PART_ScrollViewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(root->GetChild(), viewer);
    // The menu flyout's frame, from its resources.
    EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
        DescribeBrush(FluentThemeWindow::ThemeBrush("MenuFlyoutBackground", false)));
    EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BorderBrushProperty())),
        DescribeBrush(FluentThemeWindow::ThemeBrush("MenuFlyoutBorderBrush", false)));
    ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    // The unnamed second parameter exists only to deduce T from an empty value, so a call such as
    // themeValue(name, Thickness {}) picks the resource type without explicit template arguments.
    const auto themeValue = [&resources]<class T>(const char* name, T) {
        return Themes::Fluent::GetThemeResourceForVariant<T>(resources, ResourceKey<>(name), ThemeVariant::Light());
    };
    EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()),
        themeValue("MenuFlyoutPresenterBorderThickness", Thickness {}));
    EXPECT_EQ(root->GetValue<Thickness>(Border::PaddingProperty()), themeValue("MenuFlyoutPresenterPadding", Thickness {}));
    EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()),
        themeValue("MenuFlyoutPresenterCornerRadius", CornerRadius {}));
    // Two missing brushes would describe alike and pass the comparison above, so this check makes
    // sure that a real background was found.
    EXPECT_NE(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())), "null");
    EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
    EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
    EXPECT_GT(viewer->GetScrollableSize().height, 0);
    EXPECT_NE(overflow->FindTemplateElement("PART_ItemsPresenter"), nullptr);

    // The plain list has its scroll viewer as the template root, whereas the overflow list wraps
    // the viewer in a border. This shows that the keyed theme does not leak into ordinary list
    // boxes.
    auto plain = std::make_shared<ListBox>();
    window.Show(plain);
    EXPECT_EQ(plain->GetTemplateRoot(), plain->FindTemplateElement("PART_ScrollViewer"));
}

// Compares a bar and an overflow list with stored pictures in light and dark at scale 1. In the
// first loop the scene is created before the last item is fetched, and the marks are set before
// FitToContent, so the window is sized for the semibold text and the hidden separator.
TEST(FluentBreadcrumbBarTheme, ReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto bar = std::make_shared<BreadcrumbBar>();
        ThreeSteps(*bar);
        Testing::ReferenceScene scene(bar, Testing::ReferenceVariant { theme, 1.0 });
        const auto last = ItemOf(*bar, 2);
        ASSERT_NE(last, nullptr);
        last->SetPseudoClass("last", true);
        last->SetPseudoClass("current", true);
        scene.GetWindow().FitToContent();
        Testing::ExpectMatchesReference(scene, "breadcrumbbar", "current");
    }
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        // A new list is made for each theme, with two short rows, so this picture shows the frame
        // and rows without scrolling thirty entries.
        auto overflow = std::make_shared<ListBox>();
        overflow->SetControlThemeKey(BreadcrumbBar::OverflowListThemeKey());
        for (const char* step : { "Home", "Documents" })
            overflow->AddItem(ContentValue::FromData(std::string(step)));
        Testing::ReferenceScene scene(overflow, Testing::ReferenceVariant { theme, 1.0 });
        scene.GetWindow().FitToContent();
        Testing::ExpectMatchesReference(scene, "breadcrumbbar", "overflowlist");
    }
}

} // namespace
} // namespace Tovalin
