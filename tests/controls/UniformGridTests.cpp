/*
 * Checks how a uniform grid works out its column and row counts, shares its space into equal cells
 * and fills them row by row. Children of known size go into a grid, the grid is measured and
 * arranged, and the slots and constraints the children received are compared with worked-out
 * numbers. Further tests cover spacing, invisible children and the values the properties refuse.
 */
#include "PanelTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/UniformGrid.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin::Testing {
namespace {


// Each arranged child's (column, row), read from its slot; every slot must be one cell.
std::vector<std::pair<int, int>> CellsOf(const std::vector<std::shared_ptr<LabelledControl>>& children, Size cell)
{
    std::vector<std::pair<int, int>> cells;
    for (const auto& child : children) {
        const Rect slot = child->GetLastArrangeSlot();
        // A child with an empty slot holds no cell, so it is left out and the list may be shorter
        // than the children.
        if (slot.width == 0 && slot.height == 0)
            continue;
        EXPECT_EQ(slot.width, cell.width);
        EXPECT_EQ(slot.height, cell.height);
        // Dividing works because the grids checked this way have no spacing, so slots start at
        // whole multiples of the cell. With cells 20 wide, a slot at x 40 is column 2.
        cells.emplace_back(static_cast<int>(slot.x / cell.width), static_cast<int>(slot.y / cell.height));
    }
    return cells;
}

TEST(UniformGrid, DerivesItsCountsAndPlacesChildrenRowByRow)
{
    using Cells = std::vector<std::pair<int, int>>;
    // A row with empty expectedCells has only its desired size checked.
    struct Case {
        const char* name;
        int rows;
        int columns;
        int firstColumn;
        int children;
        int expectedColumns;
        int expectedRows;
        Cells expectedCells;
    };
    // With nothing set, the columns are the square root of the child count rounded up, and the
    // rows follow: 5 children give 3 columns and 2 rows, 10 give 4 and 3. A first column of 2
    // leaves two cells empty, so 5 children fill 7 cells and need 3 rows. It is ignored once it
    // reaches the column count, or when only the rows are set. With both counts fixed at 2, the
    // fifth child goes on to row 2, below the grid's own cells.
    const Case cases[] = {
        { "five, nothing set", 0, 0, 0, 5, 3, 2, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 } } },
        { "four", 0, 0, 0, 4, 2, 2, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } },
        { "ten", 0, 0, 0, 10, 4, 3, {} },
        { "none", 0, 0, 0, 0, 1, 1, {} },
        { "first column", 0, 3, 2, 5, 3, 3, { { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 0, 2 } } },
        { "first column at the count", 0, 3, 3, 5, 3, 2, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 } } },
        { "rows only ignore the first column", 2, 0, 1, 5, 3, 2, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 } } },
        { "more children than cells", 2, 2, 0, 5, 2, 2, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 0, 2 } } },
    };
    for (const Case& test : cases) {
        auto grid = std::make_shared<UniformGrid>();
        grid->SetRows(test.rows);
        grid->SetColumns(test.columns);
        grid->SetValue(UniformGrid::FirstColumnProperty(), test.firstColumn);
        std::vector<std::shared_ptr<LabelledControl>> children;
        for (int index = 0; index < test.children; ++index) {
            children.push_back(MakeSized(10, 10));
            grid->AddChild(children.back());
        }
        // Measured without limits, each child asks for 10 x 10, so the desired size reveals the
        // counts: ten children give 40 x 30. The arrange size of 60 x 60 then fixes the cells.
        Layout(*grid, Size { kInfinity, kInfinity }, Size { 60, 60 });
        const double desiredWidth = test.children == 0 ? 0.0 : 10.0 * test.expectedColumns;
        const double desiredHeight = test.children == 0 ? 0.0 : 10.0 * test.expectedRows;
        EXPECT_EQ(grid->GetDesiredSize(), (Size { desiredWidth, desiredHeight })) << test.name;
        if (!test.expectedCells.empty()) {
            const Size cell { 60.0 / test.expectedColumns, 60.0 / test.expectedRows };
            EXPECT_EQ(CellsOf(children, cell), test.expectedCells) << test.name;
        }
    }
}

