/*
 * Drives the column header strip with pointer input and checks the sort requests, column resizing,
 * hover state and drawing that result. The fixture makes the columns sortable and subscribes a
 * handler that logs each request and writes the direction back to the column, which is what the
 * next click starts from. The tests rely on three columns, 100 wide each, in a strip 400 by 36, so
 * an x position picks the column: 150 is column 1 and 390 is past the last one. Drawing is checked
 * through the operations a recording context collects.
 */
#include "tests/library/items/DataGridTestSupport.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

constexpr Color kHeaderBlack = Color::FromArgb(255, 0, 0, 0);

// Records every sort request and, like a real handler, sets the column's
// direction as asked.
class DataGridHeaders : public DataGridFixture {
protected:
    DataGridHeaders()
    {
        // Sorting by the user is off by default on a column, so without this loop no click would
        // raise a request.
        for (const auto& column : columns)
            column->SetCanUserSort(true);
        sortHandler = grid->SubscribeHandler(DataGrid::SortRequestedEvent(), [this](LogicalObject&, RoutedEventArgs& args) {
            auto& sort = static_cast<DataGridSortEventArgs&>(args);
            requests.push_back(sort.GetDirection());
            requestedColumns.push_back(sort.GetColumnIndex());
            // The next request is derived from the column's current direction. Without this write
            // the column would stay at None and repeated clicks would not alternate.
            sort.GetColumn()->SetSortDirection(sort.GetDirection());
        });
    }

    std::vector<DataGridSortDirection> requests;
    std::vector<std::size_t> requestedColumns;
    // Declared after the vectors, so it is destroyed before them, and the handler writes to both.
    Subscription sortHandler;
};

TEST_F(DataGridHeaders, ClicksAlternateTheRequestedDirection)
{
    // Column 1 starts at None, so three clicks ask for Ascending, Descending and Ascending.
    Click(150);
    Click(150);
    Click(150);
    EXPECT_EQ(requests,
        (std::vector { DataGridSortDirection::Ascending, DataGridSortDirection::Descending, DataGridSortDirection::Ascending }));
    EXPECT_EQ(requestedColumns, (std::vector<std::size_t> { 1, 1, 1 }));
    // From Descending, set by someone else, the next request is Ascending too.
    columns[2]->SetSortDirection(DataGridSortDirection::Descending);
    Click(250);
    EXPECT_EQ(requests.back(), DataGridSortDirection::Ascending);
}

TEST_F(DataGridHeaders, ClicksThatMayNotSortRaiseNothing)
{
    // Pressed on one header, released over another.
    RaisePointer(Visual::PointerPressedEvent(), 150);
    RaisePointer(Visual::PointerReleasedEvent(), 250);
    // A column that cannot sort, clicked during an open edit: the edit stays.
    columns[0]->SetCanUserSort(false);
    // Opens the edit in the very column that is clicked next. The commit count of 0 then shows
    // that a header which may not sort does not even try to commit.
    const auto editor = Begin({ 0, 0 });
    Click(50);
    EXPECT_TRUE(grid->GetIsEditing());
    EXPECT_EQ(columns[0]->commitCalls, 0);
    // The right button never sorts.
    RaisePointer(Visual::PointerPressedEvent(), 250, PointerButton::Right);
    RaisePointer(Visual::PointerReleasedEvent(), 250, PointerButton::Right);
    // One check covers the three attempts above, as nothing clears the list between them.
    EXPECT_TRUE(requests.empty());
}

TEST_F(DataGridHeaders, AClickCommitsTheOpenEditFirstAndWaitsForAPendingOne)
{
    Begin();
    ControlledCommit commit;
    // Makes the commit's outcome depend on the test: it stays pending until Complete is called
    // below.
    columns[0]->commit = [&](const ContentValue&, Control&) { return commit.Result(); };
    Click(150);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(grid->GetIsEditCommitPending());
    Click(150);
    EXPECT_TRUE(requests.empty());
    // The second click found a commit already pending and did not start another.
    EXPECT_EQ(columns[0]->commitCalls, 1);
    commit.Complete({ true, "" });
    Click(150);
    // Exactly one request: the two clicks made before the commit completed were dropped, not
    // queued. A replay would have left more entries here.
    EXPECT_EQ(requests, (std::vector { DataGridSortDirection::Ascending }));
}

