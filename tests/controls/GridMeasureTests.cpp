/*
 * Runs Grid's measure pass on grids filled with probe children and compares what comes out: the
 * constraint a child was last given, the grid's desired size, and the actual sizes written to the
 * column and row definitions. A test builds the grid, adds probes with a content size and a cell,
 * calls Measure and reads the results back. A probe can also derive its size from the constraint
 * or run a callback while it is measured, which lets a test change the grid, or throw, in the
 * middle of a pass.
 */
#include "tovalin/controls/Grid.h"

#include "GridTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

using Testing::AddProbe;
using Testing::GridProbe;
using Testing::MakeGrid;

using Testing::kAuto;
using Testing::Pixel;
using Testing::Star;

// The comparison tolerates a few units in the last place and treats two infinities as equal, so it
// also serves constraints such as { 100, kInfinity }. A mismatch is reported at these lines, not
// at the caller's, and does not end the test.
void ExpectSizeEqual(const Size& actual, const Size& expected)
{
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

TEST(GridMeasure, WithoutDefinitionsEveryChildGetsTheWholeSpace)
{
    auto grid = std::make_shared<Grid>();
    auto first = AddProbe(*grid, Size { 10, 40 });
    // Column 3 and row 2 do not exist, so this child shares the one implicit cell with the first.
    // The desired size is then the maximum in each direction: 30 wide from this child, 40 high
    // from the other.
    auto second = AddProbe(*grid, Size { 30, 20 }, 3, 2);
    grid->Measure(Size { 100, 80 });
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 30, 40 });
    ExpectSizeEqual(first->LastConstraint(), Size { 100, 80 });
    ExpectSizeEqual(second->LastConstraint(), Size { 100, 80 });
}

TEST(GridMeasure, StarColumnsShareWhatAutoAndPixelColumnsLeave)
{
    auto grid = MakeGrid({ kAuto, Pixel(100), Star(1) }, { kAuto });
    auto automatic = AddProbe(*grid, Size { 60, 10 }, 0);
    auto pixel = AddProbe(*grid, Size { 150, 10 }, 1);
    auto star = AddProbe(*grid, Size { 120, 10 }, 2);
    grid->Measure(Size { 500, 300 });

    ExpectSizeEqual(automatic->LastConstraint(), Size { kInfinity, kInfinity });
    // The child wants 150, but a pixel column does not grow with its content, so the extra 50 is
    // missing from the desired size as well.
    ExpectSizeEqual(pixel->LastConstraint(), Size { 100, kInfinity });
    // The Auto column must be settled before this offer can be made: 500 - 60 - 100 leaves 340.
    ExpectSizeEqual(star->LastConstraint(), Size { 340, kInfinity });
    // The star column asks for its content, not for all it could have.
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 60 + 100 + 120, 10 });
    const auto columns = grid->GetColumnDefinitions();
    EXPECT_EQ(columns[0].GetActualSize(), 60.0);
    EXPECT_EQ(columns[1].GetActualSize(), 100.0);
    EXPECT_EQ(columns[2].GetActualSize(), 120.0);
}

TEST(GridMeasure, StarsOnAnInfiniteAxisSizeToContent)
{
    auto grid = MakeGrid({ Star(1), Star(2) }, {});
    auto first = AddProbe(*grid, Size { 30, 10 }, 0);
    auto second = AddProbe(*grid, Size { 50, 10 }, 1);
    // With no finite width to share out, the weights 1 and 2 play no part and the columns become
    // 30 and 50 wide. The height stays limited to 100 because the grid has no row definitions.
    grid->Measure(Size { kInfinity, 100 });
    ExpectSizeEqual(first->LastConstraint(), Size { kInfinity, 100 });
    ExpectSizeEqual(second->LastConstraint(), Size { kInfinity, 100 });
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 80, 10 });
}

TEST(GridMeasure, CellPositionsAndSpansAreClampedToTheGrid)
{
    struct Case {
        int column;
        int columnSpan;
        double expectedWidth;
    };
    const Case cases[] = {
        { 5, 1, 30 },  // the last column
        { 1, 10, 50 }, // columns 1 and 2
        { 0, 3, 60 },
    };
    for (const Case& c : cases) {
        auto grid = MakeGrid({ Pixel(10), Pixel(20), Pixel(30) }, { Pixel(5) });
        // A start past the end moves to the last column, so 5 becomes 2, and a span is cut at the
        // edge, so 10 columns from column 1 cover 20 + 30 = 50. Row 7 with a span of 4 shrinks to
        // the single row, which gives the height of 5.
        auto probe = AddProbe(*grid, Size { 1, 1 }, c.column, 7, c.columnSpan, 4);
        grid->Measure(Size { 500, 500 });
        ExpectSizeEqual(probe->LastConstraint(), Size { c.expectedWidth, 5 });
    }
}

