/*
 * Checks the combo box's Fluent template: its colours at rest and in other states, the open
 * drop-down, the editable variant, the placeholder and the reference pictures. ThreeSizes prepares
 * most of the boxes, and the expected positions and texts rest on its width of 160 and its
 * selected "16". Tests change the control, settle the window and then find parts by name, because
 * a change such as becoming editable replaces some of them. BrushOf turns a brush property into
 * text for comparison.
 */
#include "tovalin/themes/fluent/FluentComboBoxTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"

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

// A template because the brush properties belong to different owners, such as Border, Shape and
// TextElement. An element without a brush gives "null", which the editable test relies on.
template <class Property>
std::string BrushOf(const Visual& element, const Property& property)
{
    return DescribeBrush(element.GetValue<std::shared_ptr<Brush>>(property));
}

// A combo box of three sizes, the second selected, 160 wide.
void ThreeSizes(ComboBox& box)
{
    box.SetWidth(160);
    for (const char* text : { "12", "16", "18" })
        box.AddItem(ContentValue::FromData(std::string(text)));
    // Set after the items are added, so that index 1 stands for "16".
    box.SetSelectedIndex(1);
}

struct ComboBoxRestLook {
    bool dark;
    std::uint32_t background;
    std::uint32_t border;
    std::uint32_t glyph;
    std::uint32_t text;
};

// At rest: the chrome's colours, border and corners; the selected item's
// text inset by the padding; the chevron in the 32-pixel right column.
TEST(FluentComboBoxTheme, RestLookInBothVariants)
{
    const ComboBoxRestLook cases[] = {
        { false, 0xB3FFFFFF, 0x71000000, 0xFF5B5B5B, 0xFF1B1B1B },
        { true, 0x0FFFFFFF, 0xA0FFFFFF, 0xFFC6C6C6, 0xFFFFFFFF },
    };
    for (const ComboBoxRestLook& row : cases) {
        SCOPED_TRACE(FluentVariantName(row.dark));
        FluentControlWindow<ComboBox> view(row.dark, ThreeSizes);
        const auto chrome = view.Part<Border>("PART_Root");
        const auto glyph = view.Part<Path>("PART_DropDownGlyph");
        const auto presenter = view.Part<ContentPresenter>("PART_SelectionBoxPresenter");
        EXPECT_TRUE(chrome->HasClass("fluent-combobox-root"));
        EXPECT_EQ(BrushOf(*chrome, Border::BackgroundProperty()), DescribeColor(row.background));
        EXPECT_EQ(BrushOf(*chrome, Border::BorderBrushProperty()), DescribeColor(row.border));
        EXPECT_EQ(chrome->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
        EXPECT_EQ(chrome->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        EXPECT_EQ(BrushOf(*glyph, Shape::StrokeProperty()), DescribeColor(row.glyph));
        EXPECT_DOUBLE_EQ(glyph->GetValue<double>(Shape::StrokeThicknessProperty()), 1.25);
        EXPECT_EQ(BrushOf(*presenter, TextElement::ForegroundProperty()), DescribeColor(row.text));

        // The chrome spans the box; the box keeps the theme's minimum height.
        const Rect box = view.control->GetLocalBounds();
        // The width is exact because it was set; the height is a lower bound, since the text may
        // need more than the minimum of 32.
        EXPECT_DOUBLE_EQ(box.width, 160);
        EXPECT_GE(box.height, 32);
        EXPECT_EQ(view.BoundsInControl(*chrome), box);
        // A 12 x 12 chevron 10 from the right edge, vertically centred.
        const Rect chevron = view.BoundsInControl(*glyph);
        // The glyph starts at 160 - 10 - 12 = 138. Its column starts at 128, so it has 10 on both
        // sides: 10 + 12 + 10 = 32.
        EXPECT_DOUBLE_EQ(chevron.width, 12);
        EXPECT_DOUBLE_EQ(chevron.height, 12);
        EXPECT_DOUBLE_EQ(box.width - chevron.x - chevron.width, 10);
        EXPECT_DOUBLE_EQ(chevron.y + chevron.height / 2, box.height / 2);
        // The selection fills the first column, its content inset 12, 5, 0, 7.
        const Rect selection = view.BoundsInControl(*presenter);
        // The presenter starts at 0 although the chrome has a one-pixel border, so the border
        // takes no room from the columns. That leaves 160 - 32 = 128, and the text begins at
        // exactly the left padding, 12.
        EXPECT_DOUBLE_EQ(selection.x, 0);
        EXPECT_DOUBLE_EQ(selection.width, 160 - 32);
        EXPECT_EQ(presenter->GetValue<Thickness>(ContentPresenter::PaddingProperty()), (Thickness { 12, 5, 0, 7 }));
        // String data is presented through a TextBlock; the assert below stops the test before a
        // null pointer could be used.
        const auto text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), "16");
        EXPECT_DOUBLE_EQ(text->TransformRectToVisual(*view.control, text->GetLocalBounds()).x, 12);
    }
}

