/*
 * Checks the look and layout of a ComboBoxItem under the Fluent theme by reading the brushes,
 * sizes and opacity of its template parts. Window tests pass SizeComboBoxItem as the setup step or
 * call it there, put the item in a state and then look the parts up by name. One test works on a
 * theme package without a window and depends on when a resource is first asked for. The last part
 * hands a few states to the picture comparison, as a family registered during static
 * initialisation.
 */
#include "tovalin/themes/fluent/FluentComboBoxItemTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;
using ComboBoxItemThemeWindow = Testing::FluentControlWindow<ComboBoxItem>;

void SizeComboBoxItem(ComboBoxItem& item)
{
    item.SetWidth(160);
    item.SetContent(ContentValue::FromData(std::string("Medium")));
}

// The row's background and text and the bar's opacity and fill, Light then Dark.
struct ComboBoxItemLook {
    // Index 0 is Light and 1 is Dark, the same order as column in the state test.
    std::uint32_t background[2];
    std::uint32_t text[2];
    double barOpacity;
    std::uint32_t bar[2];
};

struct ComboBoxItemStateCase {
    const char* name;
    std::function<void(ComboBoxItemThemeWindow&)> reach;
    ComboBoxItemLook look;
};

// Each state reached as the item meets it; where several rules match, the
// later one in the table decides (selected under the pointer is fainter than
// selected at rest in Light).
TEST(FluentComboBoxItemTheme, EachStateShowsItsRowTextAndBar)
{
    // Brushes are compared as text, so the RGB of a fully transparent colour counts too: 00FFFFFF
    // and 00000000 would not match.
    constexpr std::uint32_t Clear = 0x00FFFFFF;
    constexpr std::uint32_t Bar[2] = { 0xFF005A9E, 0xFF76B9ED };
    const auto select = [](ComboBoxItemThemeWindow& w) { w.control->SetIsSelected(true); };
    const auto press = [](ComboBoxItemThemeWindow& w) { w.Press(*w.control); };
    // In Light the row's alpha goes 00, 09, 06 for rest, pointer over and pressed, and 09, 06, 09
    // once selected, so the pointer lightens a selected row instead of darkening it. In Dark the
    // selected rows keep the RGB 0078D4 and change alpha alone: 18, 24, 1C. The bar's fill is
    // listed even where its opacity is 0, since the brush is set either way.
    const ComboBoxItemStateCase cases[] = {
        { "rest", [](ComboBoxItemThemeWindow&) {}, { { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, 0, { Bar[0], Bar[1] } } },
        { "pointer over", [](ComboBoxItemThemeWindow& w) { w.MoveOver(*w.control); },
            { { 0x09000000, 0x15FFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF }, 0, { Bar[0], Bar[1] } } },
        { "pressed", press, { { 0x06000000, 0x0DFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF }, 0, { Bar[0], Bar[1] } } },
        { "selected", select, { { 0x09000000, 0x180078D4 }, { 0xFF1B1B1B, 0xFFFFFFFF }, 1, { Bar[0], Bar[1] } } },
        { "selected, pointer over",
            [&](ComboBoxItemThemeWindow& w) {
                select(w);
                w.MoveOver(*w.control);
            },
            { { 0x06000000, 0x240078D4 }, { 0xFF1B1B1B, 0xFFFFFFFF }, 1, { Bar[0], Bar[1] } } },
        { "selected, pressed",
            [&](ComboBoxItemThemeWindow& w) {
                select(w);
                press(w);
            },
            { { 0x09000000, 0x1C0078D4 }, { 0xFF1B1B1B, 0xFFFFFFFF }, 1, { Bar[0], Bar[1] } } },
        { "disabled", [](ComboBoxItemThemeWindow& w) { w.control->SetIsEnabled(false); },
            { { Clear, Clear }, { 0x5C000000, 0x5CFFFFFF }, 0, { 0x5C000000, 0x5CFFFFFF } } },
        // The disabled rules come after the selected ones; the bar turns to the disabled text colour.
        { "disabled and selected",
            [&](ComboBoxItemThemeWindow& w) {
                select(w);
                w.control->SetIsEnabled(false);
            },
            { { Clear, Clear }, { 0x5C000000, 0x5CFFFFFF }, 1, { 0x5C000000, 0x5CFFFFFF } } },
        { "deselected again",
            [&](ComboBoxItemThemeWindow& w) {
                select(w);
                // Lets the selected look take hold first. Without this pass the item would be
                // selected and deselected before the window was brought up to date, and the case
                // would hardly differ from rest.
                w.Settle();
                w.control->SetIsSelected(false);
            },
            { { Clear, Clear }, { 0xFF1B1B1B, 0xFFFFFFFF }, 0, { Bar[0], Bar[1] } } },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const ComboBoxItemStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + FluentVariantName(dark));
            // A window per state and variant, 18 in all, keeps one case's pointer, press or
            // selection out of the next.
            ComboBoxItemThemeWindow view(dark, SizeComboBoxItem);
            row.reach(view);
            view.Settle();
            const auto root = view.Part<Border>("PART_Root");
            const auto bar = view.Part<Border>("PART_SelectionIndicator");
            const auto presenter = view.Part<ContentPresenter>("PART_ContentPresenter");
            EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
                DescribeColor(row.look.background[column]));
            // The row's border is transparent in every case and both variants, so it has no column
            // in the table.
            EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BorderBrushProperty())),
                DescribeColor(Clear));
            EXPECT_EQ(DescribeBrush(presenter->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
                DescribeColor(row.look.text[column]));
            EXPECT_DOUBLE_EQ(bar->GetValue<double>(Visual::OpacityProperty()), row.look.barOpacity);
            EXPECT_EQ(DescribeBrush(bar->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
                DescribeColor(row.look.bar[column]));
        }
    }
}

