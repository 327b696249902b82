/*
 * Checks the Fluent look of a command-bar separator where it is used, between two command-bar
 * buttons in a horizontal row. The fixture builds and settles the row; the tests then switch the
 * variant or set a local width and read the separator's box in the row's own coordinates.
 */
#include "tovalin/themes/fluent/FluentCommandBarSeparatorTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/themes/CommandBarTileLook.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/content/CommandBarSeparator.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// A separator between two command-bar buttons in a row.
class FluentCommandBarSeparatorThemeTest : public ::testing::Test {
protected:
    FluentCommandBarSeparatorThemeTest()
    {
        row->SetOrientation(Orientation::Horizontal);
        row->SetHorizontalAlignment(HorizontalAlignment::Left);
        for (const char* label : { "Pen", "Eraser" }) {
            auto button = std::make_shared<CommandBarButton>();
            button->SetIcon(ContentValue(std::static_pointer_cast<Visual>(Testing::MakeCommandBarTestIcon())));
            button->SetLabel(label);
            row->AddChild(button);
            // True just after the first button went in, which gives the order Pen, separator,
            // Eraser.
            if (row->GetChildren().size() == 1)
                row->AddChild(separator);
        }
        view.panel->AddChild(row);
        view.Settle();
    }

    // Measured against the row, so the row's place in the window does not affect the numbers.
    Rect Box() const { return separator->TransformRectToVisual(*row, separator->GetLocalBounds()); }

    Testing::FluentThemeWindow view { false };
    std::shared_ptr<StackPanel> row = std::make_shared<StackPanel>();
    std::shared_ptr<CommandBarSeparator> separator = std::make_shared<CommandBarSeparator>();
};

// In a row 64 high: 1 wide, 48 high, 2 free either side, slightly rounded;
// the same size in both variants, only the colour changes.
TEST_F(FluentCommandBarSeparatorThemeTest, IsAThinRoundedLineInsetFromTheRow)
{
    struct Case {
        bool dark;
        const char* colour;
    };
    for (const Case& variant : { Case { false, "#0F000000" }, Case { true, "#15FFFFFF" } }) {
        SCOPED_TRACE(Testing::FluentVariantName(variant.dark));
        view.UseVariant(variant.dark);
        EXPECT_EQ(row->GetLocalBounds().height, 64);
        // The first button ends at 68 and 2 are free, so x is 70; 8 above and below leave 48 of
        // 64.
        EXPECT_EQ(Box(), (Rect { 70, 8, 1, 48 }));
        EXPECT_EQ(separator->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(0.5));
        EXPECT_EQ(Testing::DescribeBrush(separator->GetBackground()), variant.colour);
        // The second button starts at 70 + 1 + 2 = 73, which shows the free space on the right.
        EXPECT_EQ(row->GetChildren()[2]->TransformRectToVisual(*row, row->GetChildren()[2]->GetLocalBounds()).x, 73);
    }
}

// A local width beats the theme's, but the theme's minimum of 1 still holds.
TEST_F(FluentCommandBarSeparatorThemeTest, ALocalWidthIsKeptButNeverBelowOne)
{
    struct Case {
        double width;
        double shown;
    };
    // 6 is above the minimum and stays as set, while 0 and 0.25 are both raised to 1.
    for (const Case& c : { Case { 6, 6 }, Case { 0, 1 }, Case { 0.25, 1 } }) {
        SCOPED_TRACE(c.width);
        separator->SetWidth(c.width);
        view.Settle();
        EXPECT_EQ(Box().width, c.shown);
    }
}

} // namespace
} // namespace Tovalin