struct ComboBoxStateLook {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture. An ASSERT inside one
    // returns from that lambda alone, and the colour checks after it still run.
    void (*enter)(FluentControlWindow<ComboBox>&);
    std::uint32_t background;
    std::uint32_t border;
};

// Each state of the chrome in the light variant; the box's own state is
// mirrored onto the chrome, which the rules select on.
TEST(FluentComboBoxTheme, ChromeFollowsPointerFocusOpenAndDisabledStates)
{
    const ComboBoxStateLook cases[] = {
        { "pointer over", [](FluentControlWindow<ComboBox>& view) { view.MoveOver(*view.control); }, 0x80F9F9F9,
            0x99000000 },
        { "focused",
            [](FluentControlWindow<ComboBox>& view) {
                // The focus manager is made active before it is asked for focus, and the
                // pseudo-class check confirms that focus reached the box; otherwise a wrong colour
                // could not be told from focus that never arrived.
                view.window->GetFocusManager()->SetIsActive(true);
                ASSERT_TRUE(view.window->GetFocusManager()->Focus(view.control.get(), 2, KeyModifiers { 0 }));
                view.Settle();
                ASSERT_TRUE(view.control->HasPseudoClass("focus"));
            },
            0xFFFFFFFF, 0xFF0078D4 },
        { "drop-down open",
            [](FluentControlWindow<ComboBox>& view) {
                // The chrome shows an open drop-down as pressed, which the combined case below
                // confirms by its pseudo-class.
                view.control->SetIsDropDownOpen(true);
                view.Settle();
            },
            0x4DF9F9F9, 0x50000000 },
        { "disabled",
            [](FluentControlWindow<ComboBox>& view) {
                view.control->SetIsEnabled(false);
                view.Settle();
            },
            0x4DF9F9F9, 0x29000000 },
        // Open and focused: both rules match and the later-declared focus rule wins.
        { "focused with the drop-down open",
            [](FluentControlWindow<ComboBox>& view) {
                view.window->GetFocusManager()->SetIsActive(true);
                ASSERT_TRUE(view.window->GetFocusManager()->Focus(view.control.get(), 2, KeyModifiers { 0 }));
                view.control->SetIsDropDownOpen(true);
                view.Settle();
                const auto chrome = view.Part<Border>("PART_Root");
                // Both classes are confirmed first: the expected colours equal those of focus
                // alone, so without this the case would also pass if the drop-down had not opened.
                ASSERT_TRUE(chrome->HasPseudoClass("pressed"));
                ASSERT_TRUE(chrome->HasPseudoClass("focus"));
            },
            0xFFFFFFFF, 0xFF0078D4 },
    };
    for (const ComboBoxStateLook& row : cases) {
        SCOPED_TRACE(row.name);
        FluentControlWindow<ComboBox> view(false, ThreeSizes);
        // Nothing settles the window after this call, so a case must leave the look up to date
        // itself.
        row.enter(view);
        const auto chrome = view.Part<Border>("PART_Root");
        EXPECT_EQ(BrushOf(*chrome, Border::BackgroundProperty()), DescribeColor(row.background));
        EXPECT_EQ(BrushOf(*chrome, Border::BorderBrushProperty()), DescribeColor(row.border));
    }
}