TEST(GridMeasure, StarRowOfWeightZeroSizesToContent)
{
    auto grid = MakeGrid({}, { Star(0), Star(1) });
    auto probe = AddProbe(*grid, Size { 10, 25 }, 0, 0);
    grid->Measure(Size { 100, 100 });
    // The row of weight 0 is measured like an Auto row, with unlimited height, although the grid
    // itself has only 100 to give.
    ExpectSizeEqual(probe->LastConstraint(), Size { 100, kInfinity });
    EXPECT_EQ(grid->GetRowDefinition(0).GetActualSize(), 25.0);
}

TEST(GridMeasure, SpacingIsAddedBetweenColumnsOnly)
{
    auto grid = MakeGrid({ Pixel(50), Pixel(50), Pixel(50), Pixel(50) }, { Pixel(10), Pixel(10) });
    grid->SetColumnSpacing(10);
    grid->SetRowSpacing(4);
    auto spanning = AddProbe(*grid, Size { 1, 1 }, 1, 0, 3, 2);
    grid->Measure(Size { 1000, 1000 });
    // A span includes the gaps it crosses but not those at its outer edges: three columns of 50
    // with two gaps of 10, and two rows of 10 with one gap of 4.
    ExpectSizeEqual(spanning->LastConstraint(), Size { 150 + 20, 20 + 4 });
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 200 + 30, 20 + 4 });
}

TEST(GridMeasure, SpanningChildGrowsTheAutoColumnsItCrosses)
{
    auto grid = MakeGrid({ kAuto, kAuto, Pixel(30) }, {});
    grid->SetColumnSpacing(10);
    AddProbe(*grid, Size { 40, 5 }, 0);
    AddProbe(*grid, Size { 20, 5 }, 1);
    AddProbe(*grid, Size { 150, 5 }, 0, 0, 2);
    AddProbe(*grid, Size { 500, 5 }, 2);
    // The gap inside the span counts towards the 150, so the two Auto columns must supply 140.
    // They start at 40 and 20; the lower one rises to 40 first, then both rise to 70. The child of
    // 500 leaves the pixel column at 30.
    grid->Measure(Size { kInfinity, kInfinity });
    const auto columns = grid->GetColumnDefinitions();
    EXPECT_DOUBLE_EQ(columns[0].GetActualSize(), 70.0);
    EXPECT_DOUBLE_EQ(columns[1].GetActualSize(), 70.0);
    EXPECT_DOUBLE_EQ(columns[2].GetActualSize(), 30.0);
}

TEST(GridMeasure, MinimumAboveMaximumActsAsTheMaximum)
{
    auto grid = std::make_shared<Grid>();
    GridDefinition limited(GridLength::Auto());
    limited.Minimum = 50;
    limited.SetMaximum(20);
    grid->AddColumnDefinition(std::move(limited));
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    AddProbe(*grid, Size { 80, 5 }, 0);
    AddProbe(*grid, Size { 50, 5 }, 1);
    AddProbe(*grid, Size { 200, 5 }, 0, 0, 2);
    // The effective limit of the first column is 50, so neither its own child of 80 nor the
    // spanning child can push it further. The second column takes the rest of the span: 200 - 50 =
    // 150.
    grid->Measure(Size { kInfinity, kInfinity });
    const auto columns = grid->GetColumnDefinitions();
    EXPECT_DOUBLE_EQ(columns[0].GetActualSize(), 50.0);
    EXPECT_DOUBLE_EQ(columns[1].GetActualSize(), 150.0);
}

// A child in a star row and an auto column, another in a star column and an
// auto row: each direction depends on the other.
TEST(GridMeasure, CyclicAutoAndStarCellsSettle)
{
    auto grid = MakeGrid({ kAuto, Star(1) }, { kAuto, Star(1) });
    auto starRow = AddProbe(*grid, Size { 30, 40 }, 0, 1);
    auto starColumn = AddProbe(*grid, Size { 50, 20 }, 1, 0);
    grid->Measure(Size { 200, 200 });
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 80, 60 });
    // The last constraints must come from the settled sizes: the Auto row needs 20, which leaves
    // 200 - 20 = 180, and the Auto column needs 30, which leaves 200 - 30 = 170.
    ExpectSizeEqual(starRow->LastConstraint(), Size { kInfinity, 180 });
    ExpectSizeEqual(starColumn->LastConstraint(), Size { 170, kInfinity });
}

TEST(GridMeasure, CyclicLoopStopsWhenSizesKeepChanging)
{
    auto grid = MakeGrid({ kAuto, Star(1) }, { kAuto, Star(1) });
    auto starRow = AddProbe(*grid, Size {}, 0, 1);
    auto starColumn = AddProbe(*grid, Size {}, 1, 0);
    // Never settles: every measure of the first asks for more width, which
    // changes the star column, the auto row and so the star row again.
    int growth = 0;
    starRow->sizeFor = [&](Size) { return Size { 10.0 + ++growth, 10 }; };
    // The height depends on the width offered, which closes the cycle: an Auto column of 11 leaves
    // 389 here, and the child then asks for about 2.57.
    starColumn->sizeFor = [](Size constraint) { return Size { 10, 1000.0 / constraint.width }; };
    grid->Measure(Size { 400, 400 });
    // The bounds prove that the grid repeats the measure and that it gives up; they leave the
    // exact number of passes open.
    EXPECT_GE(starRow->constraints.size(), 3U);
    EXPECT_LE(starRow->constraints.size(), 10U);
}

