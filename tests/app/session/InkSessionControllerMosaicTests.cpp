#include "app/session/InkSessionController.h"

#include "app/canvas/InkPointerView.h"
#include "app/toolbar/InkToolbarWindow.h"
#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/platform/win32/compat/GdiTestSupport.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::InkSessionWithFakeServices;
using Testing::MakeInkStroke;
using Tovalin::Color;
using Tovalin::DesktopCaptureResult;
using Tovalin::Testing::FakeDesktopCaptureService;

constexpr const char* MosaicCaptureFailed = "scrivlet.mosaic.captureFailed";
constexpr const char* MosaicPermissionDenied = "scrivlet.mosaic.permissionDenied";

// A mosaic brush stroke that has no colours yet.
InkStroke MosaicBrush(double x, double y)
{
    InkStroke stroke = MakeInkStroke(InkTool::Mosaic, {{x, y}, {x + 30, y}});
    stroke.thickness = 28;
    return stroke;
}

// A capture of one colour, the size of a display of the fixture.
DesktopCaptureResult MosaicCaptureOf(Color color)
{
    return FakeDesktopCaptureService::SolidResult(1280, 800, color.b, color.g, color.r);
}

bool MosaicCellsAreAll(const InkStroke& stroke, Color color)
{
    if (stroke.mosaicCells.empty())
        return false;
    for (const InkMosaicCell& cell : stroke.mosaicCells) {
        if (cell.color != color)
            return false;
    }
    return true;
}

class InkSessionMosaicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The windows are hidden for captures unless a test asks for the exclusion.
        session.controller->SetCaptureExclusionSupportForTesting(false);
        session.controller->Start();
    }

    std::vector<std::string> RequestedDisplays() const
    {
        std::vector<std::string> ids;
        for (const Tovalin::DesktopCaptureRequest& request : session.captures->requests)
            ids.push_back(request.DisplayId);
        return ids;
    }

    // The canvases and the toolbar that the platform shows now.
    std::vector<const Tovalin::Window*> VisibleWindows() const
    {
        std::vector<const Tovalin::Window*> visible;
        for (const auto& canvas : session.controller->Canvases()) {
            if (canvas->GetIsPlatformVisible())
                visible.push_back(canvas.get());
        }
        if (session.controller->Toolbar()->GetIsPlatformVisible())
            visible.push_back(session.controller->Toolbar());
        return visible;
    }

    InkSessionWithFakeServices session;
};

TEST_F(InkSessionMosaicTest, ChoosingTheMosaicToolCapturesEveryDisplayOnceAsAWholeDisplay)
{
    InkSessionController& controller = *session.controller;
    controller.SelectTool(InkTool::Mosaic);
    EXPECT_EQ(RequestedDisplays(), (std::vector<std::string>{"A", "B"}));
    for (const Tovalin::DesktopCaptureRequest& request : session.captures->requests) {
        EXPECT_EQ(request.Kind, Tovalin::DesktopCaptureKind::Display);
        EXPECT_TRUE(request.WindowId.empty());
        EXPECT_FALSE(request.IncludeCursor);
    }
    controller.SelectTool(InkTool::Mosaic);
    EXPECT_EQ(session.captures->requests.size(), 2u);

    // A mosaic stroke starting on A asks for a fresh capture of A in place of the running one.
    controller.RequestDisplayCapture("A");
    EXPECT_EQ(RequestedDisplays(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_TRUE(session.captures->pending.front().completer.IsCancellationRequested());
    EXPECT_FALSE(session.captures->pending[1].completer.IsCancellationRequested());
}

TEST_F(InkSessionMosaicTest, StrokesReachTheirDocumentsInDrawingOrderWithColoursFromTheirCapture)
{
    InkSessionController& controller = *session.controller;
    const Color captured = Color::FromArgb(255, 0x10, 0x20, 0x30);
    controller.QueueMosaic("A", MosaicBrush(100, 100));
    EXPECT_EQ(RequestedDisplays(), std::vector<std::string>{"A"});
    // A stroke that has its colours waits behind the one that waits for a capture.
    controller.QueueMosaic("A", Testing::MakeMosaicStroke({300, 300}));
    EXPECT_EQ(session.Document("A").StrokeCount(), 0u);

    ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(captured)));
    const InkDocument& document = session.Document("A");
    ASSERT_EQ(document.StrokeCount(), 2u);
    EXPECT_TRUE(MosaicCellsAreAll(document.Strokes()[0], captured));
    EXPECT_FALSE(MosaicCellsAreAll(document.Strokes()[1], captured));
    EXPECT_TRUE(session.NotificationBodies().empty());
    // With nothing waiting, a stroke with colours goes straight in.
    controller.QueueMosaic("B", Testing::MakeMosaicStroke({10, 10}));
    EXPECT_EQ(session.Document("B").StrokeCount(), 1u);
    EXPECT_EQ(session.captures->requests.size(), 1u);
}