TEST(UniformGrid, SpacingSitsBetweenEqualCells)
{
    auto grid = std::make_shared<UniformGrid>();
    grid->SetColumnSpacing(10);
    grid->SetRowSpacing(4);
    grid->SetColumns(3);
    auto children = AddSizedChildren(*grid, { { 30, 5 }, { 50, 5 }, { 10, 5 }, { 10, 5 } });
    Layout(*grid, Size { 100, 100 }, Size { 100, 50 });
    // Spacing comes off before the division: two gaps of 10 leave 80 for 3 columns, and one gap of
    // 4 leaves 96 for 2 rows, 48 each.
    EXPECT_EQ(children[0]->lastConstraint, (Size { 80.0 / 3, 48 }));
    // The widest child sets the width of every column, so the grid asks for 20 + 150 = 170, more
    // than the 100 it was offered.
    EXPECT_EQ(grid->GetDesiredSize(), (Size { 2 * 10 + 3 * 50, 4 + 2 * 5 }));
    const double cell = 80.0 / 3;
    // Arranging uses the final height of 50: without the gap of 4, 46 remains for two rows of 23,
    // and the second row starts at 23 + 4 = 27.
    EXPECT_EQ(children[0]->GetLastArrangeSlot(), (Rect { 0, 0, cell, 23 }));
    EXPECT_EQ(children[1]->GetLastArrangeSlot(), (Rect { cell + 10, 0, cell, 23 }));
    EXPECT_EQ(children[2]->GetLastArrangeSlot(), (Rect { 2 * (cell + 10), 0, cell, 23 }));
    EXPECT_EQ(children[3]->GetLastArrangeSlot(), (Rect { 0, 27, cell, 23 }));
}

TEST(UniformGrid, TwoChildrenWithSpacingDesireTheSpacingPlusTwoWidestCells)
{
    auto grid = std::make_shared<UniformGrid>();
    grid->SetColumnSpacing(4);
    auto children = AddSizedChildren(*grid, { { 30, 5 }, { 50, 5 } });
    // Two children make 2 columns and 1 row. The width is shared as (100 - 4) / 2 = 48, while an
    // infinite height is passed on as infinite. The desired width is 4 + 2 * 50 = 104.
    grid->Measure(Size { 100, kInfinity });
    EXPECT_EQ(grid->GetDesiredSize(), (Size { 104, 5 }));
    EXPECT_EQ(children[0]->lastConstraint, (Size { 48, kInfinity }));
}

TEST(UniformGrid, AnInvisibleChildTakesNoCell)
{
    auto grid = std::make_shared<UniformGrid>();
    auto children = AddSizedChildren(*grid, { { 10, 10 }, { 10, 10 }, { 10, 10 }, { 10, 10 }, { 10, 10 } });
    children[1]->SetIsVisible(false);
    Layout(*grid, Size { kInfinity, kInfinity }, Size { 40, 40 });
    EXPECT_EQ(grid->GetDesiredSize(), (Size { 20, 20 })) << "four visible children make 2 x 2";
    // The hidden child gets an empty slot and the third child moves up into the second cell, at x
    // 20.
    EXPECT_EQ(children[1]->GetLastArrangeSlot(), (Rect { 0, 0, 0, 0 }));
    EXPECT_EQ(children[2]->GetLastArrangeSlot(), (Rect { 20, 0, 20, 20 }));
}

TEST(UniformGrid, RefusesNegativeCountsAndBadSpacings)
{
    auto grid = std::make_shared<UniformGrid>();
    // Compares the message as well as the exception type, so an invalid_argument with another text
    // does not pass as a refusal by validation.
    const auto refused = [&](auto&& write) {
        return ExceptionMessageOf<std::invalid_argument>(write) == "Property value failed validation.";
    };
    EXPECT_TRUE(refused([&] { grid->SetRows(-1); }));
    EXPECT_TRUE(refused([&] { grid->SetColumns(-1); }));
    EXPECT_TRUE(refused([&] { grid->SetValue(UniformGrid::FirstColumnProperty(), -1); }));
    EXPECT_TRUE(refused([&] { grid->SetRowSpacing(kInfinity); }));
    // NaN needs its own case, since comparisons such as "less than zero" are false for it.
    EXPECT_TRUE(refused([&] { grid->SetColumnSpacing(std::numeric_limits<double>::quiet_NaN()); }));
    EXPECT_TRUE(refused([&] { grid->SetColumnSpacing(-0.5); }));
}

} // namespace
} // namespace Tovalin::Testing