// The open drop-down: 2 below the chrome, its items inset 4 at top and
// bottom, on the theme's drop-down background; the selected item carries
// its accent bar and the others none.
TEST(FluentComboBoxTheme, OpenDropDownListsTheItemsBelowTheChrome)
{
    FluentControlWindow<ComboBox> view(false, ThreeSizes);
    view.control->SetIsDropDownOpen(true);
    view.Settle();
    const auto popup = view.control->GetPopupPart();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetPlacementOffset(), (Point { 0, 2 }));
    EXPECT_DOUBLE_EQ(popup->GetValue<double>(Control::MaxHeightProperty()), 504);
    // As wide as the box says its drop-down content is; scrolling only vertically.
    EXPECT_DOUBLE_EQ(popup->GetValue<double>(Control::WidthProperty()), view.control->GetDropDownContentWidth());
    const auto items = view.Part<ItemsPresenter>("PART_ItemsPresenter");
    EXPECT_EQ(items->GetValue<Thickness>(Control::MarginProperty()), (Thickness { 0, 4, 0, 4 }));

    // From the popup inwards the chain is Border, ScrollViewer, ItemsPresenter. Each cast is
    // asserted before the next step uses it, and the last link is compared with the part found by
    // name, so it has to be the same object and not just the same type.
    const auto dropDown = std::dynamic_pointer_cast<Border>(popup->GetContent().GetElement());
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(BrushOf(*dropDown, Border::BackgroundProperty()), "#FFFFFFFF");
    EXPECT_EQ(BrushOf(*dropDown, Border::BorderBrushProperty()), "#29000000");
    const auto viewer = std::dynamic_pointer_cast<ScrollViewer>(dropDown->GetChild());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetContent().GetElement(), items);
    EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
    EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);

    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto item = std::dynamic_pointer_cast<ComboBoxItem>(view.control->ContainerFromIndex(index));
        ASSERT_NE(item, nullptr);
        // Looked up on the item, not through the view: both templates have a part named PART_Root,
        // and the view would give the box's chrome.
        const auto bar = std::dynamic_pointer_cast<Border>(item->FindTemplateElement("PART_SelectionIndicator"));
        const auto row = std::dynamic_pointer_cast<Border>(item->FindTemplateElement("PART_Root"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(row, nullptr);
        const bool selected = index == 1;
        EXPECT_DOUBLE_EQ(bar->GetValue<double>(Visual::OpacityProperty()), selected ? 1.0 : 0.0);
        // These are the item's Light fills for selected at rest and for plain rest, so no row may
        // count as under the pointer.
        EXPECT_EQ(BrushOf(*row, Border::BackgroundProperty()), selected ? "#09000000" : "#00FFFFFF");
        EXPECT_EQ(item->GetValue<Thickness>(TemplatedControl::PaddingProperty()), (Thickness { 11, 5, 11, 7 }));
    }
}

