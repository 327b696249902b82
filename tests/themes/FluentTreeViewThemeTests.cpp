/*
 * Checks how the Fluent theme draws TreeView and TreeViewItem. Three tests show a single item and
 * look at its header row, the header's backgrounds and the expander button. A fourth fills trees
 * of different sizes and checks which scroll bars appear, and the last compares a small tree with
 * its reference pictures. The header's states are marked directly on its border, while the
 * expander is driven with the pointer.
 */
#include "tovalin/themes/fluent/FluentTreeViewTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/HeaderedControlSupport.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TreeView.h"
#include "tovalin/library/items/TreeViewItem.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentControlWindow;
using Testing::FluentVariantName;

// Sets the header through the shared header property and leaves the width open, so that the tree
// decides it or the test sets a minimum.
std::shared_ptr<TreeViewItem> Node(const std::string& header)
{
    auto item = std::make_shared<TreeViewItem>();
    item->SetValue(HeaderedControlSupport::HeaderProperty(), ContentValue::FromData(header));
    return item;
}

// A 240-wide item alone, its header "Documents".
void DocumentsNode(TreeViewItem& item)
{
    // A fixed width, so that the distances from the right edge below can be worked out from 240.
    item.SetWidth(240);
    item.SetValue(HeaderedControlSupport::HeaderProperty(), ContentValue::FromData(std::string("Documents")));
}

// Finds a part in the template of any control, which is needed for templates within templates,
// such as the expander's inside an item's. It throws instead of returning null, so a wrong
// template fails the test with the part's name.
template <class P>
std::shared_ptr<P> PartOf(const TemplatedControl& control, const std::string& name)
{
    auto part = std::dynamic_pointer_cast<P>(control.FindTemplateElement(name));
    if (part == nullptr)
        throw std::logic_error(name + " is missing or of another type");
    return part;
}

std::string BackgroundOf(const Border& border)
{
    return DescribeBrush(border.GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty()));
}

// The header row: at least 32 high, a 32 x 32 expander at the left holding
// a 12 x 12 glyph cell, the header text after it, ending 17 from the right
// edge (the 1-unit border and the 0, 0, 8, 0 inset twice: the border's
// padding and the presenter's); the item's own padding replaces one of them.
TEST(FluentTreeViewItemTheme, HeaderRowLayoutAndTheDoubledInset)
{
    FluentControlWindow<TreeViewItem> view(false, DocumentsNode);
    const auto header = view.Part<Border>("PART_HeaderRoot");
    const auto expander = view.Part<ToggleButton>("PART_ExpanderButton");
    const auto presenter = view.Part<ContentPresenter>("PART_HeaderPresenter");
    EXPECT_NE(std::dynamic_pointer_cast<StackPanel>(view.control->GetTemplateRoot()), nullptr);
    EXPECT_TRUE(header->HasClass("fluent-treeviewitem-header-root"));
    EXPECT_GE(header->GetLocalBounds().height, 32);
    EXPECT_EQ(header->GetValue<Thickness>(Border::PaddingProperty()), (Thickness { 0, 0, 8, 0 }));

    const Rect headerBox = view.BoundsInControl(*header);
    const Rect button = view.BoundsInControl(*expander);
    EXPECT_DOUBLE_EQ(button.width, 32);
    EXPECT_DOUBLE_EQ(button.height, 32);
    // The header's 1-unit border; its padding adds nothing on the left.
    EXPECT_DOUBLE_EQ(button.x, 1);
    // Compares centres, which holds however high the row turns out to be.
    EXPECT_DOUBLE_EQ(button.y + button.height / 2, headerBox.y + headerBox.height / 2);
    // The glyph cell is reached as the child of the expander's root border, so wrapping it in
    // another element would break this step.
    const auto glyphs = std::dynamic_pointer_cast<Panel>(PartOf<Border>(*expander, "PART_Root")->GetChild());
    ASSERT_NE(glyphs, nullptr);
    const Rect cell = glyphs->TransformRectToVisual(*expander, glyphs->GetLocalBounds());
    // A cell of 12 centred in the button of 32: (32 - 12) / 2 = 10 on both axes.
    EXPECT_EQ(cell, (Rect { 10, 10, 12, 12 }));

    const auto text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Documents");
    // Past the border and the expander: 1 + 32.
    EXPECT_DOUBLE_EQ(view.BoundsInControl(*presenter).x, 33);
    EXPECT_EQ(presenter->GetValue<Thickness>(ContentPresenter::PaddingProperty()), (Thickness { 0, 0, 8, 0 }));
    const Rect padded = view.BoundsInControl(*text);
    // The border and both insets: 1 + 8 + 8 = 17.
    EXPECT_DOUBLE_EQ(240 - (padded.x + padded.width), 17);

    // Clears only the presenter's inset, the one that comes from the item's padding. The header
    // border keeps its own 8, so the distance becomes 1 + 8 = 9.
    view.control->SetPadding(Thickness { 0 });
    view.Settle();
    const Rect unpadded = view.BoundsInControl(*text);
    EXPECT_DOUBLE_EQ(240 - (unpadded.x + unpadded.width), 9);
}