TEST(InkSessionMosaic, ALostStrokeNotifiesOnceAndTheQueueGoesOn)
{
    struct Case {
        const char* name;
        DesktopCaptureResult result;
        bool unplugFirst;
        const char* message;
    };
    const Case cases[] = {
        {"permission denied", FakeDesktopCaptureService::FailedResult(2), false, MosaicPermissionDenied},
        {"capture failed", FakeDesktopCaptureService::FailedResult(6), false, MosaicCaptureFailed},
        {"empty picture", FakeDesktopCaptureService::FailedResult(0), false, MosaicCaptureFailed},
        {"display unplugged", MosaicCaptureOf(Color::FromArgb(255, 9, 9, 9)), true, MosaicCaptureFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InkSessionWithFakeServices fresh;
        fresh.controller->SetCaptureExclusionSupportForTesting(false);
        fresh.controller->Start();
        fresh.controller->QueueMosaic("B", MosaicBrush(50, 50));
        fresh.controller->QueueMosaic("A", MosaicBrush(50, 50));
        if (c.unplugFirst) {
            fresh.displays->displays.pop_back();
            fresh.controller->OnDisplaysChanged();
        }
        ASSERT_TRUE(fresh.captures->FinishOldest(c.result));
        EXPECT_EQ(fresh.NotificationBodies(), std::vector<std::string>{c.message});

        // The next waiting stroke has its own capture and is added.
        ASSERT_EQ(fresh.captures->pending.size(), 1u);
        EXPECT_EQ(fresh.captures->pending.front().request.DisplayId, "A");
        ASSERT_TRUE(fresh.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 1, 1))));
        EXPECT_EQ(fresh.Shown("A"), 1u);
        EXPECT_EQ(fresh.NotificationBodies().size(), 1u);
    }
}

TEST_F(InkSessionMosaicTest, NoMoreThanEightStrokesWaitForCaptures)
{
    InkSessionController& controller = *session.controller;
    for (int i = 0; i < 9; ++i)
        controller.QueueMosaic("A", MosaicBrush(10.0 * i, 10));
    EXPECT_EQ(session.NotificationBodies(), std::vector<std::string>{MosaicCaptureFailed});
    while (session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 4, 5, 6)))) {
    }
    EXPECT_EQ(session.Shown("A"), 8u);
    EXPECT_EQ(session.NotificationBodies().size(), 1u);
}

TEST_F(InkSessionMosaicTest, WithoutACaptureServiceReadyAStrokeWithoutColoursIsLost)
{
    session.captures->support = 1;
    EXPECT_FALSE(session.controller->IsCaptureAvailable());
    session.controller->QueueMosaic("A", MosaicBrush(10, 10));
    EXPECT_TRUE(session.captures->requests.empty());
    EXPECT_EQ(session.NotificationBodies(), std::vector<std::string>{MosaicCaptureFailed});
}

TEST_F(InkSessionMosaicTest, UndoTakesBackWaitingMosaicStrokesBeforeAnyDrawnStroke)
{
    InkSessionController& controller = *session.controller;
    ASSERT_TRUE(session.Canvas("A").AddStroke(Testing::MakePenStroke(10, 10)));
    controller.QueueMosaic("A", MosaicBrush(100, 100));
    controller.QueueMosaic("A", MosaicBrush(200, 200));

    // Two waiting: the newer goes and the capture keeps running for the older.
    controller.Undo();
    ASSERT_EQ(session.captures->pending.size(), 1u);
    EXPECT_FALSE(session.captures->pending.front().completer.IsCancellationRequested());
    EXPECT_EQ(session.Shown("A"), 1u);
    // One waiting: its capture is cancelled.
    controller.Undo();
    EXPECT_TRUE(session.captures->pending.front().completer.IsCancellationRequested());
    EXPECT_FALSE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 2, 3))));
    EXPECT_EQ(session.Shown("A"), 1u);
    // Then the drawn stroke.
    controller.Undo();
    EXPECT_EQ(session.Shown("A"), 0u);
    EXPECT_TRUE(session.NotificationBodies().empty());
}

