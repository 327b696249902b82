#include "tovalin/presentation/FrameInvalidationHost.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

class CountingFrameHost final : public FrameInvalidationHost {
public:
    Dispatcher& GetDispatcher() const override { return dispatcher; }
    bool HasNativeWindow() const override { return true; }
    void RequestBackendFrame() override { ++backendFrames; }
    int RequestFrameTick() override { return tickResult; }
    void StopFrameClock() override { ++clockStops; }

    mutable Dispatcher dispatcher;
    int backendFrames = 0;
    int tickResult = 0;
    int clockStops = 0;
};

struct SchedulerWindow {
    CountingFrameHost host;
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
    PresentationFrameScheduler scheduler { nullptr, nullptr, alive, host };
};

TEST(PresentationFrameScheduler, InvalidationsBetweenFramesCostOneBackendRequest)
{
    SchedulerWindow window;
    window.host.dispatcher.ProcessQueue();
    window.host.backendFrames = 0;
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
    const Case cases[] = { { 0, true }, { 1, true }, { 2, false }, { 3, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tickResult);
        SchedulerWindow window;
        window.host.tickResult = c.tickResult;
        window.scheduler.ScheduleTick();
        EXPECT_EQ(window.scheduler.IsTickScheduled(), c.scheduled);
        window.scheduler.SetPresentationActive(false);
        EXPECT_FALSE(window.scheduler.IsTickScheduled());
        EXPECT_EQ(window.host.clockStops, 1);
        // Inactive presentation schedules nothing.
        window.scheduler.ScheduleTick();
        EXPECT_FALSE(window.scheduler.IsTickScheduled());
    }
}

} // namespace
} // namespace Tovalin