// The content is inset by the padding, stretched across and centred down;
// the bar is 3 x 16 at the left edge, centred, rounded 1.5, and takes
// neither pointer input nor a place in the automation tree.
TEST(FluentComboBoxItemTheme, LaysOutTheContentAndTheBar)
{
    // At 160 x 40 the one-pixel border leaves 158 x 38. The bar therefore starts at x 1 and at y 1
    // + (38 - 16) / 2 = 12. Fixing the height makes these numbers independent of the font.
    ComboBoxItemThemeWindow view(false, [](ComboBoxItem& item) {
        SizeComboBoxItem(item);
        item.SetHeight(40);
        item.SetIsSelected(true);
    });
    const auto root = view.Part<Border>("PART_Root");
    const auto bar = view.Part<Border>("PART_SelectionIndicator");
    const auto presenter = view.Part<ContentPresenter>("PART_ContentPresenter");
    EXPECT_EQ(view.control->GetValue<Thickness>(TemplatedControl::PaddingProperty()), (Thickness { 11, 5, 11, 7 }));
    EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
    EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
    EXPECT_EQ(bar->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(1.5));
    // Inside the root's one-pixel border: 158 x 38.
    EXPECT_EQ(view.BoundsInControl(*bar), (Rect { 1, 12, 3, 16 }));
    EXPECT_FALSE(bar->GetIsHitTestVisible());
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*bar), AccessibilityView::Raw);

    ASSERT_EQ(presenter->GetVisualChildren().size(), 1u);
    const Rect text = view.BoundsInControl(*presenter->GetVisualChildren().front());
    // The text starts at border 1 + padding 11 = 12 and has 158 - 22 = 136 left. Its centre is at
    // 1 + 5 + (38 - 12) / 2 = 19, one pixel above the row's middle because the bottom padding is 2
    // larger; comparing centres leaves the line height out of it.
    EXPECT_DOUBLE_EQ(text.x, 12.0);
    EXPECT_DOUBLE_EQ(text.width, 136.0);
    EXPECT_DOUBLE_EQ(text.y + text.height / 2, 1 + 5 + (38 - 12) / 2.0);
    // The bar is drawn over the content: it comes after it in the panel.
    const auto& children = presenter->GetVisualParent()->GetVisualChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.back().get(), bar.get());
}