TEST_F(InkSessionMosaicTest, TheWindowsStayHiddenUntilTheLastCaptureInFlightIsOver)
{
    InkSessionController& controller = *session.controller;
    const std::vector<const Tovalin::Window*> shown = VisibleWindows();
    ASSERT_FALSE(shown.empty());

    controller.RequestDisplayCapture("A");
    controller.RequestDisplayCapture("B");
    EXPECT_TRUE(VisibleWindows().empty());
    // Returning from the request is not enough: the pixels are taken later.
    ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 2, 3))));
    EXPECT_TRUE(VisibleWindows().empty());
    ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 2, 3))));
    EXPECT_EQ(VisibleWindows(), shown);

    // A cancelled capture keeps them hidden until the service has let go of it.
    controller.RequestDisplayCapture("A");
    controller.ClearMosaicSources();
    EXPECT_TRUE(VisibleWindows().empty());
    EXPECT_EQ(session.captures->DropCancelled(), 1u);
    EXPECT_EQ(VisibleWindows(), shown);

    // Hiding everything meanwhile is not undone by the end of the capture.
    controller.RequestDisplayCapture("A");
    controller.HideAll();
    ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 2, 3))));
    EXPECT_TRUE(VisibleWindows().empty());
}

// Hiding the canvas that holds the keyboard passes the activation on; showing it again gives it back, so that
// the tool letters still reach it after a mosaic press.
TEST_F(InkSessionMosaicTest, TheCanvasHiddenForACaptureGetsTheKeyboardBack)
{
    InkSessionController& controller = *session.controller;
    // Shown whatever transparency the platform offers.
    controller.SetBoardMode(InkBoardMode::Whiteboard);
    InkCanvasWindow& canvas = session.Canvas("A");
    ASSERT_TRUE(canvas.GetIsPlatformVisible());
    Tovalin::Testing::FakeWindowBackend& backend = Tovalin::Testing::WindowTestApplication::BackendOf(canvas);
    const auto captureAndShowAgain = [&] {
        // A stroke without colours waits for a capture of its own.
        controller.QueueMosaic("A", MosaicBrush(100, 100));
        ASSERT_FALSE(canvas.GetIsPlatformVisible());
        backend.SendInputState({ 0, Tovalin::WindowInputState::FocusElsewhere });
        ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 2, 3))));
        EXPECT_TRUE(canvas.GetIsPlatformVisible());
    };

    // The user pressed on the canvas: it holds the keyboard.
    backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
    const std::int32_t activations = backend.activations;
    captureAndShowAgain();
    EXPECT_EQ(backend.activations, activations + 1);

    // A canvas that did not hold the keyboard is only shown again.
    captureAndShowAgain();
    EXPECT_EQ(backend.activations, activations + 1);
}

// A board hides the desktop: mosaic blocks on it take the board's colour, and no capture (nor hiding) is needed
// for the tool's colours.
TEST_F(InkSessionMosaicTest, OnABoardMosaicTakesTheBoardsColourNotTheDesktops)
{
    InkSessionController& controller = *session.controller;
    controller.SetBoardMode(InkBoardMode::Blackboard);
    const std::vector<const Tovalin::Window*> shown = VisibleWindows();
    controller.SelectTool(InkTool::Mosaic);
    EXPECT_TRUE(session.captures->requests.empty());
    EXPECT_EQ(VisibleWindows(), shown);

    // A stroke that reached the controller without colours still gets the board's, whatever the capture shows.
    controller.QueueMosaic("A", MosaicBrush(100, 100));
    ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 0x30, 0x50, 0x70))));
    ASSERT_EQ(session.Document("A").StrokeCount(), 1u);
    EXPECT_TRUE(MosaicCellsAreAll(session.Document("A").Strokes()[0], Color::FromArgb(255, 0x14, 0x14, 0x16)));

    // Without the board the desktop's colours come back, from a capture.
    controller.SetBoardMode(InkBoardMode::None);
    EXPECT_EQ(RequestedDisplays(), (std::vector<std::string>{"A", "A", "B"}));
}

