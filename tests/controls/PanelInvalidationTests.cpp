/*
 * Checks that a change to a property or a child triggers the layout work it needs and no more.
 * Each case attaches a control to a recording root, lays it out, clears the record, makes one
 * change and reads which invalidations arrived. The grid and panel cases then lay out again at the
 * same size and compare slots. With the sizes unchanged, the new slot appears only if the change
 * really marked the panel for layout.
 */
#include "GridTestSupport.h"
#include "PanelTestSupport.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/controls/WrapPanel.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <functional>

namespace Tovalin::Testing {
namespace {

// The colour has no bearing on the results, because the cases look at invalidations and never at
// drawn output.
std::shared_ptr<Brush> AnyBrush()
{
    return SolidColorBrush::Create(Color::FromArgb(255, 1, 1, 1));
}

TEST(PanelInvalidation, EachPropertyInvalidatesWhatItsFlagsSay)
{
    // The two flags are the expected measure and arrange invalidations. Render has no flag because
    // every case expects it.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Control>()> make;
        std::function<void(Control&)> change;
        bool measure;
        bool arrange;
    };
    const auto border = [] { return std::make_shared<Border>(); };
    // The cast is valid because each row that uses it also creates a Border.
    const auto asBorder = [](Control& control) -> Border& { return static_cast<Border&>(control); };
    // Properties that take up space, such as padding and spacing, ask for measure. Item alignment
    // moves children without changing the desired size, so it asks for arrange alone, and brushes
    // and corner radius ask for neither.
    const Case cases[] = {
        { "Border.BorderThickness", border, [&](Control& c) { asBorder(c).SetBorderThickness(Thickness { 1 }); }, true, false },
        { "Border.Padding", border, [&](Control& c) { asBorder(c).SetPadding(Thickness { 1 }); }, true, false },
        { "Border.CornerRadius", border, [&](Control& c) { asBorder(c).SetCornerRadius(CornerRadius { 1 }); }, false, false },
        { "Border.Background", border, [&](Control& c) { asBorder(c).SetBackground(AnyBrush()); }, false, false },
        { "Border.BorderBrush", border, [&](Control& c) { asBorder(c).SetBorderBrush(AnyBrush()); }, false, false },
        { "Border.BackgroundSizing", border,
            [](Control& c) { c.SetValue(Border::BackgroundSizingProperty(), BackgroundSizing::InsideBorder); }, false, false },
        { "Panel.Background", [] { return std::make_shared<Panel>(); },
            [](Control& c) { c.SetValue(Panel::BackgroundProperty(), AnyBrush()); }, false, false },
        { "StackPanel.Spacing", [] { return std::make_shared<StackPanel>(); },
            [](Control& c) { static_cast<StackPanel&>(c).SetSpacing(4); }, true, false },
        { "StackPanel.Orientation", [] { return std::make_shared<StackPanel>(); },
            [](Control& c) { static_cast<StackPanel&>(c).SetOrientation(Orientation::Horizontal); }, true, false },
        { "WrapPanel.ItemHeight", [] { return std::make_shared<WrapPanel>(); },
            [](Control& c) { c.SetValue(WrapPanel::ItemHeightProperty(), 3.0); }, true, false },
        { "WrapPanel.ItemsAlignment", [] { return std::make_shared<WrapPanel>(); },
            [](Control& c) { static_cast<WrapPanel&>(c).SetItemsAlignment(WrapPanelItemsAlignment::End); }, false, true },
        { "UniformGrid.FirstColumn", [] { return std::make_shared<UniformGrid>(); },
            [](Control& c) { c.SetValue(UniformGrid::FirstColumnProperty(), 1); }, true, false },
    };
    for (const Case& test : cases) {
        // The root is declared before the control, so it is destroyed after it and the control's
        // pointer to it stays valid.
        ScaledVisualRoot root;
        const std::shared_ptr<Control> control = test.make();
        control->AttachToVisualRoot(&root);
        control->Measure(Size { 10, 10 });
        control->Arrange(Rect { 0, 0, 10, 10 });
        // Attaching and the first layout can record invalidations too, so the list is emptied to
        // leave those of the change alone.
        root.invalidations.clear();
        test.change(*control);
        // Comparing for equality also catches too much work, such as a brush change that triggers
        // a measure.
        EXPECT_EQ(root.WasInvalidated(*control, VisualInvalidationKind::Measure), test.measure) << test.name;
        EXPECT_EQ(root.WasInvalidated(*control, VisualInvalidationKind::Arrange), test.arrange) << test.name;
        EXPECT_TRUE(root.WasInvalidated(*control, VisualInvalidationKind::Render)) << test.name;
    }
}

// A child moved to another cell keeps its desired size, so only the grid can
// notice that it must lay out again.
TEST(PanelInvalidation, ChangingAChildsCellLaysTheGridOutAgain)
{
    // The slot is what the child should get after the change, in a grid of two by two cells of 50
    // each.
    struct Case {
        const char* name;
        std::function<void(Visual&)> change;
        Rect slot;
    };
    // Moving to column 1 shifts the slot to x = 50, while a column span of 2 keeps it at 0 and
    // widens it to 50 + 50 = 100. The row cases do the same vertically.
    const Case cases[] = {
        { "Column", [](Visual& child) { Grid::SetColumn(child, 1); }, Rect { 50, 0, 50, 50 } },
        { "Row", [](Visual& child) { Grid::SetRow(child, 1); }, Rect { 0, 50, 50, 50 } },
        { "ColumnSpan", [](Visual& child) { Grid::SetColumnSpan(child, 2); }, Rect { 0, 0, 100, 50 } },
        { "RowSpan", [](Visual& child) { child.SetValue(Grid::RowSpanProperty(), 2); }, Rect { 0, 0, 50, 100 } },
    };
    for (const Case& test : cases) {
        ScaledVisualRoot root;
        const auto grid = MakeGrid({ Pixel(50), Pixel(50) }, { Pixel(50), Pixel(50) });
        const auto child = AddProbe(*grid, Size { 10, 10 });
        grid->AttachToVisualRoot(&root);
        Layout(*grid, Size { 100, 100 }, Size { 100, 100 });
        // The slot is the full 50 by 50 cell although the child desires 10 by 10. This starting
        // point ensures that a later match comes from the change.
        ASSERT_EQ(child->GetLastArrangeSlot(), (Rect { 0, 0, 50, 50 })) << test.name;
        root.invalidations.clear();

        test.change(*child);
        // The value is set on the child, but it is the parent grid that has to be invalidated.
        EXPECT_TRUE(root.WasInvalidated(*grid, VisualInvalidationKind::Measure)) << test.name;
        // The next frame: the grid lays out again at the same size.
        Layout(*grid, Size { 100, 100 }, Size { 100, 100 });
        EXPECT_EQ(child->GetLastArrangeSlot(), test.slot) << test.name;
    }
}

// Children that desire nothing: hiding one changes no desired size, yet it
// frees its cell or its spacing.
TEST(PanelInvalidation, HidingAChildThatDesiresNothingLaysThePanelOutAgain)
{
    // The last slot belongs to the fifth child, whose position depends on whether the hidden first
    // child still counts.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Panel>()> make;
        Rect lastSlot;
    };
    // With one of five hidden, the uniform grid needs four cells, so two by two cells of 50 put
    // the last child at (50, 50). In the stack, three gaps of 10 remain before it, which gives y =
    // 30 where it was 40.
    const Case cases[] = {
        { "UniformGrid", [] { return std::make_shared<UniformGrid>(); }, Rect { 50, 50, 50, 50 } },
        { "StackPanel",
            [] {
                auto panel = std::make_shared<StackPanel>();
                // The spacing is what makes the change visible here, since children without height
                // would otherwise all sit at y = 0.
                panel->SetSpacing(10);
                return panel;
            },
            Rect { 0, 30, 100, 0 } },
    };
    for (const Case& test : cases) {
        ScaledVisualRoot root;
        const std::shared_ptr<Panel> panel = test.make();
        const auto children = AddSizedChildren(*panel, { {}, {}, {}, {}, {} });
        panel->AttachToVisualRoot(&root);
        Layout(*panel, Size { 100, 100 }, Size { 100, 100 });
        root.invalidations.clear();

        children[0]->SetIsVisible(false);
        // The request must reach the panel itself, because the child's unchanged desired size
        // would give it no reason to lay out again.
        EXPECT_TRUE(root.WasInvalidated(*panel, VisualInvalidationKind::Measure)) << test.name;
        // The next frame: the hidden child measures to what it desired before,
        // then the panel lays out again at the same size.
        children[0]->Measure(children[0]->GetLastMeasureConstraint());
        Layout(*panel, Size { 100, 100 }, Size { 100, 100 });
        // A panel that skipped this layout would still show the slot computed for five visible
        // children.
        EXPECT_EQ(children[4]->GetLastArrangeSlot(), test.lastSlot) << test.name;
    }
}

} // namespace
} // namespace Tovalin::Testing