TEST_F(DataGridHeaders, DraggingAGripResizesByTheDistanceInTheFlowDirection)
{
    struct Case {
        FlowDirection flow;
        double grip;
        double width;
    };
    // Column A's trailing edge: x 100 left to right, x 300 right to left.
    const Case cases[] = { { FlowDirection::LeftToRight, 100, 130 }, { FlowDirection::RightToLeft, 300, 70 } };
    for (const Case& c : cases) {
        grid->SetFlowDirection(c.flow);
        // The first case leaves the column at 130, so the start width has to be restored before
        // the next one.
        columns[0]->SetWidth(GridLength(100));
        Layout();
        // The press is 3 units off the edge on purpose. The width follows the distance moved, 33 -
        // 3 = 30, and does not jump to the pointer, which would give 133.
        EXPECT_TRUE(RaisePointer(Visual::PointerPressedEvent(), c.grip + 3));
        EXPECT_EQ(Headers()->GetResizingColumn(), std::optional<std::size_t>(0));
        EXPECT_TRUE(RaisePointer(Visual::PointerMovedEvent(), c.grip + 33));
        RaisePointer(Visual::PointerReleasedEvent(), c.grip + 33);
        EXPECT_EQ(columns[0]->GetWidth(), GridLength(c.width));
        EXPECT_EQ(Headers()->GetResizingColumn(), std::nullopt);
    }
    // A press on a grip never ends in a sort request.
    EXPECT_TRUE(requests.empty());
}

TEST_F(DataGridHeaders, LosingTheCaptureEndsTheDragAndKeepsTheWidth)
{
    // Column 1 ends at 200, so this press starts a drag and the move to 220 makes it 120 wide.
    RaisePointer(Visual::PointerPressedEvent(), 200);
    RaisePointer(Visual::PointerMovedEvent(), 220);
    RaisePointer(Visual::PointerCaptureLostEvent(), 220);
    EXPECT_EQ(Headers()->GetResizingColumn(), std::nullopt);
    EXPECT_EQ(Headers()->GetCursor()->GetStandardId(), 0);
    RaisePointer(Visual::PointerMovedEvent(), 260);
    // The move to 260 came after the capture was lost; had the drag still been active, the width
    // would be 160.
    EXPECT_EQ(columns[1]->GetWidth(), GridLength(120));
}

TEST_F(DataGridHeaders, HoverFollowsThePointerAndShowsTheResizeCursorOnGrips)
{
    struct Case {
        double x;
        std::optional<std::size_t> hovered;
        std::int32_t cursor;
    };
    // 98 is within 5 units of the edge at 100, so it counts as a grip while column 0 is still
    // hovered. 390 is inside the strip but beyond the last header, which ends at 300.
    const Case cases[] = { { 50, 0, 0 }, { 98, 0, 5 }, { 150, 1, 0 }, { 390, std::nullopt, 0 } };
    for (const Case& c : cases) {
        EXPECT_FALSE(RaisePointer(Visual::PointerMovedEvent(), c.x)) << c.x;
        EXPECT_EQ(Headers()->GetHoveredColumn(), c.hovered) << c.x;
        EXPECT_EQ(Headers()->GetCursor()->GetStandardId(), c.cursor) << c.x;
    }
    // The last case left no column hovered, so the pointer goes back over a header to give the
    // exit something to clear.
    RaisePointer(Visual::PointerMovedEvent(), 150);
    RaisePointer(Visual::PointerExitedEvent(), 150);
    EXPECT_EQ(Headers()->GetHoveredColumn(), std::nullopt);
}

TEST_F(DataGridHeaders, DrawsTextAndSortGlyphsBlackWithoutAForeground)
{
    columns[0]->SetSortDirection(DataGridSortDirection::Ascending);
    columns[1]->SetSortDirection(DataGridSortDirection::Descending);
    RecordingDrawingContext context;
    Headers()->Render(context);
    std::vector<std::string> glyphs;
    for (const auto& operation : context.operations) {
        // The strings drawn through DrawText are the sort arrows; header captions arrive as glyph
        // runs, hence the two separate colour checks.
        if (operation.Name == "DrawText") {
            glyphs.push_back(operation.Label);
            EXPECT_EQ(operation.Solid, kHeaderBlack);
        }
        if (operation.Name == "DrawGlyphRun") {
            EXPECT_EQ(operation.Solid, kHeaderBlack);
        }
    }
    // UTF-8 for the up and down arrows, in column order. The third column is unsorted and adds
    // none.
    EXPECT_EQ(glyphs, (std::vector<std::string> { "\xE2\x86\x91", "\xE2\x86\x93" }));
    EXPECT_EQ(context.GetSaveCount(), 0);
}