// The header takes its background from the states marked on it; rules of
// equal weight, the later winning. Light's hover is #DEFFFFFF as designed.
TEST(FluentTreeViewItemTheme, HeaderBackgroundFollowsItsStates)
{
    struct Case {
        // Refers to arrays that live as long as the table, because the table is initialised in
        // place. Copying a row elsewhere would not keep its states alive.
        std::initializer_list<const char*> states;
        std::uint32_t light;
        std::uint32_t dark;
    };
    // Plain pressed and selected pressed have the same Light value, 0x99F9F9F9, so only Dark tells
    // them apart, 0x0D against 0x12. Adding the pointer to selected and pressed changes nothing,
    // because pressed still wins over the hover.
    const Case cases[] = {
        { {}, 0x00FFFFFF, 0x00FFFFFF },
        { { "pointerover" }, 0xDEFFFFFF, 0x0FFFFFFF },
        { { "pressed" }, 0x99F9F9F9, 0x0DFFFFFF },
        { { "selected" }, 0x80F9F9F9, 0x15FFFFFF },
        { { "selected", "pointerover" }, 0xB3F9F9F9, 0x1AFFFFFF },
        { { "selected", "pressed" }, 0x99F9F9F9, 0x12FFFFFF },
        { { "selected", "pointerover", "pressed" }, 0x99F9F9F9, 0x12FFFFFF },
        // Nothing changes for a disabled item.
        { { "disabled" }, 0x00FFFFFF, 0x00FFFFFF },
    };
    for (const bool dark : { false, true }) {
        // One window serves all rows of a variant, unlike a window per row, so each row first has
        // to undo the one before.
        FluentControlWindow<TreeViewItem> view(dark, DocumentsNode);
        const auto header = view.Part<Border>("PART_HeaderRoot");
        EXPECT_EQ(header->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
        EXPECT_EQ(DescribeBrush(header->GetValue<std::shared_ptr<Brush>>(Border::BorderBrushProperty())), "#00FFFFFF");
        EXPECT_EQ(header->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        for (const Case& row : cases) {
            std::string name = FluentVariantName(dark);
            for (const char* state : row.states)
                name += std::string(" ") + state;
            SCOPED_TRACE(name);
            // Has to name every state used in the table; one left out here would stay set for the
            // rows that follow.
            for (const char* state : { "pointerover", "pressed", "selected", "disabled" })
                header->SetPseudoClass(state, false);
            for (const char* state : row.states)
                header->SetPseudoClass(state, true);
            // The changed states are applied before the background is read.
            view.Settle();
            EXPECT_EQ(BackgroundOf(*header), DescribeColor(dark ? row.dark : row.light));
        }
    }
}

// The expander: transparent and borderless at rest, the subtle fill under
// the pointer, unchanged by a click that checks it; never a tab stop. Both
// chevrons are stroked 1.5 in the variant's glyph colour, scaled uniformly.
TEST(FluentTreeViewItemTheme, ExpanderButtonAndGlyphs)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        FluentControlWindow<TreeViewItem> view(dark, DocumentsNode);
        const auto expander = view.Part<ToggleButton>("PART_ExpanderButton");
        const auto root = PartOf<Border>(*expander, "PART_Root");
        EXPECT_TRUE(root->HasClass("fluent-treeviewitem-expander-root"));
        EXPECT_FALSE(expander->GetIsFocusable());
        // Checked apart from being focusable: together they keep the expander out of both focus
        // and tabbing.
        EXPECT_FALSE(expander->GetValue<bool>(Control::IsTabStopProperty()));
        EXPECT_EQ(BackgroundOf(*root), "#00FFFFFF");
        EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(0));
        // Dark matches the header's own hover value, but Light is a faint black here where the
        // header uses white.
        const std::string hover = DescribeColor(dark ? 0x0FFFFFFF : 0x09000000);
        view.MoveOver(*expander);
        EXPECT_EQ(BackgroundOf(*root), hover);
        // The click leaves the pointer on the button, so the hover fill is still the right one;
        // the checked state must not add a fill of its own.
        view.Click(FluentControlWindow<TreeViewItem>::Inside(*expander));
        EXPECT_TRUE(expander->GetIsChecked());
        EXPECT_EQ(BackgroundOf(*root), hover);

        // Both glyphs are examined whatever the expander's state, as each must carry the stroke
        // before it is needed.
        for (const char* name : { "PART_CollapsedGlyph", "PART_ExpandedGlyph" }) {
            SCOPED_TRACE(name);
            const auto glyph = PartOf<Path>(*expander, name);
            EXPECT_TRUE(glyph->HasClass("fluent-treeviewitem-glyph"));
            EXPECT_EQ(DescribeBrush(glyph->GetValue<std::shared_ptr<Brush>>(Shape::StrokeProperty())),
                DescribeColor(dark ? 0xFFFFFFFF : 0xFF1B1B1B));
            EXPECT_DOUBLE_EQ(glyph->GetValue<double>(Shape::StrokeThicknessProperty()), 1.5);
            EXPECT_EQ(glyph->GetValue<Stretch>(Shape::StretchProperty()), Stretch::Uniform);
        }
    }
}

