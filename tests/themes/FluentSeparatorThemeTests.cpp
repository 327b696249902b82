#include "tovalin/themes/fluent/FluentSeparatorTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Separator.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// A separator alone in a 300 x 100 cell of a themed window.
class FluentSeparatorThemeTest : public ::testing::Test {
protected:
    FluentSeparatorThemeTest()
    {
        cell->SetWidth(300);
        cell->SetHeight(100);
        cell->SetHorizontalAlignment(HorizontalAlignment::Left);
        cell->AddChild(separator);
        view.panel->AddChild(cell);
        view.Settle();
    }

    Rect Box() const { return separator->TransformRectToVisual(*cell, separator->GetLocalBounds()); }

    Testing::FluentThemeWindow view { false };
    std::shared_ptr<Grid> cell = std::make_shared<Grid>();
    std::shared_ptr<Separator> separator = std::make_shared<Separator>();
};

// One unit across its orientation whatever room the cell gives, stretched
// along it; turning the separator swaps the two.
TEST_F(FluentSeparatorThemeTest, IsOneUnitAcrossItsOrientationAndStretchedAlongIt)
{
    struct Case {
        Orientation orientation;
        Size size;
    };
    const Case cases[] = {
        { Orientation::Horizontal, Size { 300, 1 } },
        { Orientation::Vertical, Size { 1, 100 } },
        { Orientation::Horizontal, Size { 300, 1 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.orientation == Orientation::Horizontal ? "horizontal" : "vertical");
        separator->SetOrientation(row.orientation);
        view.Settle();
        const Rect box = Box();
        EXPECT_DOUBLE_EQ(box.width, row.size.width);
        EXPECT_DOUBLE_EQ(box.height, row.size.height);
    }
}

// The line is the divider brush of the shown variant, re-resolved when the
// theme switches variant.
TEST_F(FluentSeparatorThemeTest, PaintsTheDividerBrushOfTheVariant)
{
    EXPECT_EQ(Testing::DescribeBrush(separator->GetBackground()), "#0F000000");
    view.UseVariant(true);
    EXPECT_EQ(Testing::DescribeBrush(separator->GetBackground()), "#15FFFFFF");
    view.UseVariant(false);
    EXPECT_EQ(Testing::DescribeBrush(separator->GetBackground()), "#0F000000");
}

} // namespace
} // namespace Tovalin
