/*
 * Checks the grid's smaller building blocks without laying anything out: column properties, edit
 * results and pending edits, sort arguments, cell indexes and the grid's own defaults. Two kinds
 * of refusal recur. Some values are corrected quietly, such as a negative border side, and others
 * throw and leave the previous value in place, so those tests read the property again after the
 * exception. MessageOf turns an expected exception into its text for comparison.
 */
#include "tests/library/items/DataGridTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

constexpr double kColumnInfinity = std::numeric_limits<double>::infinity();
constexpr double kColumnNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the exception's text as a copy, since the exception is gone once the handler ends. If
// nothing is thrown the fixed text makes the comparison fail, and an exception of another type
// passes through and fails the test. The type has to be named by the caller, as it cannot be
// deduced from the argument.
template <class Exception>
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return "no exception";
}

TEST(DataGridColumn, StartsWithItsDefaults)
{
    ScriptedColumn column;
    EXPECT_EQ(column.GetHeader(), "");
    // Without any setting a column shares the leftover space with weight 1; the limits below, 40
    // and infinity, apply to whatever width results.
    EXPECT_EQ(column.GetWidth(), GridLength::Star(1.0));
    EXPECT_EQ(column.GetMinWidth(), 40.0);
    EXPECT_EQ(column.GetMaxWidth(), kColumnInfinity);
    EXPECT_TRUE(column.GetCanUserResize());
    EXPECT_FALSE(column.GetCanUserSort());
    EXPECT_EQ(column.GetSortDirection(), DataGridSortDirection::None);
    EXPECT_EQ(column.GetHeaderHorizontalContentAlignment(), HorizontalAlignment::Left);
    EXPECT_STREQ(DataGridColumn::MaxWidthProperty().QualifiedName(), "Tovalin::DataGridColumn.MaxWidth");
}

TEST(DataGridColumn, MaxWidthNeverFallsBelowMinWidth)
{
    ScriptedColumn column;
    column.SetMaxWidth(50);
    column.SetMinWidth(100);
    // The effective maximum is the larger of the two limits, here max(50, 100) = 100. The 50 is
    // kept underneath and shows again once the minimum drops to 20.
    EXPECT_EQ(column.GetMaxWidth(), 100.0);
    column.SetMinWidth(20);
    EXPECT_EQ(column.GetMaxWidth(), 50.0);
}

TEST(DataGridColumn, RefusesWidthsThatBreakTheirRules)
{
    ScriptedColumn column;
    // Moves the width away from its default, so the later check can tell a kept value from one
    // that was reset.
    column.SetWidth(GridLength::Auto());
    EXPECT_EQ(column.GetWidth(), GridLength::Auto());
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { column.SetWidth(GridLength(0.0, GridUnitType::Star)); }),
        "DataGrid column width must be finite and non-negative, and a star weight must be positive.");
    EXPECT_EQ(column.GetWidth(), GridLength::Auto());
    // Zero is refused as a star weight but accepted as a fixed width.
    column.SetWidth(GridLength(0.0));
    EXPECT_EQ(column.GetWidth(), GridLength(0.0));

    // The limits are checked by the property system and keep their values.
    for (const double bad : { -1.0, kColumnNaN, kColumnInfinity }) {
        EXPECT_ANY_THROW(column.SetMinWidth(bad)) << bad;
        EXPECT_EQ(column.GetMinWidth(), 40.0);
    }
    // Infinity is left out of this list because it is a legal maximum, and the default one; for
    // the minimum it is refused.
    for (const double bad : { -1.0, kColumnNaN }) {
        EXPECT_ANY_THROW(column.SetMaxWidth(bad)) << bad;
        EXPECT_EQ(column.GetMaxWidth(), kColumnInfinity);
    }
}