// The tree scrolls in both directions, each bar only while needed.
TEST(FluentTreeViewTheme, ScrollsWhereTheContentDoesNotFit)
{
    struct Case {
        const char* name;
        int count;
        double width;
        bool vertical;
        bool horizontal;
    };
    // The nodes are at least 200 wide and the tree is 200 high. Twenty rows of at least 32 need
    // 640 and overflow, two do not. At 300 wide the nodes still fit beside a vertical bar, so the
    // tall case does not bring up the horizontal one; at 120 they cannot fit.
    const Case cases[] = {
        { "fits", 2, 300, false, false },
        { "too tall", 20, 300, true, false },
        { "too wide", 2, 120, false, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FluentControlWindow<TreeView> view(false, [&](TreeView& tree) {
            tree.SetWidth(row.width);
            tree.SetHeight(200);
            for (int index = 0; index < row.count; ++index) {
                auto node = Node("Folder " + std::to_string(index));
                // Fixes the content's least width, so that the result does not depend on how wide
                // the font draws the header.
                node->SetMinWidth(200);
                tree.AddItem(ContentValue(std::static_pointer_cast<Visual>(node)));
            }
        });
        // The viewer is the template's root and has no part name, so it is taken from the root,
        // and the lookup by name below must find nothing.
        const auto viewer = std::dynamic_pointer_cast<ScrollViewer>(view.control->GetTemplateRoot());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(view.control->FindTemplateElement("PART_ScrollViewer"), nullptr);
        // Compares identity: the viewer must scroll the very presenter that the template names, or
        // the items would lie outside it.
        EXPECT_EQ(viewer->GetContent().GetElement(), view.Part<ItemsPresenter>("PART_ItemsPresenter"));
        EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Auto);
        EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
        EXPECT_EQ(viewer->GetVerticalScrollBar()->GetIsVisible(), row.vertical);
        EXPECT_EQ(viewer->GetHorizontalScrollBar()->GetIsVisible(), row.horizontal);
    }
}

TEST(FluentTreeViewTheme, ReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto tree = std::make_shared<TreeView>();
        tree->SetWidth(220);
        // Keeps the nodes at hand, since their templates are changed after the tree has taken
        // them.
        std::vector<std::shared_ptr<TreeViewItem>> nodes;
        for (const char* header : { "Documents", "Pictures", "Music" }) {
            nodes.push_back(Node(header));
            tree->AddItem(ContentValue(std::static_pointer_cast<Visual>(nodes.back())));
        }
        // Must come before the loop below: the parts exist only once the templates are applied,
        // and PartOf throws when it does not find one.
        Testing::ReferenceScene scene(tree, Testing::ReferenceVariant { theme, 1.0 });
        // The theme shows both chevrons; a collapsed item shows only the first.
        for (const auto& node : nodes) {
            const auto expander = PartOf<ToggleButton>(*node, "PART_ExpanderButton");
            PartOf<Path>(*expander, "PART_ExpandedGlyph")->SetIsVisible(false);
        }
        // Marks the header only, so the picture shows the selected look without going through the
        // tree's selection.
        PartOf<Border>(*nodes.front(), "PART_HeaderRoot")->SetPseudoClass("selected", true);
        // The tree has a width but no height, so the window takes its size from the three rows.
        // Done last, after the glyphs and the state are set, so that the size fits what is drawn.
        scene.GetWindow().FitToContent();
        Testing::ExpectMatchesReference(scene, "treeview", "selected");
    }
}

} // namespace
} // namespace Tovalin
