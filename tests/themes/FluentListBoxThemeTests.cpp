/*
 * Checks the look and layout that the Fluent theme gives to list boxes, their items and plain
 * items controls. Most tests show one control in a themed window, fetch named template parts from
 * it, change a property, a pseudo-class or the pointer, and compare brushes, rectangles and
 * visibility with literal values. After a direct change to a control the window is settled before
 * anything is read, because the new style or layout is not assumed to be there at once. One test
 * needs no window and looks straight into a theme package, and the last one compares rendered
 * scenes with stored pictures.
 */
#include "tovalin/themes/fluent/FluentListBoxTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentControlWindow;
using Testing::FluentVariantName;

// A 200-wide list box of `count` text items ("Item 0", ...), `height` high.
std::function<void(ListBox&)> ListOf(int count, double height)
{
    // Both values are captured by copy, so the returned function stays usable after ListOf has
    // returned. The window tests hand it over as a setup step, while the picture test calls it
    // directly on a list.
    return [count, height](ListBox& list) {
        list.SetWidth(200);
        list.SetHeight(height);
        for (int index = 0; index < count; ++index)
            list.AddItem(ContentValue::FromData("Item " + std::to_string(index)));
    };
}

std::shared_ptr<Border> RootOf(const TemplatedControl& item)
{
    // A part that is not a Border comes back as null from the cast, which is why tests compare the
    // result with nullptr before relying on it.
    return std::dynamic_pointer_cast<Border>(item.FindTemplateElement("PART_Root"));
}

std::shared_ptr<ListBoxItem> ItemAt(const ListBox& list, std::uint64_t index)
{
    // The index counts from zero and matches the item's text: index 1 is the container that shows
    // "Item 1". A container of another type gives null.
    return std::dynamic_pointer_cast<ListBoxItem>(list.ContainerFromIndex(index));
}

std::string BackgroundOf(const Border& border)
{
    // The colour is compared as text with the alpha first, so 0x09000000 reads "#09000000" and a
    // failing check prints both colours legibly.
    return DescribeBrush(border.GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty()));
}

// The rules select on the root border's own pseudo-classes; every
// combination takes the background of the last matching rule.
TEST(FluentListBoxItemTheme, RootBackgroundFollowsItsStatesLaterRulesWinning)
{
    struct Case {
        // An initializer_list only refers to its elements. The backing arrays live as long as the
        // cases array because the rows are initialised in place; a list stored from a temporary
        // elsewhere would dangle.
        std::initializer_list<const char*> states;
        std::uint32_t light;
        std::uint32_t dark;
    };
    // Selection swaps the two shades. In the light variant an unselected item goes from 0x09 under
    // the pointer to 0x06 when pressed, while a selected one starts at 0x09, drops to 0x06 under
    // the pointer and returns to 0x09 when pressed. Disabled brings back the transparent rest
    // colour even together with selected and pointerover.
    const Case cases[] = {
        { {}, 0x00FFFFFF, 0x00FFFFFF },
        { { "pointerover" }, 0x09000000, 0x0FFFFFFF },
        { { "pressed" }, 0x06000000, 0x0AFFFFFF },
        { { "pointerover", "pressed" }, 0x06000000, 0x0AFFFFFF },
        { { "selected" }, 0x09000000, 0x0FFFFFFF },
        { { "selected", "pointerover" }, 0x06000000, 0x0AFFFFFF },
        { { "selected", "pressed" }, 0x09000000, 0x0FFFFFFF },
        { { "selected", "pointerover", "pressed" }, 0x09000000, 0x0FFFFFFF },
        { { "disabled" }, 0x00FFFFFF, 0x00FFFFFF },
        { { "selected", "pointerover", "disabled" }, 0x00FFFFFF, 0x00FFFFFF },
    };
    for (const bool dark : { false, true }) {
        // One window per variant serves all rows, so the same root border is restyled again and
        // again rather than built anew for each combination.
        FluentControlWindow<ListBox> view(dark, ListOf(1, 100));
        const auto item = ItemAt(*view.control, 0);
        ASSERT_NE(item, nullptr);
        const auto root = RootOf(*item);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->HasClass("fluent-listboxitem-root"));
        for (const Case& row : cases) {
            std::string name = FluentVariantName(dark);
            for (const char* state : row.states)
                name += std::string(" ") + state;
            SCOPED_TRACE(name);
            // All four states are cleared first, since the root still carries those of the
            // previous row; without this the "selected" row would also be tested as pressed and
            // under the pointer.
            for (const char* state : { "pointerover", "pressed", "selected", "disabled" })
                root->SetPseudoClass(state, false);
            for (const char* state : row.states)
                root->SetPseudoClass(state, true);
            view.Settle();
            EXPECT_EQ(BackgroundOf(*root), DescribeColor(dark ? row.dark : row.light));
        }
    }
}