TEST(GridMeasure, ChildRemovedDuringMeasureTakesNoFurtherPart)
{
    auto grid = MakeGrid({ kAuto, kAuto }, {});
    auto remover = AddProbe(*grid, Size { 10, 10 }, 0);
    auto removed = AddProbe(*grid, Size { 90, 90 }, 1);
    // The remover is measured before its sibling, so the sibling leaves the grid while the pass
    // still has it ahead. Its column must then add nothing, which keeps the desired width at 10.
    remover->onMeasure = [&] { grid->RemoveChild(*removed); };
    grid->Measure(Size { 500, 500 });
    EXPECT_TRUE(removed->constraints.empty());
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 10, 10 });
}

TEST(GridMeasure, DefinitionsChangedDuringMeasureAreNotWrittenBack)
{
    auto grid = MakeGrid({ kAuto }, {});
    auto probe = AddProbe(*grid, Size { 40, 10 });
    probe->onMeasure = [&] {
        // Without this check each pass would add another column, and the second Measure would not
        // settle.
        if (grid->GetColumnDefinitions().size() == 1)
            grid->AddColumnDefinition(GridDefinition(Pixel(5)));
    };
    grid->Measure(Size { 100, 100 });
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 40, 10 });
    // The running pass finishes with the one column it started with, so the desired width is 40.
    // Its sizes no longer match the changed definitions, so none are stored and the grid stays
    // invalid.
    EXPECT_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 0.0);
    EXPECT_FALSE(grid->IsMeasureValid());

    // The constraint is the same as before; the grid measures again because it was left invalid.
    // Now both columns count: 40 + 5 = 45.
    grid->Measure(Size { 100, 100 });
    EXPECT_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 40.0);
    ExpectSizeEqual(grid->GetDesiredSize(), Size { 45, 10 });
}

TEST(GridMeasure, FailedMeasureKeepsTheEarlierResults)
{
    auto grid = MakeGrid({ kAuto }, { kAuto });
    auto probe = AddProbe(*grid, Size { 40, 10 });
    grid->Measure(Size { 100, 100 });
    probe->contentSize = Size { 70, 10 };
    probe->onMeasure = [] { throw std::runtime_error("measure failed"); };
    probe->InvalidateMeasure();
    EXPECT_THROW(grid->Measure(Size { 100, 100 }), std::runtime_error);
    // The content already wants 70 when the pass throws, so a 40 here shows that sizes reach the
    // definitions only after the children have been measured successfully.
    EXPECT_EQ(grid->GetColumnDefinitions()[0].GetActualSize(), 40.0);
    EXPECT_EQ(grid->GetRowDefinition(0).GetActualSize(), 10.0);
}

// Small grids keep their lists in the call, medium ones in the grid, large
// ones in storage made for the call: none of this shows in the results.
TEST(GridMeasure, ResultsDoNotDependOnWhereTheListsLive)
{
    struct Case {
        std::size_t columns;
        std::size_t children;
    };
    // The totals differ by case. With 3 columns and 2 children the widths are 1, 2 and 0, so the
    // grid needs 3. With 70 columns and 300 children, column c holds only children of width c % 7
    // + 1, because 70 is a multiple of 7, and the sum is 10 * 28 = 280.
    const Case cases[] = { { 3, 2 }, { 5, 2 }, { 5, 40 }, { 65, 2 }, { 70, 300 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.children << " children");
        auto grid = std::make_shared<Grid>();
        for (std::size_t column = 0; column < c.columns; ++column)
            grid->AddColumnDefinition(GridDefinition(column == 0 ? Star(1) : kAuto));
        std::vector<double> widest(c.columns, 0.0);
        for (std::size_t index = 0; index < c.children; ++index) {
            const std::size_t column = index % c.columns;
            const double width = static_cast<double>(index % 7 + 1);
            AddProbe(*grid, Size { width, 2 }, static_cast<int>(column));
            widest[column] = std::max(widest[column], width);
        }
        // Twice, so that a reused list must not carry anything over.
        for (int round = 0; round < 2; ++round) {
            grid->InvalidateMeasure();
            // The width of 10000 is far above any total here, so the star column is never short of
            // space and ends at its content like the Auto columns.
            grid->Measure(Size { 10000, 100 });
            double expectedWidth = 0.0;
            for (std::size_t column = 0; column < c.columns; ++column) {
                expectedWidth += widest[column];
                // Exact comparison works because the widths are small whole numbers. A column
                // without children must come out as 0, which would expose a value left over from
                // an earlier round.
                EXPECT_EQ(grid->GetColumnDefinitions()[column].GetActualSize(), widest[column]);
            }
            ExpectSizeEqual(grid->GetDesiredSize(), Size { expectedWidth, 2 });
        }
    }
}

} // namespace
} // namespace Tovalin