// Where a capture hides the program's windows, a mosaic drag takes none while it runs: a hidden canvas would
// lose the drag's moves to the window below, and a release meanwhile would end the stroke short. The stroke,
// painted from the colours the canvas already had, is recoloured from a capture taken once it ends, and keeps
// the colours it was drawn with when that capture fails.
TEST_F(InkSessionMosaicTest, AMosaicDragKeepsTheCanvasShownAndIsRecolouredOnceItEnds)
{
    InkSessionController& controller = *session.controller;
    const Color drawn = Color::FromArgb(255, 0x10, 0x20, 0x30);
    const Color captured = Color::FromArgb(255, 0x60, 0x50, 0x40);
    // Canvases the platform shows transparent, as on a desktop.
    const auto transparent = static_cast<Tovalin::WindowTransparencyLevel>(1);
    for (const auto& each : controller.Canvases()) {
        Tovalin::Testing::FakeWindowBackend& platform = Tovalin::Testing::WindowTestApplication::BackendOf(*each);
        platform.transparencyLevel = transparent;
        platform.SendTransparencyChanged(transparent);
    }
    controller.SelectTool(InkTool::Mosaic);
    ASSERT_EQ(session.captures->pending.size(), 2u);
    while (!session.captures->pending.empty())
        ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(drawn)));

    DesktopCaptureResult failed;
    failed.Status = Tovalin::DesktopCaptureStatus::Failed;
    const struct {
        const char* name;
        DesktopCaptureResult result;
        Color expected;
    } cases[] = {
        {"the capture after the drag failed", failed, drawn},
        {"captured after the drag", MosaicCaptureOf(captured), captured},
    };
    InkCanvasWindow& canvas = session.Canvas("A");
    Tovalin::Testing::FakeWindowBackend& backend = Tovalin::Testing::WindowTestApplication::BackendOf(canvas);
    Tovalin::Testing::FakeMouse mouse;
    backend.clientPixelSize = {1280, 800};
    // A frame lays the canvas out, so that the pointer finds its surface.
    Tovalin::Testing::WindowCpuFrames frames(canvas);
    frames.Render();
    double y = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t requests = session.captures->requests.size();
        const Tovalin::Point end{700, y + 300};
        ASSERT_TRUE(canvas.GetIsPlatformVisible());
        mouse.Send(backend, Tovalin::PointerAction::Press, {100, y}, Tovalin::PointerButton::Left);
        for (int step = 1; step <= 10; ++step) {
            EXPECT_TRUE(canvas.GetIsPlatformVisible()) << "hidden under the drag before move " << step;
            mouse.Send(backend, Tovalin::PointerAction::Move, {100 + 60.0 * step, y + 30.0 * step},
                Tovalin::PointerButton::None);
        }
        EXPECT_EQ(session.captures->requests.size(), requests);
        mouse.Send(backend, Tovalin::PointerAction::Release, end, Tovalin::PointerButton::Left);
        ASSERT_EQ(session.captures->requests.size(), requests + 1);
        EXPECT_EQ(session.captures->requests.back().DisplayId, "A");
        ASSERT_TRUE(session.captures->FinishOldest(c.result));

        const InkDocument& document = session.Document("A");
        ASSERT_GT(document.StrokeCount(), 0u);
        const InkStroke& stroke = document.Strokes().back();
        EXPECT_TRUE(MosaicCellsAreAll(stroke, c.expected));
        // Cells along the whole path, up to its end.
        const bool reachesEnd = std::any_of(stroke.mosaicCells.begin(), stroke.mosaicCells.end(),
            [&end](const InkMosaicCell& cell) { return cell.bounds.Contains(end); });
        EXPECT_TRUE(reachesEnd);
        EXPECT_TRUE(session.NotificationBodies().empty());
        y += 200;
    }
}

TEST_F(InkSessionMosaicTest, ACancelledCaptureDroppedOnTheWorkerShowsTheWindowsFromTheUiThread)
{
    InkSessionController& controller = *session.controller;
    const std::vector<const Tovalin::Window*> shown = VisibleWindows();
    controller.QueueMosaic("A", MosaicBrush(10, 10));
    controller.Undo();
    ASSERT_TRUE(VisibleWindows().empty());

    // The platform's service lets go of a cancelled capture's callback on its worker.
    std::deque<FakeDesktopCaptureService::Pending> dropped = std::move(session.captures->pending);
    session.captures->pending.clear();
    std::thread worker([&dropped] { dropped.clear(); });
    worker.join();
    EXPECT_TRUE(VisibleWindows().empty());
    session.application->Dispatcher().ProcessQueue();
    EXPECT_EQ(VisibleWindows(), shown);
}