TEST_F(DataGridHeaders, DrawsBandsClippedWithBordersAndHover)
{
    const auto border = SolidColorBrush::Create(Color::FromArgb(255, 1, 2, 3));
    const auto hover = SolidColorBrush::Create(Color::FromArgb(255, 4, 5, 6));
    const auto foreground = SolidColorBrush::Create(Color::FromArgb(255, 7, 8, 9));
    grid->SetValue(DataGrid::ColumnHeaderBorderBrushProperty(), std::shared_ptr<Brush>(border));
    grid->SetValue(DataGrid::ColumnHeaderPointerOverBackgroundProperty(), std::shared_ptr<Brush>(hover));
    grid->SetColumnHeaderBorderThickness(Thickness { 0, 0, 1, 2 });
    TextElement::SetForeground(*grid, foreground);
    // A sorted column is needed so that an arrow is drawn; otherwise the foreground check in the
    // loop would have nothing to test.
    columns[2]->SetSortDirection(DataGridSortDirection::Ascending);
    RaisePointer(Visual::PointerMovedEvent(), 150);

    RecordingDrawingContext context;
    Headers()->Render(context);
    std::vector<Rect> clips;
    std::vector<Rect> borders;
    std::vector<Rect> hovers;
    for (const auto& operation : context.operations) {
        if (operation.Name == "PushClip")
            clips.push_back(operation.Bounds);
        // Fills are told apart by brush identity, not by colour, so the brushes must be the same
        // objects that were set on the grid.
        if (operation.Name == "FillRectangle" && operation.Paint == border.get())
            borders.push_back(operation.Area);
        if (operation.Name == "FillRectangle" && operation.Paint == hover.get())
            hovers.push_back(operation.Area);
        if (operation.Name == "DrawText") {
            EXPECT_EQ(operation.Paint, foreground.get());
        }
    }
    // One scrollable band, then each header inside it.
    EXPECT_EQ(clips, (std::vector<Rect> { { 0, 0, 400, 36 }, { 0, 0, 100, 36 }, { 100, 0, 100, 36 }, { 200, 0, 100, 36 } }));
    EXPECT_EQ(hovers, (std::vector<Rect> { { 100, 0, 100, 36 } }));
    // The right side of 1 is drawn inside each header, at 99, 199 and 299. The bottom side of 2 is
    // one line across the whole strip, from 36 - 2 = 34, including the empty part past the last
    // header.
    EXPECT_EQ(borders, (std::vector<Rect> { { 99, 0, 1, 36 }, { 199, 0, 1, 36 }, { 299, 0, 1, 36 }, { 0, 34, 400, 2 } }));
}

TEST_F(DataGridHeaders, HeaderLayoutsNeedAColumn)
{
    EXPECT_NE(grid->CreateColumnHeaderLayout(2), nullptr);
    try {
        // Three columns make 2 the last valid index, so 3 is the first one to be refused.
        grid->CreateColumnHeaderLayout(3);
        FAIL() << "a layout for a missing column";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
}

TEST(DataGridColumnHeadersPresenter, OutsideAGridMeasuresToTheDefaultAndDrawsNothing)
{
    DataGridColumnHeadersPresenter presenter;
    presenter.Measure(Size { 300, 100 });
    EXPECT_EQ(presenter.GetDesiredSize(), (Size { 300, 36 }));
    // With unbounded width the presenter asks for 0, since a desired size must not be infinite;
    // the height stays at 36 either way.
    presenter.Measure(Size { std::numeric_limits<double>::infinity(), 100 });
    EXPECT_EQ(presenter.GetDesiredSize(), (Size { 0, 36 }));
    RecordingDrawingContext context;
    presenter.Render(context);
    EXPECT_TRUE(context.operations.empty());
    EXPECT_TRUE(presenter.GetIsClipToBoundsEnabled());
    EXPECT_EQ(presenter.GetCursor()->GetStandardId(), 0);
}

} // namespace
} // namespace Tovalin::Testing
