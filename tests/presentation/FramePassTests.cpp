/*
 * Runs presentation passes on a fake window whose content fills it and holds one tile, then checks
 * what each pass leaves behind. A pass starts in PrepareRenderFrame, which runs frame callbacks,
 * lays out the tree and works out the damage, and leaves a transaction pending. RenderFrame draws
 * the prepared frame and hands that transaction over, and Commit closes it. The tests steer passes
 * through hooks on the probes and through invalidations, then read damage, scheduler state and the
 * backend requests counted by the window. Requests travel through the dispatcher, so its queue has
 * to run before they are counted.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeCpuFrameProvider.h"
#include "tests/support/FakePresentationWindow.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakePresentationWindow;
using Testing::MakeProbe;
using Testing::ProbeVisual;
using Testing::RecordingDrawingContext;

// Builds the description of a surface in pixels. Layout works in units of size divided by scale,
// so 200 x 100 at scale 2 is laid out as 100 x 50.
RenderTargetFrameInfo FramePassInfo(int width, int height, double scale = 1.0)
{
    RenderTargetFrameInfo info;
    info.size = PixelSize { width, height };
    info.scaleX = scale;
    info.scaleY = scale;
    // With both flags set a pass is able to report partial damage, as the first pass in
    // ADroppedFrameMakesTheNextOneFull does. Tests that expect full damage after a presented frame
    // therefore see the effect of the window's own state.
    info.retainedContent = true;
    info.partialUpdate = true;
    return info;
}

// A window whose content fills it and holds one child at a fixed place.
struct FramePassWindow {
    // The dispatcher and the clock come before the window because members initialise in
    // declaration order and Create takes both. Destruction runs in reverse, so the window's
    // pointer is released first.
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<FakePresentationWindow> window = FakePresentationWindow::Create(dispatcher, clock);
    std::shared_ptr<ProbeVisual> content = MakeProbe("content");
    std::shared_ptr<ProbeVisual> tile = MakeProbe("tile");
    // Read by the content's arrange hook at each call, and compared with the tile's slot and the
    // repainted pixels.
    Rect tileRect { 8, 8, 16, 16 };

    FramePassWindow()
    {
        // The hook captures this, so a fixture has to stay where it was built. Copying or moving
        // it would leave the hook using the old object's tile and rectangle.
        content->arrange = [this](ProbeVisual& self, Rect) { tile->Arrange(tileRect); (void)self; };
        content->AddChild(tile);
        window->AddChild(content);
    }

    PresentationServices& Services() { return *window->services; }
    PresentationFrameScheduler& Scheduler() { return window->services->GetScheduler(); }

    // Prepares, draws and presents one frame.
    void PresentFrame(const RenderTargetFrameInfo& info)
    {
        // The prepared frame stays in scope until the commit. One that goes out of scope undrawn
        // counts as dropped and makes the next frame full.
        PreparedPresentationFrame prepared = Services().PrepareRenderFrame(info);
        RecordingDrawingContext context;
        PresentationTransaction transaction = Services().RenderFrame(context, prepared);
        transaction.Commit();
    }

    // Whether the scheduler asked the backend for a frame since the last call.
    bool TakeBackendRequest()
    {
        // The queue runs first so that requests still waiting in the dispatcher are counted.
        // Resetting the counter afterwards makes each call report only what came since the one
        // before, which is why some tests call this just to discard old requests.
        dispatcher.ProcessQueue();
        const bool requested = window->backendFrameRequests > 0;
        window->backendFrameRequests = 0;
        return requested;
    }
};

// Follows a single pass from start to end. The transaction is pending from the moment the frame is
// prepared until Commit, and drawing alone does not end it.
TEST(FramePass, LaysOutAnimatesAndDrawsTheWindowInsideOneTransaction)
{
    FramePassWindow fixture;
    std::int64_t frameTime = 0;
    Subscription frames = fixture.Services().AddFrameCallback(*fixture.tile, [&frameTime](std::int64_t now) { frameTime = now; });

    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(200, 100, 2.0));

    EXPECT_TRUE(fixture.Scheduler().HasPendingTransaction());
    // The callback has already run when PrepareRenderFrame returns, and it received the window
    // clock's time. The clock is not advanced here, so an exact comparison holds.
    EXPECT_EQ(frameTime, fixture.clock.NowNanoseconds());
    EXPECT_EQ(fixture.content->GetLastArrangeSlot(), (Rect { 0, 0, 100, 50 }));
    EXPECT_EQ(fixture.tile->GetLastArrangeSlot(), fixture.tileRect);
    EXPECT_TRUE(prepared.damage.full);
    EXPECT_EQ(prepared.renderFrame.scaleX, 2.0);

    RecordingDrawingContext context;
    PresentationTransaction transaction = fixture.Services().RenderFrame(context, prepared);
    ASSERT_TRUE(transaction.IsLive());
    std::vector<std::string> drawn;
    // Only the labels of Draw operations are kept, which gives the order of the visuals: the
    // parent comes before its child.
    for (const RecordingDrawingContext::Operation& operation : context.operations) {
        if (operation.Name == "Draw")
            drawn.push_back(operation.Label);
    }
    EXPECT_EQ(drawn, (std::vector<std::string> { "content", "tile" }));
    transaction.Commit();
    EXPECT_FALSE(fixture.Scheduler().HasPendingTransaction());
}

// The second call throws before it disturbs the first pass, so the earlier frame is still live and
// can be completed. The prepared frame is held in a local because letting it go would end the
// pending transaction.
TEST(FramePass, RefusesANewPassWhileATransactionIsPendingAndLeavesItPending)
{
    FramePassWindow fixture;
    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50));

    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>(
                  [&] { fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50)); }),
        "A presentation transaction is already pending.");
    EXPECT_TRUE(fixture.Scheduler().HasPendingTransaction());
    EXPECT_TRUE(prepared.IsLive());
}

TEST(FramePass, RefusesReentryFromInsideThePass)
{
    FramePassWindow fixture;
    std::string reentry;
    // This hook runs during layout, so the nested call arrives while the outer PrepareRenderFrame
    // is still working. The exception is caught inside the hook and only its message is kept,
    // which lets the outer pass finish normally.
    fixture.tile->measure = [&](ProbeVisual&, Size) {
        reentry = Testing::ExceptionMessageOf<std::logic_error>(
            [&] { fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50)); });
        return Size {};
    };

    fixture.PresentFrame(FramePassInfo(50, 50));

    EXPECT_EQ(reentry, "PresentationServices::PrepareRenderFrame cannot be reentered.");
    // The guard is cleared again once the pass is over.
    fixture.tile->measure = nullptr;
    // Without this the tile's measure would still be valid and the second pass would have no new
    // layout work for it.
    fixture.tile->InvalidateMeasure();
    EXPECT_NO_THROW(fixture.PresentFrame(FramePassInfo(50, 50)));
}

TEST(FramePass, ScalesThatAreNotFiniteAndPositiveCountAsOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double scale : { 0.0, -2.0, nan, inf }) {
        SCOPED_TRACE(scale);
        // Each scale gets its own window, since a prepared frame leaves a transaction pending and
        // a second pass on the same window would be refused.
        FramePassWindow fixture;
        PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(60, 30, scale));
        // With the scale replaced by 1, 60 x 30 pixels stay 60 x 30 layout units. The render frame
        // carries the replaced scale, not the one passed in.
        EXPECT_EQ(fixture.content->GetLastArrangeSlot(), (Rect { 0, 0, 60, 30 }));
        EXPECT_EQ(prepared.renderFrame.scaleX, 1.0);
        EXPECT_EQ(prepared.renderFrame.scaleY, 1.0);
    }
}

TEST(FramePass, AZeroSizedSurfaceStillRunsThePass)
{
    FramePassWindow fixture;
    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(0, 40));
    EXPECT_EQ(fixture.content->GetLastArrangeSlot(), (Rect { 0, 0, 0, 40 }));
    EXPECT_TRUE(fixture.Scheduler().HasPendingTransaction());
}

// Layout that keeps invalidating itself could ask for frames forever, so the follow-up requests
// stop after ten unsettled frames in a row. The count itself goes on rising, and one settled frame
// sets it back to zero.
TEST(FramePass, UnsettledLayoutAsksForFollowUpFramesTenTimesInARow)
{
    FramePassWindow fixture;
    fixture.PresentFrame(FramePassInfo(50, 50));
    fixture.TakeBackendRequest();
    // Every arrange of the tile invalidates its measure again.
    fixture.tile->arrange = [](ProbeVisual& self, Rect) { self.InvalidateMeasure(); };
    fixture.tile->InvalidateMeasure();

    for (int frame = 1; frame <= 12; ++frame) {
        SCOPED_TRACE(frame);
        // Discards requests left by the invalidation before the loop, so the check below sees only
        // what this frame asked for.
        fixture.TakeBackendRequest();
        fixture.PresentFrame(FramePassInfo(50, 50));
        EXPECT_EQ(fixture.Services().GetUnstableFrameCount(), frame);
        // Frames 1 to 10 each ask for another one. Frames 11 and 12 are still counted as unsettled
        // but ask for nothing.
        EXPECT_EQ(fixture.TakeBackendRequest(), frame <= 10);
    }

    fixture.tile->arrange = nullptr;
    fixture.tile->InvalidateMeasure();
    fixture.PresentFrame(FramePassInfo(50, 50));
    EXPECT_EQ(fixture.Services().GetUnstableFrameCount(), 0);
}

TEST(FramePass, AnUnsettledFrameRepaintsFully)
{
    FramePassWindow fixture;
    // The first frame is presented beforehand so that the full damage checked below comes from the
    // unsettled layout and not from the window being new.
    fixture.PresentFrame(FramePassInfo(50, 50));
    fixture.tile->arrange = [](ProbeVisual& self, Rect) { self.InvalidateMeasure(); };
    fixture.tile->InvalidateMeasure();

    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50));

    EXPECT_TRUE(prepared.damage.full);
}

// A frame that measured reports the laid-out size to the window once, here 80 x 60. The later
// repaint invalidates only the visual, so no second size is recorded.
TEST(FramePass, FitToContentFollowsOnlyFramesThatMeasuredAndSettled)
{
    FramePassWindow fixture;
    fixture.PresentFrame(FramePassInfo(80, 60));
    ASSERT_EQ(fixture.window->fittedSizes.size(), 1u);
    EXPECT_EQ(fixture.window->fittedSizes[0], (Size { 80, 60 }));

    // A repaint that measures nothing leaves the window's size alone.
    fixture.tile->InvalidateVisual();
    fixture.PresentFrame(FramePassInfo(80, 60));
    EXPECT_EQ(fixture.window->fittedSizes.size(), 1u);
}

TEST(FramePass, AFailedLayoutLeavesNoPassOpenAndTheNextFrameLaysOutAgain)
{
    FramePassWindow fixture;
    fixture.PresentFrame(FramePassInfo(50, 50));
    fixture.tile->measure = [](ProbeVisual&, Size) -> Size { throw std::runtime_error("measure failed"); };
    fixture.tile->InvalidateMeasure();

    // The hook's own exception comes out of PrepareRenderFrame unchanged. The pass is closed on
    // the way out, yet the scheduler stays dirty, so the unfinished layout is not forgotten.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>(
                  [&] { fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50)); }),
        "measure failed");
    EXPECT_FALSE(fixture.Scheduler().HasPendingTransaction());

    EXPECT_TRUE(fixture.Scheduler().GetDirtyState().IsDirty());
    EXPECT_FALSE(fixture.Scheduler().GetDirtyState().IsInFrame());

    fixture.tile->measure = nullptr;
    // The count is taken after the failed attempt. One more call proves that the tile is measured
    // again although nothing invalidates it a second time.
    const int tileMeasures = fixture.tile->measureCalls;
    fixture.PresentFrame(FramePassInfo(50, 50));
    EXPECT_EQ(fixture.tile->measureCalls, tileMeasures + 1);
    EXPECT_EQ(fixture.Services().GetUnstableFrameCount(), 0);
}

// The abort also ends the frame that the test opened by hand, since nothing else here closes it. A
// full frame stays pending because the interrupted one never reached the surface.
TEST(FramePass, AFailureWhileRenderingPlansAbortsTheRenderFrame)
{
    FramePassWindow fixture;
    fixture.PresentFrame(FramePassInfo(50, 50));
    // The window's render manager is mid-frame from an earlier plan, so planning fails.
    fixture.Services().GetRenderManager().BeginFrame(false, Rect { 0, 0, 50, 50 });

    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>(
                  [&] { fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50)); }),
        "RenderManager::BeginFrame cannot be nested before the current frame ends.");
    EXPECT_FALSE(fixture.Services().GetRenderManager().IsFrameInProgress());
    EXPECT_TRUE(fixture.Services().GetRenderManager().IsFullFramePending());
}

TEST(FramePass, ADroppedFrameMakesTheNextOneFull)
{
    FramePassWindow fixture;
    fixture.PresentFrame(FramePassInfo(50, 50));
    // Only the tile's visual changes on a window that was already presented, so the dropped frame
    // itself is partial.
    fixture.tile->InvalidateVisual();
    {
        PreparedPresentationFrame dropped = fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50));
        EXPECT_FALSE(dropped.damage.full);
    }
    EXPECT_FALSE(fixture.Scheduler().HasPendingTransaction());

    // Nothing was invalidated since the drop. The frame is full because the partial damage taken
    // by the dropped frame was never drawn.
    PreparedPresentationFrame next = fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50));
    EXPECT_TRUE(next.damage.full);
}

TEST(FramePass, InvalidationsWhileDrawingAskForExactlyOneMoreFrameOnCompletion)
{
    FramePassWindow fixture;
    fixture.PresentFrame(FramePassInfo(50, 50));
    fixture.TakeBackendRequest();
    // The hook invalidates twice in the middle of drawing. Both requests are held back until the
    // transaction completes and then merge into one.
    fixture.tile->render = [](ProbeVisual& self, DrawingContext&) {
        self.InvalidateVisual();
        self.InvalidateArrange();
    };
    fixture.tile->InvalidateVisual();
    fixture.TakeBackendRequest();

    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50));
    RecordingDrawingContext context;
    PresentationTransaction transaction = fixture.Services().RenderFrame(context, prepared);
    // This check also resets the counter to zero, so the single request found at the end can only
    // have come after it, from the commit.
    EXPECT_FALSE(fixture.TakeBackendRequest());
    transaction.Commit();

    fixture.dispatcher.ProcessQueue();
    EXPECT_EQ(fixture.window->backendFrameRequests, 1);
}

TEST(FramePass, ForcedDamageDebuggingOutlinesTheUpdateBounds)
{
    FramePassWindow fixture;
    RendererOptions options = PresentationServices::DefaultRendererOptions();
    options.debugDamageForced = true;
    // Forcing wins over the switch: the outline is drawn although switching is not allowed.
    options.debugDamageSwitchAllowed = false;
    fixture.Services().SetRendererOptions(options);

    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(FramePassInfo(50, 50));
    RecordingDrawingContext context;
    PresentationTransaction transaction = fixture.Services().RenderFrame(context, prepared);

    const std::vector<std::string> names = context.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DrawBorder"), 1);
}

// Layout without a frame uses the requested size and reports it to the window once, with or
// without a backend. Only a realized window has its content arranged as well as measured.
TEST(FramePass, LayoutToContentLaysOutAtTheClientSizeOrAFallback)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        Size requested;
        bool realized;
        Size laidOut;
        bool contentArranged;
    };
    // In the second row neither NaN nor 0 is a usable extent, so the width becomes 960 and the
    // height 640.
    const Case cases[] = {
        { "the requested size of a window without backend", Size { 300, 200 }, false, Size { 300, 200 }, false },
        { "unusable extents fall back to 960 x 640", Size { nan, 0 }, false, Size { 960, 640 }, false },
        { "a realized window is arranged too", Size { 300, 200 }, true, Size { 300, 200 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FramePassWindow fixture;
        fixture.window->requestedSize = c.requested;
        fixture.window->hasNativeWindow = c.realized;

        fixture.Services().LayoutToContent();

        ASSERT_EQ(fixture.window->fittedSizes.size(), 1u);
        EXPECT_EQ(fixture.window->fittedSizes[0], c.laidOut);
        EXPECT_EQ(fixture.content->arrangeCalls > 0, c.contentArranged);
    }
}

TEST(FramePass, RenderingAFrameOfServicesThatAreGoneDrawsNothing)
{
    FramePassWindow fixture;
    FramePassWindow other;
    PreparedPresentationFrame stale = other.Services().PrepareRenderFrame(FramePassInfo(50, 50));
    // The prepared frame outlives the services that made it. Drawing it through another window's
    // services must yield a transaction that is not live and must record no operations, not draw
    // the wrong window.
    other.window->services.reset();

    RecordingDrawingContext context;
    PresentationTransaction transaction = fixture.Services().RenderFrame(context, stale);

    EXPECT_FALSE(transaction.IsLive());
    EXPECT_TRUE(context.operations.empty());
}

// Drawn through the Cairo CPU target: a changed tile repaints only its own
// neighbourhood and the pixels show the new colour.
TEST(FramePass, ARepaintedTileReachesThePixelsThroughAPartialFrame)
{
    FramePassWindow fixture;
    Color tileColor = Color::FromArgb(255, 255, 0, 0);
    // The colour is captured by reference, so assigning tileColor later changes what the next draw
    // paints. The assignment alone repaints nothing, hence the InvalidateVisual that follows it.
    fixture.tile->render = [&tileColor](ProbeVisual& self, DrawingContext& context) {
        context.FillRectangle(self.GetLocalBounds(), tileColor);
    };
    Testing::FakeCpuFrameProvider surface;
    Rendering::Cairo::CairoCpuRenderTarget target(&surface);
    RenderTargetCallbacks callbacks;
    // The target calls Prepare and then Draw from inside Render. The test never commits by itself,
    // so the last check shows that Render completes the transaction returned by Draw.
    callbacks.Prepare = [&](const RenderTargetFrameInfo& info) { return fixture.Services().PrepareRenderFrame(info); };
    callbacks.Draw = [&](DrawingContext& context, PreparedPresentationFrame& prepared) {
        return fixture.Services().RenderFrame(context, prepared);
    };
    RenderTargetRequest request;
    request.size = PixelSize { 64, 32 };
    request.background = Color::FromArgb(255, 0, 0, 0);

    ASSERT_EQ(target.Render(request, callbacks), RenderTargetStatus::Presented);
    ASSERT_EQ(surface.presented.size(), 1u);
    EXPECT_TRUE(surface.presented[0].full);

    tileColor = Color::FromArgb(255, 0, 0, 255);
    fixture.tile->InvalidateVisual();
    ASSERT_EQ(target.Render(request, callbacks), RenderTargetStatus::Presented);

    ASSERT_EQ(surface.presented.size(), 2u);
    const FrameDamage& damage = surface.presented[1];
    EXPECT_FALSE(damage.full);
    // The tile sits at 8, 8 and measures 16 x 16. Growing it by 2 moves the origin to 8 - 2 = 6
    // and makes each side 16 + 2 + 2 = 20.
    ASSERT_EQ(damage.rects.Rects().size(), 1u);
    // The tile's bounds grown by 2 on every side.
    EXPECT_EQ(damage.rects.Rects()[0], (PixelRect { 6, 6, 20, 20 }));
    // Pixel 10, 10 lies inside the tile, which covers 8 up to 24 on both axes. Bytes are stored
    // with blue first and red third.
    const std::uint8_t* inside = surface.PixelAt(10, 10);
    EXPECT_EQ(inside[0], 255); // blue
    EXPECT_EQ(inside[2], 0);   // red
    EXPECT_FALSE(fixture.Scheduler().HasPendingTransaction());
}

} // namespace
} // namespace Tovalin