TEST_F(InkSessionMosaicTest, TheExclusionLastsUntilTheCaptureIsOverOrDropped)
{
    namespace Simulated = Win32Compat::Testing;
    Simulated::ResetState();
    InkSessionController& controller = *session.controller;
    controller.SetCaptureExclusionSupportForTesting(true);
    const std::vector<const Tovalin::Window*> shown = VisibleWindows();
    {
        // A visible window of this process, as the canvases are on the platform.
        GdiTestSupport::PresentingWindow own(RECT{0, 0, 10, 10}, 1);
        const auto affinity = [&own] {
            DWORD value = 0xFFFF;
            EXPECT_TRUE(GetWindowDisplayAffinity(own.Get(), &value));
            return value;
        };
        ASSERT_EQ(affinity(), 0u);

        controller.RequestDisplayCapture("A");
        EXPECT_EQ(affinity(), WDA_EXCLUDEFROMCAPTURE);
        // Excluded, not hidden.
        EXPECT_EQ(VisibleWindows(), shown);
        ASSERT_TRUE(session.captures->FinishOldest(MosaicCaptureOf(Color::FromArgb(255, 1, 2, 3))));
        EXPECT_EQ(affinity(), 0u);

        controller.RequestDisplayCapture("B");
        controller.ClearMosaicSources();
        EXPECT_EQ(affinity(), WDA_EXCLUDEFROMCAPTURE);
        session.captures->DropCancelled();
        EXPECT_EQ(affinity(), 0u);
    }
    Simulated::ResetState();
}

TEST_F(InkSessionMosaicTest, PointerTrackingRunsOnlyInClickThroughAndRetriesAFailureWhenForced)
{
    InkSessionController& controller = *session.controller;
    session.application->Settings().pointer.highlight = true;
    controller.ApplySettings();
    EXPECT_TRUE(session.pointer->HasSubscribers());
    EXPECT_FALSE(controller.PointerTrackingFailed());

    controller.SetDrawingActive(true);
    EXPECT_FALSE(session.pointer->HasSubscribers());
    controller.SetDrawingActive(false);
    EXPECT_TRUE(session.pointer->HasSubscribers());

    // A refused subscription stays failed until tracking is forced again.
    controller.SetDrawingActive(true);
    session.pointer->subscribeStatus = 3;
    controller.SetDrawingActive(false);
    EXPECT_TRUE(controller.PointerTrackingFailed());
    session.pointer->subscribeStatus = 0;
    controller.UpdatePointerTracking(false);
    EXPECT_TRUE(controller.PointerTrackingFailed());
    controller.ApplySettings();
    EXPECT_FALSE(controller.PointerTrackingFailed());
    EXPECT_TRUE(session.pointer->HasSubscribers());
}

TEST_F(InkSessionMosaicTest, AClickRingRepaintsEveryCanvasUntilItsAnimationEnds)
{
    InkSessionController& controller = *session.controller;
    session.application->Settings().pointer.clicks = true;
    controller.ApplySettings();
    ASSERT_TRUE(session.pointer->HasSubscribers());

    session.pointer->Press("B", 40, 40, Tovalin::DesktopPointerButton::Left, session.Now());
    session.pointer->Release("B", 40, 40, Tovalin::DesktopPointerButton::Left, session.Now());
    const auto ringShown = [this] { return session.Canvas("B").GetPointerView().Markers()[1].visible; };
    EXPECT_TRUE(ringShown());
    EXPECT_EQ(session.delayed.PendingCount(), 1u);
    session.AdvanceMilliseconds(200);
    EXPECT_TRUE(ringShown());
    EXPECT_EQ(session.delayed.PendingCount(), 1u);
    session.AdvanceMilliseconds(250);
    EXPECT_FALSE(ringShown());
    EXPECT_EQ(session.delayed.PendingCount(), 0u);
}

} // namespace
} // namespace Scrivlet
