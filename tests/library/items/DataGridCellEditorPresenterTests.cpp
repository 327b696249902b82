/*
 * Checks how the presenter hosts a cell editor: the editor becomes the child of a clip host, which
 * in turn is the presenter's one child, so an editor can be cut off at the viewport edge. The
 * fixture builds a window, a board and a presenter and runs one layout. Tests then set bounds or
 * an editor and lay out again before reading geometry. Swapping, clearing, focus and use from a
 * foreign thread are covered as well.
 */
#include "tests/library/items/DataGridTestSupport.h"

#include "tovalin/controls/KeyboardNavigation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace Tovalin::Testing {
namespace {

// A presenter at (0, 36) in a window, 400 by 264, as the grid's template
// places it below the header strip.
class DataGridCellEditorPresenterTest : public ::testing::Test {
protected:
    DataGridCellEditorPresenterTest()
    {
        board->Place(presenter, Rect { 0, 36, 400, 264 });
        window->SetPresentedRoot(board);
        window->AddLogicalChild(board);
        Layout();
    }

    // Runs measure and arrange and drains the queues in one call. Bounds read after a change to
    // the presenter are stale until this has run again.
    void Layout()
    {
        LayoutOptions options;
        options.measure = true;
        options.arrange = true;
        options.drainQueues = true;
        RunLayoutRounds(window->GetPresentationServices()->GetLayoutManager(), *window, Size { 960, 640 }, nullptr, options);
    }

    // Gives bounds in root coordinates, so expected values include the presenter's own offset of
    // 36.
    static Rect InRoot(const Visual& visual) { return visual.TransformRectToRoot(visual.GetLocalBounds()); }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<PlacementBoard> board = std::make_shared<PlacementBoard>();
    std::shared_ptr<DataGridCellEditorPresenter> presenter = std::make_shared<DataGridCellEditorPresenter>();
};

TEST_F(DataGridCellEditorPresenterTest, PlacesTheEditorOverTheCellClippedToTheViewport)
{
    auto editor = std::make_shared<Control>();
    // Both rectangles are relative to the presenter, and the cell is not relative to the viewport:
    // y 40 becomes 40 + 36 = 76 in the root, and the viewport's 30 becomes 66.
    presenter->CellBounds = Rect { 100, 40, 80, 24 };
    presenter->ViewportBounds = Rect { 0, 30, 150, 200 };
    presenter->SetEditor(editor);
    Layout();

    const auto host = presenter->GetClipHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(editor->GetVisualParent(), host.get());
    EXPECT_EQ(InRoot(*host), (Rect { 0, 66, 150, 200 }));
    EXPECT_EQ(InRoot(*editor), (Rect { 100, 76, 80, 24 }));
    EXPECT_TRUE(host->GetIsClipToBoundsEnabled());
    // The presenter is an overlay, so it asks for no space even while it holds an 80 by 24 editor.
    EXPECT_EQ(presenter->GetDesiredSize(), (Size { 0, 0 }));

    // The visible part takes the press; the clipped part and the rest of
    // the presenter are taken by neither panel.
    EXPECT_EQ(board->HitTest(Point { 120, 80 }), editor.get());
    // The editor spans x 100 to 180 but the viewport ends at 150, so 160 is in the clipped part;
    // (300, 200) is inside the presenter but outside the host.
    for (const Point point : { Point { 160, 80 }, Point { 300, 200 } }) {
        const Visual* hit = board->HitTest(point);
        EXPECT_NE(hit, editor.get()) << point.x;
        EXPECT_NE(hit, host.get()) << point.x;
        EXPECT_NE(hit, presenter.get()) << point.x;
    }
}

TEST_F(DataGridCellEditorPresenterTest, EveryEditorGetsAFreshClipHost)
{
    auto first = std::make_shared<Control>();
    auto second = std::make_shared<Control>();
    presenter->SetEditor(first);
    const auto firstHost = presenter->GetClipHost();
    // Makes the measure valid first; otherwise the check after the repeated SetEditor could not
    // show that nothing was invalidated.
    Layout();

    // The same editor again changes nothing, not even the measure.
    presenter->SetEditor(first);
    EXPECT_TRUE(presenter->IsMeasureValid());
    EXPECT_EQ(presenter->GetClipHost(), firstHost);

    presenter->SetEditor(second);
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    // The old host lets go of its editor too, so neither side of the replaced pair still refers to
    // the other.
    EXPECT_EQ(firstHost->GetEditor(), nullptr);
    ASSERT_NE(presenter->GetClipHost(), nullptr);
    EXPECT_NE(presenter->GetClipHost(), firstHost);
    EXPECT_EQ(second->GetVisualParent(), presenter->GetClipHost().get());
    EXPECT_EQ(presenter->GetChildCount(), 1U);

    presenter->ClearEditor();
    EXPECT_EQ(presenter->GetClipHost(), nullptr);
    EXPECT_EQ(presenter->GetChildCount(), 0U);
    EXPECT_EQ(second->GetVisualParent(), nullptr);
    Layout();
    EXPECT_EQ(presenter->GetDesiredSize(), (Size { 0, 0 }));
}

TEST_F(DataGridCellEditorPresenterTest, NeitherPanelTakesFocus)
{
    // An editor has to be set first, because without one there is no clip host to dereference
    // below.
    presenter->SetEditor(std::make_shared<Control>());
    for (Control* panel : { static_cast<Control*>(presenter.get()), static_cast<Control*>(presenter->GetClipHost().get()) }) {
        EXPECT_FALSE(panel->GetIsFocusable());
        EXPECT_FALSE(KeyboardNavigation::GetIsTabStop(*panel));
    }
}

TEST_F(DataGridCellEditorPresenterTest, RefusesAnotherThreadBeforeChangingAnything)
{
    auto editor = std::make_shared<Control>();
    std::string message;
    // The exception is caught inside the thread, since one that escaped a thread function would
    // end the process. The join comes before the message is read, so the two threads do not race
    // on it.
    std::thread([&] {
        try {
            presenter->SetEditor(editor);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_EQ(presenter->GetEditor(), nullptr);
    EXPECT_EQ(presenter->GetChildCount(), 0U);
}

} // namespace
} // namespace Tovalin::Testing