TEST(DataGridEditResult, DefaultsToCommittedAndNamesItsKind)
{
    const DataGridEditResult committed;
    EXPECT_EQ(committed.Kind, DataGridEditResultKind::Committed);
    EXPECT_FALSE(committed.IsRejected());
    EXPECT_FALSE(committed.IsPending());
    EXPECT_EQ(committed.GetPendingEdit(), nullptr);
    const auto edit = std::make_shared<DataGridPendingEdit>();
    // The kind and the pending edit are given separately, and the result hands back the same
    // shared edit it was built with.
    const DataGridEditResult pending(DataGridEditResultKind::Pending, "", edit);
    EXPECT_TRUE(pending.IsPending());
    EXPECT_EQ(pending.GetPendingEdit(), edit);
    EXPECT_TRUE(DataGridEditResult(DataGridEditResultKind::Rejected, "No", nullptr).IsRejected());
}

TEST(DataGridPendingEdit, OnCompletedHandsTheCallbackToAttach)
{
    ControlledCommit commit;
    // With an outcome set beforehand the callback runs during OnCompleted itself, so code that
    // attaches one must be ready for an answer before the call returns.
    commit.immediate = DataGridEditOutcome { true, "" };
    bool delivered = false;
    commit.edit->OnCompleted([&](DataGridEditOutcome outcome) { delivered = outcome.Committed; });
    EXPECT_TRUE(delivered);

    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { commit.edit->OnCompleted({}); }),
        "A pending DataGrid edit requires a completion callback.");
    // Still 1 after two calls: the empty callback was refused before it reached the attach
    // function.
    EXPECT_EQ(commit.attaches, 1);
    DataGridPendingEdit bare;
    // An edit without an attach function throws when a callback is added, whereas Cancel without a
    // cancel function does nothing.
    EXPECT_THROW(bare.OnCompleted([](DataGridEditOutcome) {}), std::bad_function_call);
    bare.Cancel();
    commit.edit->Cancel();
    EXPECT_EQ(commit.cancels, 1);
}

TEST(DataGridSortEventArgs, RequiresAColumn)
{
    // The null column is refused in the constructor, so a handler can use GetColumn without a null
    // check.
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { DataGridSortEventArgs args(nullptr, 0, DataGridSortDirection::Ascending); }),
        "A DataGrid sort request requires a column.");
    const auto column = std::make_shared<ScriptedColumn>();
    const DataGridSortEventArgs args(column, 2, DataGridSortDirection::Descending);
    EXPECT_EQ(args.GetColumn(), column);
    EXPECT_EQ(args.GetColumnIndex(), 2U);
    EXPECT_EQ(args.GetDirection(), DataGridSortDirection::Descending);
}

TEST(DataGridCellIndex, EqualOnlyWhenRowAndColumnAre)
{
    // A default index is row -1 with NoColumn, the value that stands for no cell, and the grid
    // reports it while nothing is edited.
    EXPECT_EQ(DataGridCellIndex {}, (DataGridCellIndex { -1, DataGridCellIndex::NoColumn }));
    EXPECT_NE((DataGridCellIndex { 1, 0 }), (DataGridCellIndex { 1, 2 }));
    EXPECT_NE((DataGridCellIndex { 0, 2 }), (DataGridCellIndex { 1, 2 }));
    // Boxed, the values compare the same way.
    EXPECT_TRUE(ValueBox::Box(DataGridCellIndex { 1, 2 }) == ValueBox::Box(DataGridCellIndex { 1, 2 }));
    // Boxes are compared by the values inside them; the two boxes above are separate and still
    // equal.
    EXPECT_FALSE(ValueBox::Box(DataGridCellIndex { 1, 0 }) == ValueBox::Box(DataGridCellIndex { 1, 2 }));
}

