/*
 * Runs grids of probe children through measure and then arrange, and compares the slot given to a
 * child, or the actual size of a column, with numbers worked out by hand. Measure has to come
 * first because auto columns take their size from it. Some tests go through the public Measure and
 * Arrange, while others call MeasureOverride and ArrangeOverride on an ExposedGrid, which lets
 * them pass an offset or infinite rectangle, or change definitions between the two passes.
 */
#include "tovalin/controls/Grid.h"

#include "GridTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace Tovalin {
namespace {

using Testing::AddProbe;
using Testing::ExposedGrid;
using Testing::MakeGrid;

using Testing::kAuto;
using Testing::Pixel;
using Testing::Star;

// Shares such as 250 / 3 have no exact binary form, so edges are compared within a small
// tolerance.
void ExpectRectNear(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Measures with the size of the same rectangle that is then arranged, so both passes work from one
// width and height.
void Layout(Visual& visual, const Rect& rect)
{
    visual.Measure(rect.GetSize());
    visual.Arrange(rect);
}

// The auto column takes 50 of the 300, and weights 1 and 2 divide the remaining 250 into 250 / 3
// and 500 / 3. With no row definitions, a slot has the full height of 40.
TEST(GridArrange, StarsShareWhatTheFinalRectangleLeaves)
{
    auto grid = MakeGrid({ kAuto, Star(1), Star(2) }, {});
    auto automatic = AddProbe(*grid, Size { 50, 10 }, 0);
    auto single = AddProbe(*grid, Size { 5, 10 }, 1);
    // Column 1, row 0, column span 2: the slot covers both star columns, so the thirds add up to
    // 250 again.
    auto wide = AddProbe(*grid, Size { 5, 10 }, 1, 0, 2);
    Layout(*grid, Rect { 0, 0, 300, 40 });

    ExpectRectNear(automatic->GetLastArrangeSlot(), Rect { 0, 0, 50, 40 });
    ExpectRectNear(single->GetLastArrangeSlot(), Rect { 50, 0, 250.0 / 3, 40 });
    ExpectRectNear(wide->GetLastArrangeSlot(), Rect { 50, 0, 250, 40 });
    const auto columns = grid->GetColumnDefinitions();
    EXPECT_DOUBLE_EQ(columns[0].GetActualSize(), 50.0);
    EXPECT_DOUBLE_EQ(columns[1].GetActualSize(), 250.0 / 3);
    EXPECT_DOUBLE_EQ(columns[2].GetActualSize(), 500.0 / 3);
}

// A slot starts at the rectangle's origin plus the tracks and gaps before it: x = 5 + 100 + 10 and
// y = 7 + 20 + 6. A span also takes in the gaps it crosses, giving 100 + 10 + 100 by 20 + 6 + 30.
// Pixel tracks don't grow into the rest of the 500.
TEST(GridArrange, OffsetsStartAtTheRectangleAndIncludeSpacing)
{
    auto grid = MakeGrid<ExposedGrid>({ Pixel(100), Pixel(100) }, { Pixel(20), Pixel(30) });
    grid->SetColumnSpacing(10);
    grid->SetRowSpacing(6);
    auto second = AddProbe(*grid, Size {}, 1, 1);
    auto spanning = AddProbe(*grid, Size {}, 0, 0, 2, 2);
    grid->MeasureOverride(Size { 500, 500 });
    grid->ArrangeOverride(Rect { 5, 7, 500, 500 });
    ExpectRectNear(second->GetLastArrangeSlot(), Rect { 115, 33, 100, 30 });
    ExpectRectNear(spanning->GetLastArrangeSlot(), Rect { 5, 7, 210, 56 });
}

// Three star columns with two gaps of 10 in 320: each is 100 wide, in the
// constraint that measure gives a child and in the cell that arrange gives it.
TEST(GridArrange, StarColumnsShareTheWidthLessTheGapsInMeasureAndArrange)
{
    auto grid = MakeGrid({ Star(1), Star(1), Star(1) }, {});
    grid->SetColumnSpacing(10);
    auto first = AddProbe(*grid, Size { 5, 10 }, 0);
    auto last = AddProbe(*grid, Size { 5, 10 }, 2);
    Layout(*grid, Rect { 0, 0, 320, 40 });

    EXPECT_DOUBLE_EQ(first->LastConstraint().width, 100.0);
    EXPECT_DOUBLE_EQ(last->LastConstraint().width, 100.0);
    ExpectRectNear(first->GetLastArrangeSlot(), Rect { 0, 0, 100, 40 });
    // Two columns and two gaps come before the last one: 2 * (100 + 10) = 220.
    ExpectRectNear(last->GetLastArrangeSlot(), Rect { 220, 0, 100, 40 });
}

// A child may name column 2 and row 2 in a grid that defines neither. It still lands in the single
// implied cell and overlaps its sibling.
TEST(GridArrange, WithoutDefinitionsEveryChildGetsTheWholeRectangle)
{
    auto grid = std::make_shared<Grid>();
    auto first = AddProbe(*grid, Size { 10, 40 });
    auto second = AddProbe(*grid, Size { 30, 20 }, 2, 2);
    Layout(*grid, Rect { 0, 0, 120, 90 });
    ExpectRectNear(first->GetLastArrangeSlot(), Rect { 0, 0, 120, 90 });
    ExpectRectNear(second->GetLastArrangeSlot(), Rect { 0, 0, 120, 90 });
}

// The minimum wins over the space available: the star's share is 150, yet the column stays 200
// wide and the slot runs past the rectangle.
TEST(GridArrange, StarMinimumMayExceedTheRectangle)
{
    auto grid = std::make_shared<Grid>();
    GridDefinition wide(GridLength::Star(1));
    wide.Minimum = 200;
    grid->AddColumnDefinition(std::move(wide));
    auto probe = AddProbe(*grid, Size { 10, 10 });
    Layout(*grid, Rect { 0, 0, 150, 50 });
    EXPECT_DOUBLE_EQ(probe->GetLastArrangeSlot().width, 200.0);
}

// Measure finds 60 for the auto column, but a definition change before arrange makes that result
// unusable, even when only the other column was replaced. The column then falls back to its
// minimum of 15, a number distinct from both 60 and 0.
TEST(GridArrange, StaleMeasureLeavesAutoColumnsAtTheirMinimum)
{
    struct Case {
        const char* name;
        bool addColumn;
    };
    for (const Case& c : { Case { "definitions changed", false }, Case { "another number of columns", true } }) {
        SCOPED_TRACE(c.name);
        auto grid = std::make_shared<ExposedGrid>();
        GridDefinition limited(GridLength::Auto());
        limited.Minimum = 15;
        grid->AddColumnDefinition(std::move(limited));
        grid->AddColumnDefinition(GridDefinition(Star(1)));
        auto probe = AddProbe(*grid, Size { 60, 10 }, 0);
        grid->MeasureOverride(Size { 300, 100 });
        if (c.addColumn)
            grid->AddColumnDefinition(GridDefinition(Pixel(10)));
        else
            grid->SetColumnDefinition(1, GridDefinition(Star(2)));
        grid->ArrangeOverride(Rect { 0, 0, 300, 100 });
        EXPECT_DOUBLE_EQ(probe->GetLastArrangeSlot().width, 15.0);
        EXPECT_DOUBLE_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 15.0);
    }
}

// An infinite width has no finite share to hand out, so the stars get 12 and 0, whatever their
// weights. The exact comparison would also fail on NaN, which arithmetic on infinities can
// produce.
TEST(GridArrange, InfiniteWidthGivesStarsTheirMinimum)
{
    auto grid = std::make_shared<ExposedGrid>();
    GridDefinition star(GridLength::Star(1));
    star.Minimum = 12;
    grid->AddColumnDefinition(std::move(star));
    grid->AddColumnDefinition(GridDefinition(Star(3)));
    grid->MeasureOverride(Size { kInfinity, 100 });
    grid->ArrangeOverride(Rect { 0, 0, kInfinity, 100 });
    EXPECT_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 12.0);
    EXPECT_EQ(grid->GetColumnDefinitions()[1].GetActualSize(), 0.0);
}

TEST(GridArrange, HiddenAndRemovedChildrenTakeNoCell)
{
    auto grid = MakeGrid({ Pixel(40), Pixel(40), Pixel(40) }, {});
    auto remover = AddProbe(*grid, Size {}, 0);
    auto hidden = AddProbe(*grid, Size {}, 1);
    auto removed = AddProbe(*grid, Size {}, 2);
    hidden->SetIsVisible(false);
    grid->Measure(Size { 120, 50 });
    // Removes a later sibling while the grid is still arranging its children, so the arrange pass
    // has to cope with its child list changing underneath it.
    remover->onArrange = [&] { grid->RemoveChild(*removed); };
    grid->Arrange(Rect { 0, 0, 120, 50 });
    ExpectRectNear(hidden->GetLastArrangeSlot(), Rect {});
    EXPECT_FALSE(removed->HasArrangeSlot());
}

} // namespace
} // namespace Tovalin
