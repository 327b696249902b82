/*
 * Drives a started session controller with fake services and checks what it does to the marks as a
 * whole: undo and redo across displays, fading, hiding, boards and clearing. Strokes enter through
 * a canvas or straight into a display's document, and results are read back from the documents,
 * the toolbar and the settings. Time moves only through AdvanceMilliseconds, and the number of
 * pending delayed calls shows whether a fade timer is running.
 */
#include "app/session/InkSessionController.h"

#include "app/canvas/InkSurface.h"
#include "app/toolbar/InkToolbarWindow.h"
#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/WindowTestApplication.h"

#include <gtest/gtest.h>

#include <string>

namespace Scrivlet {
namespace {

using Testing::MakePenStroke;

class InkSessionHistoryControllerTest : public ::testing::Test {
protected:
    // The controller is started before each test body, so every test can count on canvases for
    // displays A and B and on a toolbar.
    void SetUp() override { session.controller->Start(); }

    // A stroke finished on the display's canvas, as its surface hands it over.
    void Draw(const std::string& displayId) { ASSERT_TRUE(session.Canvas(displayId).AddStroke(MakePenStroke(10, 10))); }

    // A stroke that fades as the session's mode says, added to the document before the session plans the fade.
    void DrawFading(const std::string& displayId)
    {
        // The stroke's fade is measured from Now() at this call, so the times a test advances by
        // count from here. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(session.Document(displayId).AddStroke(MakePenStroke(10, 10), session.controller->FadeMode(),
            session.Now()));
        session.controller->UpdateFade();
    }

    Testing::InkSessionWithFakeServices session;
};

TEST_F(InkSessionHistoryControllerTest, UndoAndRedoFollowTheSessionOrderAndReachTheToolbar)
{
    InkSessionController& controller = *session.controller;
    Draw("A");
    Draw("B");
    EXPECT_TRUE(controller.Toolbar()->UndoButton()->GetIsEnabled());

    // Undo follows drawing order across displays, not per display: B was drawn last, so B goes
    // first.
    controller.Undo();
    EXPECT_EQ(session.Shown("B"), 0u);
    EXPECT_EQ(session.Shown("A"), 1u);
    controller.Undo();
    EXPECT_EQ(session.Shown("A"), 0u);
    EXPECT_FALSE(controller.CanUndo());
    EXPECT_FALSE(controller.Toolbar()->UndoButton()->GetIsEnabled());
    EXPECT_TRUE(controller.Toolbar()->RedoButton()->GetIsEnabled());

    // Redo runs the other way: A was undone last and returns first, which leaves B still to redo.
    controller.Redo();
    EXPECT_EQ(session.Shown("A"), 1u);
    EXPECT_EQ(session.Shown("B"), 0u);
    EXPECT_TRUE(controller.CanRedo());
}

