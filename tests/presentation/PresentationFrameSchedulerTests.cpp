/*
 * Drives the frame scheduler against a host that only counts what it is asked for. A request marks
 * dirty state and posts work to the dispatcher, and the host hears of it when the test runs the
 * queue, so backend counts are read after ProcessQueue. A frame begins layout, then rendering, and
 * then submits a transaction, which completion or discarding closes. AbortFramePass instead
 * unwinds a pass that did not get as far as submitting.
 */
#include "tovalin/presentation/FrameInvalidationHost.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/runtime/Dispatcher.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

// Stands in for the window's backend. It renders nothing: tickResult is the answer a test chooses
// for tick requests, and the counters record the other calls.
class CountingFrameHost final : public FrameInvalidationHost {
public:
    Dispatcher& GetDispatcher() const override { return dispatcher; }
    bool HasNativeWindow() const override { return true; }
    void RequestBackendFrame() override { ++backendFrames; }
    int RequestFrameTick() override { return tickResult; }
    void StopFrameClock() override { ++clockStops; }

    // Mutable because the const GetDispatcher hands out a non-const reference to it.
    mutable Dispatcher dispatcher;
    int backendFrames = 0;
    int tickResult = 0;
    int clockStops = 0;
};

struct SchedulerWindow {
    CountingFrameHost host;
    // Only the ownership matters, not the integer behind it. Resetting this pointer is how a test
    // makes the services count as gone.
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
    // Declared last so that the host and the token exist before the scheduler receives them, and
    // so that the scheduler is destroyed first.
    PresentationFrameScheduler scheduler { nullptr, nullptr, alive, host };
};

TEST(PresentationFrameScheduler, InvalidationsBetweenFramesCostOneBackendRequest)
{
    SchedulerWindow window;
    // Runs whatever construction may have posted and clears the count, so that only the ten
    // requests below are measured.
    window.host.dispatcher.ProcessQueue();
    window.host.backendFrames = 0;
    // The kinds alternate, so the requests must be merged across kinds and not just when the same
    // one repeats.
    for (int request = 0; request < 10; ++request)
        window.scheduler.RequestFrame(request % 2 == 0 ? FrameInvalidationKind::Render : FrameInvalidationKind::Measure);
    EXPECT_TRUE(window.scheduler.GetDirtyState().IsPosted());
    window.host.dispatcher.ProcessQueue();
    EXPECT_EQ(window.host.backendFrames, 1);
    EXPECT_FALSE(window.scheduler.GetDirtyState().IsPosted());
}

TEST(PresentationFrameScheduler, RequestInsideAFrameOnlyMarksDirty)
{
    SchedulerWindow window;
    // From here on the dirty state is inside a frame, where a request is recorded but not posted.
    window.scheduler.GetDirtyState().BeginLayout(Size { 10, 10 });
    window.scheduler.RequestFrame(FrameInvalidationKind::Render);
    window.host.dispatcher.ProcessQueue();
    EXPECT_EQ(window.host.backendFrames, 0);
    // The commit reports that a follow-up request is due.
    EXPECT_TRUE(window.scheduler.GetDirtyState().CommitFrame(Size { 10, 10 }));
}

TEST(PresentationFrameScheduler, PostedRequestOutlivingTheServicesDoesNothing)
{
    SchedulerWindow window;
    window.scheduler.RequestFrame(FrameInvalidationKind::Render);
    // The token is dropped after the request was posted and before the queue runs, so the posted
    // work itself has to notice that its owner is gone.
    window.alive.reset();
    window.host.dispatcher.ProcessQueue();
    EXPECT_EQ(window.host.backendFrames, 0);
}

TEST(PresentationFrameScheduler, TickSchedulingFollowsTheBackendAnswer)
{
    struct Case {
        int tickResult;
        bool scheduled;
    };
    // Only the answer 2 leaves the tick unscheduled. The row with 3 shows that this is one
    // particular value and not a threshold.
    const Case cases[] = { { 0, true }, { 1, true }, { 2, false }, { 3, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tickResult);
        SchedulerWindow window;
        window.host.tickResult = c.tickResult;
        window.scheduler.ScheduleTick();
        EXPECT_EQ(window.scheduler.IsTickScheduled(), c.scheduled);
        window.scheduler.SetPresentationActive(false);
        EXPECT_FALSE(window.scheduler.IsTickScheduled());
        // The clock is stopped once in each row, including the one where no tick had been
        // scheduled.
        EXPECT_EQ(window.host.clockStops, 1);
        // Inactive presentation schedules nothing.
        window.scheduler.ScheduleTick();
        EXPECT_FALSE(window.scheduler.IsTickScheduled());
    }
}

// A scheduler with a render manager, as the presentation services hold it.
struct TransactionWindow {
    CountingFrameHost host;
    // Declared before the scheduler, which is given its address, so that it is built earlier and
    // destroyed later.
    RenderManager render;
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
    PresentationFrameScheduler scheduler { nullptr, &render, alive, host };

    // Runs a frame's layout and planning up to the submission.
    void SubmitFrame(bool moreFrames = false)
    {
        // The render frame is deliberately left open. Completing or discarding the transaction is
        // what ends it, and the tests check that through IsFrameInProgress.
        scheduler.GetDirtyState().BeginLayout(Size { 10, 10 });
        render.BeginFrame(false, Rect { 0, 0, 10, 10 });
        scheduler.SubmitTransaction(Size { 10, 10 }, moreFrames);
    }