// The item mirrors its real states onto the root: the pointer over an
// unselected item, then the selection under the pointer.
TEST(FluentListBoxItemTheme, ItemStatesReachTheRoot)
{
    // Item 1 is the one acted on, and item 0 stays untouched so that the end of the test can show
    // that its neighbour's states did not leak into it.
    FluentControlWindow<ListBox> view(false, ListOf(3, 200));
    const auto item = ItemAt(*view.control, 1);
    ASSERT_NE(item, nullptr);
    const auto root = RootOf(*item);
    view.MoveOver(*item);
    EXPECT_EQ(BackgroundOf(*root), "#09000000");
    // The pointer still rests on the item, so the expected shade is the 0x06 of selected and
    // pointerover together, not the 0x09 of selection alone.
    view.control->SetSelectedIndex(1);
    view.Settle();
    EXPECT_EQ(BackgroundOf(*root), "#06000000");
    // With the pointer gone the item is merely selected. That shade equals the one of an
    // unselected item under the pointer, so the 0x06 step in between is what tells the two states
    // apart.
    view.MoveAway();
    EXPECT_EQ(BackgroundOf(*root), "#09000000");
    const auto other = RootOf(*ItemAt(*view.control, 0));
    EXPECT_EQ(BackgroundOf(*other), "#00FFFFFF");
}

// At rest the item draws a transparent 1-unit border with the shared
// corners; the content sits inside the border and the 12, 9, 12, 12
// padding, and the item is at least 40 high. Its own padding replaces the
// theme's.
TEST(FluentListBoxItemTheme, ContentIsInsetByBorderAndPadding)
{
    FluentControlWindow<ListBox> view(false, ListOf(2, 200));
    const auto item = ItemAt(*view.control, 0);
    ASSERT_NE(item, nullptr);
    const auto root = RootOf(*item);
    EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BorderBrushProperty())), "#00FFFFFF");
    EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
    EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));

    const Rect slot = item->GetLocalBounds();
    EXPECT_GE(slot.height, 40);
    const auto presenter = std::dynamic_pointer_cast<ContentPresenter>(item->FindTemplateElement("PART_ContentPresenter"));
    ASSERT_NE(presenter, nullptr);
    const auto text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
    ASSERT_NE(text, nullptr);
    // The text's own bounds are mapped into the item's coordinates. On both sides the inset is
    // border 1 plus padding 12, which makes 13.
    const Rect content = text->TransformRectToVisual(*item, text->GetLocalBounds());
    EXPECT_DOUBLE_EQ(content.x, 13);
    EXPECT_DOUBLE_EQ(slot.width - content.x - content.width, 13);
    // Centred between the insets 10 and 13.
    EXPECT_NEAR(content.y + content.height / 2, (10 + slot.height - 13) / 2, 0.5);
    // The presenter lies directly inside the border, at x 1. The padding is a property of the
    // presenter itself and moves the text inside it, not the presenter.
    const Rect box = presenter->TransformRectToVisual(*item, presenter->GetLocalBounds());
    EXPECT_DOUBLE_EQ(box.x, 1);
    EXPECT_EQ(presenter->GetValue<Thickness>(ContentPresenter::PaddingProperty()), (Thickness { 12, 9, 12, 12 }));

    // A uniform padding of 2 set on the item must win over the theme's: the text then starts at
    // border 1 plus 2, which is 3.
    item->SetPadding(Thickness { 2 });
    view.Settle();
    EXPECT_DOUBLE_EQ(text->TransformRectToVisual(*item, text->GetLocalBounds()).x, 3);
}