// A name both prefixes begin builds the item's group alone; the item's
// theme is found under its type key and builds its own template.
TEST(FluentComboBoxItemTheme, ItsNamesBuildItsGroupAndNotTheComboBoxGroup)
{
    ThemePackage package;
    Themes::Fluent::FluentTheme(Themes::Fluent::FluentThemeOptions { 2, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    // Must come before the brush lookup, because asking for a brush by name is what builds the
    // group. "ComboBoxItemBackground" also begins with "ComboBox", so a match on the shorter
    // prefix would build the combo box's group as well.
    ASSERT_FALSE(resources.Contains(ResourceKey<>::ForType(typeid(ComboBoxItem))));
    EXPECT_EQ(DescribeBrush(Themes::Fluent::GetBrushResourceForVariant(
                  resources, ResourceKey<>("ComboBoxItemBackground"), ThemeVariant::Dark())),
        "#00FFFFFF");
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(ComboBoxItem))));
    EXPECT_FALSE(resources.Contains(ResourceKey<>::ForType(typeid(ComboBox))));
    // A default-constructed variant gives the Dark colour here, the same 240078D4 as in the state
    // table; Light would be 06000000.
    EXPECT_EQ(DescribeBrush(Themes::Fluent::GetBrushResourceForVariant(
                  resources, ResourceKey<>("ComboBoxItemBackgroundSelectedPointerOver"), ThemeVariant())),
        "#240078D4");
}

// The template refuses an owner that is not a combo box item.
TEST(FluentComboBoxItemTheme, TemplateRefusesOtherOwners)
{
    ComboBoxItemThemeWindow view(false, SizeComboBoxItem);
    const std::shared_ptr<IControlTemplate> itemTemplate = view.control->GetTemplate();
    ASSERT_NE(itemTemplate, nullptr);
    Button other;
    // Two separate checks: Instantiate throws for a wrong owner, while the theme's target test
    // below returns false for it.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { itemTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
    const auto theme = Themes::Fluent::MakeComboBoxItemTheme();
    EXPECT_TRUE(theme->GetTargetTest()(*view.control));
    EXPECT_FALSE(theme->GetTargetTest()(other));
}

// An item alone, at rest, selected and disabled while selected.
Testing::ReferenceFamily ComboBoxItemReferenceFamily()
{
    // Returns a factory rather than a control: each call of the inner lambda makes a new item, so
    // scenes need not share one. It captures the flags by value because it outlives the outer
    // call.
    const auto item = [](bool selected, bool enabled) {
        return [selected, enabled] {
            auto control = std::make_shared<ComboBoxItem>();
            SizeComboBoxItem(*control);
            control->SetIsSelected(selected);
            control->SetIsEnabled(enabled);
            return std::static_pointer_cast<Control>(control);
        };
    };
    return { "comboboxitem",
        {
            { "rest", item(false, true), {} },
            { "pointerover", item(false, true), [](Testing::ReferenceScene& scene) { scene.MovePointer(); } },
            { "selected", item(true, true), {} },
            { "selected-disabled", item(true, false), {} },
        } };
}

// Initialising this constant is what registers the family, ahead of the tests and whether or not
// the one below is run. That test reads the flag and so fails if registration reported false.
const bool kComboBoxItemReferencesRegistered = Testing::RegisterReferenceFamily(ComboBoxItemReferenceFamily);

TEST(FluentComboBoxItemTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kComboBoxItemReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ComboBoxItemReferenceFamily());
}

} // namespace
} // namespace Tovalin
