#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/items/TabView.h"
#include "tovalin/library/items/TabViewItem.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using TabStripWindow = Testing::FluentControlWindow<TabStrip>;

// The strip is this wide; each scroll button takes 28 of it once shown.
constexpr double TabStripTestWidth = 300;

// Tabs of a fixed width with a short text header each.
void AddFixedTabs(TabStrip& strip, int count, double width)
{
    for (int index = 0; index < count; ++index) {
        auto tab = std::make_shared<TabStripItem>();
        tab->SetWidth(width);
        static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData("Tab " + std::to_string(index + 1)));
        strip.AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
    }
}

// A 300-wide strip of fixed-width tabs, the first selected.
struct TabStripScene {
    TabStripScene(int count, double tabWidth, bool dark = false)
        : window(dark, [&](TabStrip& strip) {
            strip.SetWidth(TabStripTestWidth);
            AddFixedTabs(strip, count, tabWidth);
            strip.SetSelectedIndex(0);
        })
    {
        // The scroll change that shows the buttons narrows the viewport: one more pass settles it.
        window.Settle();
    }

    TabStrip& Strip() const { return *window.control; }
    ScrollViewer& Viewer() const { return *window.Part<ScrollViewer>("PART_ScrollViewer"); }
    std::shared_ptr<Button> Decrease() const { return window.Part<Button>("PART_ScrollDecreaseButton"); }
    std::shared_ptr<Button> Increase() const { return window.Part<Button>("PART_ScrollIncreaseButton"); }

    // A click at the button's centre, through the window.
    void Click(const Control& button)
    {
        const Rect bounds = button.TransformRectToVisual(*window.window, button.GetLocalBounds());
        window.Click(Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 });
        window.Settle();
    }

    TabStripWindow window;
};

struct TabStripOverflowCase {
    const char* name;
    int tabs;
    double tabWidth;
    bool overflows;
};

// The tab panel keeps 2 between tabs, so n tabs of width w take n * w + 2 * (n - 1).
TEST(FluentTabStripTheme, ScrollButtonsAppearOnlyOnceTheTabsOverflow)
{
    const TabStripOverflowCase cases[] = {
        { "one tab", 1, 100, false },
        { "room to spare", 2, 100, false },
        { "exactly the strip's width", 2, 149, false },
        { "one over", 3, 99, true },
        { "far over", 10, 100, true },
    };
    for (const TabStripOverflowCase& row : cases) {
        SCOPED_TRACE(row.name);
        TabStripScene scene(row.tabs, row.tabWidth);
        const double extent = row.tabs * row.tabWidth + 2 * (row.tabs - 1);
        EXPECT_EQ(scene.Viewer().GetExtent().width, extent);
        EXPECT_EQ(scene.Viewer().GetViewport().width, row.overflows ? TabStripTestWidth - 2 * 28 : TabStripTestWidth);
        EXPECT_EQ(scene.Decrease()->GetIsVisible(), row.overflows);
        EXPECT_EQ(scene.Increase()->GetIsVisible(), row.overflows);
        // At offset 0 there is nothing to the left; the right end is reachable only when overflowing.
        EXPECT_FALSE(scene.Decrease()->GetIsEnabled());
        EXPECT_EQ(scene.Increase()->GetIsEnabled(), row.overflows);
        EXPECT_EQ(scene.Viewer().GetOffset().x, 0.0);
    }
}

// 301 of tabs in a 244-wide viewport: 57 to scroll, a line (16) a click.
TEST(FluentTabStripTheme, ScrollButtonsStepALineAndDisableAtEitherEnd)
{
    struct Step {
        bool increase;
        double offset;
        bool decreaseEnabled;
        bool increaseEnabled;
    };
    const Step steps[] = {
        { true, 16, true, true },
        { true, 32, true, true },
        { true, 48, true, true },
        { true, 57, true, false },
        { false, 41, true, true },
        { false, 25, true, true },
        { false, 9, true, true },
        { false, 0, false, true },
    };
    TabStripScene scene(3, 99);
    ASSERT_TRUE(scene.Increase()->GetIsVisible());
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++index));
        scene.Click(step.increase ? *scene.Increase() : *scene.Decrease());
        EXPECT_EQ(scene.Viewer().GetOffset().x, step.offset);
        EXPECT_EQ(scene.Decrease()->GetIsEnabled(), step.decreaseEnabled);
        EXPECT_EQ(scene.Increase()->GetIsEnabled(), step.increaseEnabled);
        EXPECT_TRUE(scene.Decrease()->GetIsVisible());
        EXPECT_TRUE(scene.Increase()->GetIsVisible());
    }
    // The clicks scrolled the strip only: the selection stayed.
    EXPECT_EQ(scene.Strip().GetSelectedIndex(), 0);
}