    // Runs the queue, then reads and clears the count, so each call reports only the requests made
    // since the previous one.
    int TakeBackendFrames()
    {
        host.dispatcher.ProcessQueue();
        const int frames = host.backendFrames;
        host.backendFrames = 0;
        return frames;
    }
};

TEST(PresentationTransaction, ASecondSubmissionIsRefused)
{
    TransactionWindow window;
    window.SubmitFrame();
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>(
                  [&] { window.scheduler.SubmitTransaction(Size { 1, 1 }, false); }),
        "A presentation transaction is already pending.");
    // The refused submission must leave the first transaction pending, so that it can still be
    // completed or discarded.
    EXPECT_TRUE(window.scheduler.HasPendingTransaction());
}

TEST(PresentationTransaction, CompletionFollowsUpOnlyWhatArrivedDuringTheFrame)
{
    struct Case {
        const char* label;
        bool invalidateDuringFrame;
        bool moreFrames;
        int backendFrames;
        bool tickScheduled;
    };
    // The two kinds of follow-up take different routes. Invalidations during the frame lead to one
    // backend request, even though the test makes two, while running animations lead to a
    // scheduled tick and no backend request.
    const Case cases[] = {
        { "quiet frame", false, false, 0, false },
        { "invalidated while drawing", true, false, 1, false },
        { "animations running", false, true, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TransactionWindow window;
        window.TakeBackendFrames();
        window.SubmitFrame(c.moreFrames);
        if (c.invalidateDuringFrame) {
            window.scheduler.RequestFrame(FrameInvalidationKind::Render);
            window.scheduler.RequestFrame(FrameInvalidationKind::Measure);
        }
        // Nothing reaches the backend while the transaction is pending; the follow-up is released
        // by completing it.
        EXPECT_EQ(window.TakeBackendFrames(), 0);

        window.scheduler.CompleteTransaction();

        EXPECT_FALSE(window.scheduler.HasPendingTransaction());
        EXPECT_FALSE(window.render.IsFrameInProgress());
        EXPECT_FALSE(window.render.IsFullFramePending());
        EXPECT_EQ(window.TakeBackendFrames(), c.backendFrames);
        EXPECT_EQ(window.scheduler.IsTickScheduled(), c.tickScheduled);
    }
}

TEST(PresentationTransaction, DiscardingMakesTheNextFrameFullWithoutPostingARequest)
{
    TransactionWindow window;
    window.TakeBackendFrames();
    // More frames are asked for here, so the check that no tick is scheduled shows that discarding
    // drops this wish as well.
    window.SubmitFrame(true);

    window.scheduler.DiscardTransaction();

    EXPECT_FALSE(window.scheduler.HasPendingTransaction());
    // A discarded frame did not reach the screen, so the next one cannot build on its pixels and
    // has to repaint everything.
    EXPECT_TRUE(window.render.IsFullFramePending());
    EXPECT_FALSE(window.render.IsFrameInProgress());
    EXPECT_TRUE(window.scheduler.GetDirtyState().IsDirty());
    EXPECT_FALSE(window.scheduler.GetDirtyState().IsInFrame());
    EXPECT_EQ(window.TakeBackendFrames(), 0);
    EXPECT_FALSE(window.scheduler.IsTickScheduled());
    // Completing or discarding again has nothing to act on.
    window.scheduler.CompleteTransaction();
    // A real completion clears the pending full frame. That the mark is still set proves the extra
    // call did nothing.
    EXPECT_TRUE(window.render.IsFullFramePending());
}

TEST(PresentationTransaction, AnAbortedPassUndoesOnlyWhatItBegan)
{
    struct Case {
        bool renderBegun;
        bool layoutBegun;
    };
    // Layout begins before rendering, so there is no row in which rendering has begun and layout
    // has not.
    for (const Case c : { Case { false, false }, Case { false, true }, Case { true, true } }) {
        SCOPED_TRACE(testing::Message() << c.renderBegun << c.layoutBegun);
        TransactionWindow window;
        // One ordinary frame goes first so that no full frame is pending. If the mark is set at
        // the end, the abort must have set it.
        window.render.BeginFrame(false, Rect { 0, 0, 10, 10 });
        window.render.EndFrame();
        // Layout is begun in every row. Where layoutBegun is false, the frame stands for one that
        // the aborted pass did not start, and the abort has to leave it open.
        window.scheduler.GetDirtyState().BeginLayout(Size { 10, 10 });
        if (c.renderBegun)
            window.render.BeginFrame(false, Rect { 0, 0, 10, 10 });

        window.scheduler.AbortFramePass(c.renderBegun, c.layoutBegun);

        EXPECT_EQ(window.render.IsFullFramePending(), c.renderBegun);
        EXPECT_FALSE(window.render.IsFrameInProgress());
        EXPECT_EQ(window.scheduler.GetDirtyState().IsInFrame(), !c.layoutBegun);
        EXPECT_EQ(window.scheduler.GetDirtyState().IsDirty(), c.layoutBegun);
        EXPECT_FALSE(window.scheduler.HasPendingTransaction());
    }
}

} // namespace
} // namespace Tovalin