// An editable box swaps the selection presenter and placeholder for a text
// box in the first column; the chevron stays.
TEST(FluentComboBoxTheme, EditableBoxUsesTheTextBoxVariant)
{
    FluentControlWindow<ComboBox> view(false, ThreeSizes);
    // The state before the switch is checked as well, so the later results show a change and not
    // parts that were missing from the start.
    EXPECT_NE(view.control->FindTemplateElement("PART_SelectionBoxPresenter"), nullptr);
    EXPECT_EQ(view.control->FindTemplateElement("PART_EditableTextBox"), nullptr);
    view.control->SetIsEditable(true);
    view.Settle();
    EXPECT_EQ(view.control->FindTemplateElement("PART_SelectionBoxPresenter"), nullptr);
    EXPECT_EQ(view.control->FindTemplateElement("PART_PlaceholderTextBlock"), nullptr);
    const auto textBox = view.Part<TextBox>("PART_EditableTextBox");
    EXPECT_EQ(textBox->GetValue<int>(Grid::ColumnProperty()), 0);
    // The same inset as the selection presenter's, so the text keeps its place when the box
    // becomes editable.
    EXPECT_EQ(textBox->GetValue<Thickness>(TemplatedControl::PaddingProperty()), (Thickness { 12, 5, 0, 7 }));
    EXPECT_EQ(textBox->GetValue<Thickness>(TemplatedControl::BorderThicknessProperty()), Thickness(0));
    // Chrome-less: the combo box's chrome draws the box.
    EXPECT_EQ(BrushOf(*textBox, TemplatedControl::BackgroundProperty()), "null");
    EXPECT_EQ(BrushOf(*textBox, TemplatedControl::BorderBrushProperty()), "null");
    EXPECT_EQ(textBox->GetValue<CornerRadius>(TemplatedControl::CornerRadiusProperty()), CornerRadius(0));
    // A minimum height of 0 leaves the height to the combo box; a larger minimum here could push
    // the whole box taller.
    EXPECT_DOUBLE_EQ(textBox->GetValue<double>(Control::MinHeightProperty()), 0);
    EXPECT_EQ(BrushOf(*textBox, TextElement::ForegroundProperty()), "#FF1B1B1B");
    // Set on the combo box once the text box exists and then read from the text box, so the value
    // has to be carried over while the template is in use, not just when it is built.
    view.control->SetVerticalContentAlignment(VerticalContentAlignment::Bottom);
    view.Settle();
    EXPECT_EQ(textBox->GetValue<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty()),
        VerticalContentAlignment::Bottom);
    EXPECT_NE(view.control->FindTemplateElement("PART_DropDownGlyph"), nullptr);
}

// With nothing selected the placeholder shows, inset by the padding.
TEST(FluentComboBoxTheme, PlaceholderShowsWhileNothingIsSelected)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        FluentControlWindow<ComboBox> view(dark, [](ComboBox& box) {
            box.SetWidth(160);
            box.SetPlaceholderText("Pick a size");
        });
        const auto placeholder = view.Part<TextBlock>("PART_PlaceholderTextBlock");
        EXPECT_TRUE(placeholder->GetIsVisible());
        EXPECT_EQ(placeholder->GetText(), "Pick a size");
        // The placeholder is inset by its margin where the presenter uses padding, with the same
        // four numbers, so both texts are inset alike.
        EXPECT_EQ(placeholder->GetValue<Thickness>(Control::MarginProperty()), (Thickness { 12, 5, 0, 7 }));
        EXPECT_EQ(BrushOf(*placeholder, TextElement::ForegroundProperty()), dark ? "#FFC6C6C6" : "#FF5B5B5B");
    }
}

// A closed box at rest, with a selection and with only its placeholder, in both variants.
TEST(FluentComboBoxTheme, ReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        for (const bool selected : { true, false }) {
            auto box = std::make_shared<ComboBox>();
            ThreeSizes(*box);
            if (!selected) {
                // ThreeSizes has already selected "16", so the selection is cleared again; the
                // items stay, and the placeholder shows on a filled box.
                box->SetSelectedIndex(-1);
                box->SetPlaceholderText("Font size");
            }
            Testing::ReferenceScene scene(box, Testing::ReferenceVariant { theme, 1.0 });
            scene.GetWindow().FitToContent();
            // The name says nothing of the theme, which goes in with the scene, so two names serve
            // four pictures.
            Testing::ExpectMatchesReference(scene, "combobox", selected ? "selected" : "placeholder");
        }
    }
}

} // namespace
} // namespace Tovalin