// Tabs added to a shown strip bring the buttons; tabs removed take them away again.
TEST(FluentTabStripTheme, ScrollButtonsFollowTabsAddedAndRemoved)
{
    TabStripScene scene(2, 100);
    ASSERT_FALSE(scene.Increase()->GetIsVisible());
    AddFixedTabs(scene.Strip(), 2, 100);
    scene.window.Settle();
    scene.window.Settle();
    EXPECT_TRUE(scene.Decrease()->GetIsVisible());
    EXPECT_TRUE(scene.Increase()->GetIsEnabled());
    scene.Strip().SetItems({ scene.Strip().GetItemAt(0) });
    scene.window.Settle();
    scene.window.Settle();
    EXPECT_FALSE(scene.Decrease()->GetIsVisible());
    EXPECT_FALSE(scene.Increase()->GetIsVisible());
    EXPECT_FALSE(scene.Increase()->GetIsEnabled());
}

// The header's parts and fixed values: bars never shown, the strip never
// scrolling vertically, 28 x 32 icon buttons with 9 x 12 chevrons drawn in
// the primary text colour, and buttons that stay clickable in a caption area.
TEST(FluentTabStripTheme, TheHeaderHoldsAHiddenBarViewerBetweenTwoIconButtons)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        TabStripScene scene(10, 100, dark);
        ScrollViewer& viewer = scene.Viewer();
        EXPECT_EQ(viewer.GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Hidden);
        EXPECT_EQ(viewer.GetVerticalScrollBarVisibility(), ScrollBarVisibility::Disabled);
        const auto presenter = scene.window.Part<ItemsPresenter>("PART_ItemsPresenter");
        EXPECT_EQ(viewer.GetContent().GetElement(), presenter);
        const auto panel = std::dynamic_pointer_cast<StackPanel>(presenter->GetItemsPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetValue<Orientation>(StackPanel::OrientationProperty()), Orientation::Horizontal);
        EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 2.0);

        const std::shared_ptr<Button> buttons[] = { scene.Decrease(), scene.Increase() };
        for (const std::shared_ptr<Button>& button : buttons) {
            EXPECT_EQ(button->GetControlThemeKey(), Button::IconThemeKey());
            EXPECT_EQ(scene.window.BoundsInControl(*button).width, 28.0);
            EXPECT_EQ(scene.window.BoundsInControl(*button).height, 32.0);
            EXPECT_EQ(button->GetPadding(), Thickness { 0 });
            EXPECT_EQ(WindowChrome::GetRole(*button), WindowChromeRole::Client);
            const auto glyph = std::dynamic_pointer_cast<Path>(button->GetContent().GetElement());
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->GetLocalBounds().width, 9.0);
            EXPECT_EQ(glyph->GetLocalBounds().height, 12.0);
            EXPECT_EQ(SolidColorOf(glyph->GetStroke()), FluentTestArgb(dark ? 0xFFFFFFFF : 0xFF1B1B1B));
            EXPECT_EQ(SolidColorOf(glyph->GetFill()), FluentTestArgb(0x00000000));
            EXPECT_EQ(glyph->GetStrokeThickness(), 1.1);
            EXPECT_EQ(glyph->GetStretch(), Stretch::Uniform);
            EXPECT_FALSE(glyph->GetIsHitTestVisible());
            // A hit on the chevron reports client area through its button.
            EXPECT_EQ(WindowChrome::ResolveHitTest(glyph.get()), WindowChrome::ToHitTest(WindowChromeRole::Client));
        }
        // The decrease button at the left, the increase button at the right.
        EXPECT_EQ(scene.window.BoundsInControl(*buttons[0]).x, 0.0);
        EXPECT_EQ(scene.window.BoundsInControl(*buttons[1]).x, TabStripTestWidth - 28);
        EXPECT_EQ(scene.window.BoundsInControl(viewer).x, 28.0);
        EXPECT_EQ(AutomationProperties::GetName(*buttons[0]), "Scroll tabs left");
        EXPECT_EQ(AutomationProperties::GetName(*buttons[1]), "Scroll tabs right");
    }
}