TEST(DataGrid, PropertiesStartAtTheirDefaults)
{
    DataGrid grid;
    EXPECT_EQ(grid.GetColumnHeaderHeight(), 36.0);
    const Thickness padding = grid.GetCellPadding();
    EXPECT_EQ(padding.left, 12.0);
    EXPECT_EQ(padding.top, 0.0);
    EXPECT_EQ(padding.right, 12.0);
    EXPECT_EQ(grid.GetValue<std::shared_ptr<Brush>>(DataGrid::AlternatingRowBackgroundProperty()), nullptr);
    EXPECT_EQ(grid.GetValue<std::shared_ptr<Brush>>(DataGrid::SelectedRowBackgroundProperty()), nullptr);
    EXPECT_STREQ(DataGrid::ColumnHeaderHeightProperty().QualifiedName(), "Tovalin::DataGrid.ColumnHeaderHeight");

    // Not editing: the four edit properties read as no edit.
    EXPECT_EQ(DataGrid::EditingCellProperty().GetDirectValue(grid).Unbox<DataGridCellIndex>(), DataGridCellIndex {});
    EXPECT_EQ(DataGrid::EditErrorProperty().GetDirectValue(grid).Unbox<std::string>(), "");
    EXPECT_FALSE(DataGrid::IsEditingProperty().GetDirectValue(grid).Unbox<bool>());
    EXPECT_FALSE(DataGrid::IsEditCommitPendingProperty().GetDirectValue(grid).Unbox<bool>());
    EXPECT_EQ(DataGrid::EditingCellProperty().DefaultValue(), DataGridCellIndex {});

    ScriptedColumn notAGrid;
    // A direct property checks the object's type before reading, so a column passed as the owner
    // gives an exception and not a misread.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { DataGrid::IsEditingProperty().GetDirectValue(notAGrid); }),
        "Direct property cannot be read from this object type.");
}

TEST(DataGrid, HeaderBorderSidesBelowZeroBecomeZero)
{
    DataGrid grid;
    // Each side is corrected separately: -1 and NaN become 0 while 2 and 3 pass unchanged, and no
    // exception is thrown.
    grid.SetColumnHeaderBorderThickness(Thickness { -1, 2, kColumnNaN, 3 });
    const Thickness thickness = grid.GetColumnHeaderBorderThickness();
    EXPECT_EQ(thickness.left, 0.0);
    EXPECT_EQ(thickness.top, 2.0);
    EXPECT_EQ(thickness.right, 0.0);
    EXPECT_EQ(thickness.bottom, 3.0);
}

TEST(DataGrid, HeaderHeightMustBeFiniteAndPositive)
{
    DataGrid grid;
    for (const double bad : { 0.0, -4.0, kColumnInfinity, kColumnNaN }) {
        EXPECT_ANY_THROW(grid.SetColumnHeaderHeight(bad)) << bad;
        // Read inside the loop, so that a bad value that was stored is reported for the attempt
        // that caused it.
        EXPECT_EQ(grid.GetColumnHeaderHeight(), 36.0);
    }
    grid.SetColumnHeaderHeight(28);
    EXPECT_EQ(grid.GetColumnHeaderHeight(), 28.0);
}

TEST(DataGrid, NamesItsPartsAndSortEvent)
{
    // The part names are interned, so they are turned back into strings here. A template finds its
    // parts by these texts, so changing one breaks templates that use it.
    EXPECT_EQ(StringInterner::GetString(DataGrid::ColumnHeadersPresenterPartName()), "PART_ColumnHeadersPresenter");
    EXPECT_EQ(StringInterner::GetString(DataGrid::CellEditorPresenterPartName()), "PART_CellEditorPresenter");
    EXPECT_EQ(StringInterner::GetString(DataGrid::ScrollViewerPartName()), "PART_ScrollViewer");
    EXPECT_EQ(DataGrid::SortRequestedEvent()->GetName(), "DataGrid.SortRequested");
    // Repeated calls must return the same event, because a handler is subscribed through one call
    // and the event may be raised through another.
    EXPECT_EQ(DataGrid::SortRequestedEvent(), DataGrid::SortRequestedEvent());
}

} // namespace
} // namespace Tovalin::Testing