// The list scrolls only vertically, with a bar only while the items do not
// fit; its own background and padding reach nothing.
TEST(FluentListBoxTheme, ScrollsVerticallyWithABarOnlyWhenNeeded)
{
    struct Case {
        const char* name;
        int count;
        bool overflows;
    };
    // Items are at least 40 high, so twenty of them need 800 or more and cannot fit into the
    // list's 200, while two are expected to fit.
    const Case cases[] = { { "two items", 2, false }, { "twenty items", 20, true } };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FluentControlWindow<ListBox> view(false, ListOf(row.count, 200));
        const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
        EXPECT_EQ(view.control->GetTemplateRoot(), viewer);
        EXPECT_EQ(viewer->GetContent().GetElement(), view.Part<ItemsPresenter>("PART_ItemsPresenter"));
        EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
        EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
        EXPECT_DOUBLE_EQ(viewer->GetScrollableSize().width, 0);
        EXPECT_EQ(viewer->GetScrollableSize().height > 0, row.overflows);
        // The bar has to exist in both cases; fitting items merely hide it, so the visibility can
        // be asked without a null check per case.
        ASSERT_NE(viewer->GetVerticalScrollBar(), nullptr);
        EXPECT_EQ(viewer->GetVerticalScrollBar()->GetIsVisible(), row.overflows);

        // The viewer's place is recorded before the list gets a background and a padding of 20.
        // Were the padding passed on by the template, the viewer would have moved inwards by the
        // time it is compared.
        const Rect before = viewer->TransformRectToVisual(*view.control, viewer->GetLocalBounds());
        view.control->SetBackground(Testing::FluentTestArgb(0xFF0000FF));
        view.control->SetPadding(Thickness { 20 });
        view.Settle();
        EXPECT_EQ(viewer->TransformRectToVisual(*view.control, viewer->GetLocalBounds()), before);
        // No blue anywhere near the list's edge (B, G, R, A bytes).
        const std::uint8_t* pixel = view.frames->PixelAt(100, 195);
        // Opaque blue 0xFF0000FF would show as FF, 00, 00 in the first three bytes. The test
        // rejects just that colour and does not care which other one is there.
        EXPECT_FALSE(pixel[0] == 0xFF && pixel[1] == 0x00 && pixel[2] == 0x00);
    }
}

// A plain items control has neither chrome nor scrolling: its presenter is the template.
TEST(FluentItemsControlTheme, ThePresenterIsTheWholeTemplate)
{
    FluentControlWindow<ItemsControl> view(false, [](ItemsControl& control) {
        control.AddItem(ContentValue::FromData(std::string("One")));
    });
    const auto presenter = view.Part<ItemsPresenter>("PART_ItemsPresenter");
    EXPECT_EQ(view.control->GetTemplateRoot(), presenter);
    // The control hands out a plain pointer, so it is compared with the address held by the shared
    // pointer.
    EXPECT_EQ(view.control->GetItemsPresenter(), presenter.get());
}

// "ListBoxItem..." names belong to the item's group by the longer prefix:
// looking one up builds that group and leaves the list box's waiting.
TEST(FluentListBoxTheme, TheLongerPrefixOwnsTheItemResources)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme(Themes::Fluent::FluentThemeOptions { 1, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    const ResourceKey<> list = ResourceKey<>::ForType(typeid(ListBox));
    const ResourceKey<> item = ResourceKey<>::ForType(typeid(ListBoxItem));
    // The item's key must be absent before the lookup; otherwise finding it afterwards would not
    // prove that the lookup had built the group.
    ASSERT_FALSE(resources.Contains(item));
    EXPECT_EQ(Themes::Fluent::GetThemeResourceForVariant<Thickness>(
                  resources, ResourceKey<>("ListBoxItemPadding"), ThemeVariant::Light()),
        (Thickness { 12, 9, 12, 12 }));
    EXPECT_TRUE(resources.Contains(item));
    // "ListBoxItemPadding" begins with "ListBox" as well as "ListBoxItem". Had the shorter prefix
    // been matched too, the list box's own key would be present by now.
    EXPECT_FALSE(resources.Contains(list));
}

TEST(FluentListBoxTheme, ReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        // Each variant gets a fresh list, so the pointer and selection of one scene cannot show up
        // in the other's pictures.
        auto list = std::make_shared<ListBox>();
        ListOf(4, 150)(*list);
        list->SetSelectedIndex(1);
        Testing::ReferenceScene scene(list, Testing::ReferenceVariant { theme, 1.0 });
        scene.GetWindow().FitToContent();
        Testing::ExpectMatchesReference(scene, "listbox", "selected");
        // The pointer over the third item.
        scene.MovePointer(Point { 100, 105 });
        // The scene is the one from the first picture, so item 1 is still selected here. With rows
        // 40 high the third item spans 80 to 120, which puts the pointer's y of 105 inside it.
        Testing::ExpectMatchesReference(scene, "listbox", "pointerover");
    }
}

} // namespace
} // namespace Tovalin