// The panel's spacing is the strip's: the theme's 2 until the strip sets its own.
TEST(FluentTabStripTheme, TheStripsOwnSpacingOverridesTheThemes)
{
    TabStripScene scene(3, 50);
    const auto panel = std::dynamic_pointer_cast<StackPanel>(
        scene.window.Part<ItemsPresenter>("PART_ItemsPresenter")->GetItemsPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 2.0);
    scene.Strip().SetSpacing(6);
    scene.window.Settle();
    EXPECT_EQ(panel->GetValue<double>(StackPanel::SpacingProperty()), 6.0);
    EXPECT_EQ(scene.Viewer().GetExtent().width, 3 * 50 + 2 * 6);
}

// Each tab family's names build their own group, the longest prefix first:
// "TabViewItem..." is the tab's, not the tab view's, and "TabStripScroll..."
// builds the strip's group also for a tab control or tab view.
TEST(FluentTabThemeGroups, EachFamilysNamesBuildItsOwnGroup)
{
    struct GroupCase {
        const char* name;
        const std::type_info* valueType;
        const std::type_info* built;
        const std::type_info* notBuilt;
    };
    const GroupCase cases[] = {
        { "TabStripScrollButtonWidth", &typeid(double), &typeid(TabStrip), &typeid(TabControl) },
        { "TabControlContentMargin", &typeid(Thickness), &typeid(TabControl), &typeid(TabStrip) },
        { "TabItemSelectedPipeFill", &typeid(std::shared_ptr<Brush>), &typeid(TabStripItem), &typeid(TabStrip) },
        { "TabViewItemCornerRadius", &typeid(CornerRadius), &typeid(TabViewItem), &typeid(TabView) },
        { "TabViewContentMargin", &typeid(Thickness), &typeid(TabView), &typeid(TabViewItem) },
    };
    for (const GroupCase& row : cases) {
        SCOPED_TRACE(row.name);
        ThemePackage package;
        Themes::Fluent::FluentTheme().Build(std::nullopt, package);
        ResourceDictionary& resources = package.GetResources();
        ASSERT_FALSE(resources.Contains(ResourceKey<>::ForType(*row.built)));
        ValueBox value;
        EXPECT_EQ(resources.TryGetResource(ResourceKey<>(row.name), row.valueType, value, ThemeVariant::Light()).status,
            ResourceLookupStatus::Found);
        EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(*row.built)));
        EXPECT_FALSE(resources.Contains(ResourceKey<>::ForType(*row.notBuilt)));
    }
}

// Three tabs that fit, the first selected; ten that overflow, at rest and
// after one step to the right.
std::shared_ptr<Control> TabStripReferenceStrip(int count)
{
    auto strip = std::make_shared<TabStrip>();
    strip->SetWidth(TabStripTestWidth);
    for (int index = 0; index < count; ++index) {
        auto tab = std::make_shared<TabStripItem>();
        static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData("Tab " + std::to_string(index + 1)));
        strip->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
    }
    strip->SetSelectedIndex(0);
    return strip;
}

Testing::ReferenceFamily TabStripReferenceFamily()
{
    const auto scrolled = [](Testing::ReferenceScene& scene) {
        const Point increase { TabStripTestWidth - 14, scene.GetControl().GetLocalBounds().height / 2 };
        scene.Capture();
        scene.PressPointer(increase);
        scene.ReleasePointer(increase);
        scene.MovePointerAway();
    };
    return { "tabstrip",
        {
            { "fits", [] { return TabStripReferenceStrip(3); }, {} },
            { "overflow", [] { return TabStripReferenceStrip(10); },
                [](Testing::ReferenceScene& scene) { scene.Capture(); } },
            { "overflow-scrolled", [] { return TabStripReferenceStrip(10); }, scrolled },
        } };
}

const bool kTabStripReferencesRegistered = Testing::RegisterReferenceFamily(TabStripReferenceFamily);

TEST(FluentTabStripTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kTabStripReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TabStripReferenceFamily());
}

} // namespace
} // namespace Tovalin