TEST_F(InkSessionHistoryControllerTest, TheFadeTickWaitsForTheDeadlineRepeatsWhileFadingAndThenStops)
{
    InkSessionController& controller = *session.controller;
    // The times below hold for Short, whose fade starts 5 s after the stroke was drawn.
    ASSERT_EQ(controller.FadeMode(), InkFadeMode::Short);
    EXPECT_EQ(session.delayed.PendingCount(), 0u);
    Draw("A"); // no fade: no timer
    EXPECT_EQ(session.delayed.PendingCount(), 0u);

    DrawFading("B");
    // One one-shot tick at the fade deadline, nothing before it.
    EXPECT_EQ(session.delayed.PendingCount(), 1u);
    // One millisecond before the deadline the stroke is still whole; the next step, to 5,099 ms,
    // finds it fading.
    session.AdvanceMilliseconds(4'999);
    EXPECT_EQ(session.Shown("B"), 1u);
    EXPECT_FALSE(session.Document("B").IsFading(session.Now()));

    // Fading: the tick repeats.
    session.AdvanceMilliseconds(100);
    EXPECT_TRUE(session.Document("B").IsFading(session.Now()));
    EXPECT_EQ(session.delayed.PendingCount(), 1u);
    // At 5,399 ms the fade is still running with a single pending tick, so ticks replace each
    // other and don't pile up. At 5,799 ms the stroke is gone.
    session.AdvanceMilliseconds(300);
    EXPECT_EQ(session.delayed.PendingCount(), 1u);

    // Faded away: no timer runs any more.
    session.AdvanceMilliseconds(400);
    EXPECT_EQ(session.Shown("B"), 0u);
    EXPECT_EQ(session.delayed.PendingCount(), 0u);
    // The stroke on A was added without a fade and outlives the one on B.
    EXPECT_EQ(session.Shown("A"), 1u);
}

TEST_F(InkSessionHistoryControllerTest, HidingTheMarksEndsAFadeAtOnce)
{
    InkSessionController& controller = *session.controller;
    DrawFading("A");
    session.AdvanceMilliseconds(5'100);
    // The stroke has to be partly faded here, or hiding would have no running fade to end.
    ASSERT_TRUE(session.Document("A").IsFading(session.Now()));

    controller.SetAnnotationsVisible(false);
    EXPECT_FALSE(controller.AnnotationsVisible());
    EXPECT_EQ(session.delayed.PendingCount(), 0u);
    controller.SetAnnotationsVisible(true);
    // Showing the marks again neither brings the half-faded stroke back nor restarts its timer.
    EXPECT_EQ(session.Shown("A"), 0u);
    EXPECT_EQ(session.delayed.PendingCount(), 0u);
}

TEST_F(InkSessionHistoryControllerTest, CyclingTheFadeModeGoesRoundAndKeepsTheFadeOfDrawnStrokes)
{
    InkSessionController& controller = *session.controller;
    controller.SetFadeMode(InkFadeMode::Long);
    DrawFading("A");
    // Starting from Long, the first step wraps round to Off and the fourth is back at Long.
    const InkFadeMode expected[] = {InkFadeMode::Off, InkFadeMode::Short, InkFadeMode::Medium, InkFadeMode::Long};
    for (const InkFadeMode mode : expected) {
        controller.CycleFadeMode();
        EXPECT_EQ(controller.FadeMode(), mode);
        // The stroke was drawn on A, but the mode belongs to the session, so B's surface follows
        // it too.
        EXPECT_EQ(session.Canvas("B").GetSurface().GetFadeMode(), mode);
        EXPECT_EQ(controller.Toolbar()->ShownFadeMode(), static_cast<std::uint8_t>(mode));
    }
    // With the current mode Off, the stroke can vanish only by the fade it took when it was drawn.
    controller.SetFadeMode(InkFadeMode::Off);
    // The stroke drawn under Long still fades 30 s after it was drawn.
    session.AdvanceMilliseconds(30'700 + 16);
    EXPECT_EQ(session.Shown("A"), 0u);
}

TEST_F(InkSessionHistoryControllerTest, ABlackboardFromClickThroughTurnsDrawingOnAndIsRemembered)
{
    InkSessionController& controller = *session.controller;
    ASSERT_FALSE(controller.IsDrawingActive());
    controller.SetBoardMode(InkBoardMode::Blackboard);
    EXPECT_TRUE(controller.IsDrawingActive());
    EXPECT_EQ(controller.BoardMode(), InkBoardMode::Blackboard);
    const auto blackboard = static_cast<std::uint8_t>(InkBoardMode::Blackboard);
    // The style is kept both in the controller and in the application's settings, and the two have
    // to agree.
    EXPECT_EQ(controller.ToolStyles().boardStyle, blackboard);
    EXPECT_EQ(session.application->Settings().toolStyles.boardStyle, blackboard);

    // Turning the board off keeps drawing.
    controller.SetBoardMode(InkBoardMode::None);
    // Leaving the board does not return to click-through, and the remembered style stays
    // Blackboard although the mode is None.
    EXPECT_TRUE(controller.IsDrawingActive());
    EXPECT_EQ(controller.BoardMode(), InkBoardMode::None);
    EXPECT_EQ(controller.ToolStyles().boardStyle, blackboard);
}

TEST_F(InkSessionHistoryControllerTest, ClearingRemovesTheMarksOfEveryDisplayAndLeavesNothingToUndo)
{
    InkSessionController& controller = *session.controller;
    Draw("A");
    Draw("B");
    Draw("B");
    // One stroke is undone so that both the undo and the redo history hold something before the
    // clear; otherwise the empty redo stack would prove nothing.
    controller.Undo();
    // B is unplugged; its marks are cleared all the same.
    session.displays->displays.pop_back();
    // Changing the fake's list is not enough: the controller drops B's canvas on this call, while
    // B's document stays reachable.
    controller.OnDisplaysChanged();
    ASSERT_EQ(controller.FindCanvas("B"), nullptr);

    controller.ClearAll();
    EXPECT_EQ(session.Shown("A"), 0u);
    EXPECT_EQ(session.Shown("B"), 0u);
    EXPECT_FALSE(controller.CanUndo());
    EXPECT_FALSE(controller.CanRedo());
    EXPECT_TRUE(controller.State().undoStack.empty());
    EXPECT_TRUE(controller.State().redoStack.empty());
}

TEST_F(InkSessionHistoryControllerTest, ClearingWithConfirmationWaitsForTheToolbarsAnswer)
{
    InkSessionController& controller = *session.controller;
    session.application->Settings().confirmClear = true;
    Draw("A");
    controller.HideToolbar();
    // Counted after hiding, so any further show comes from ClearAll. Visibility alone could not
    // tell, as the toolbar is hidden both before and after.
    const std::size_t shows = Tovalin::Testing::WindowTestApplication::BackendOf(*controller.Toolbar()).shows.size();
    // The question is dismissed without an answer.
    session.platform->onLoopStarted = [&](int) {
        // The hook has to be in place before ClearAll, which returns only once the dialog's loop
        // ends. Posting makes the close run inside that loop, when the dialog is already showing.
        session.application->Dispatcher().Post([&] {
            for (Tovalin::Window* window : session.application->Lifetime().GetWindows()) {
                if (window != nullptr && window->IsShowingAsDialog())
                    window->Close();
            }
        });
    };
    controller.ClearAll();
    session.platform->onLoopStarted = nullptr;
    // The toolbar came for the dialog and went again; a dismissed question clears nothing.
    EXPECT_GT(Tovalin::Testing::WindowTestApplication::BackendOf(*controller.Toolbar()).shows.size(), shows);
    EXPECT_FALSE(controller.IsToolbarVisible());
    EXPECT_EQ(session.Shown("A"), 1u);
}

} // namespace
} // namespace Scrivlet
