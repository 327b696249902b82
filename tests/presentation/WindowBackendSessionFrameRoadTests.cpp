/*
 * Sends frames and frame ticks from a fake backend through a session and its host to the
 * presentation scheduler, and checks when they get through. The fixture attaches the backend but
 * leaves committing to the tests, because the commit state decides the outcome. A frame goes from
 * prepare to render to a transaction commit, and the scheduler counts it as pending until that
 * last step.
 */
#include "tests/support/FakePresentationWindow.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/FakeWindowSessionHost.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/presentation/WindowBackendSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

using Testing::FakePresentationWindow;
using Testing::FakeWindowBackend;
using Testing::FakeWindowRenderDevice;
using Testing::FakeWindowSessionHost;
using Testing::RecordingDrawingContext;

// A session host whose frame operations run the window's presentation
// services, as a window's do.
class PresentingSessionHost final : public FakeWindowSessionHost {
public:
    // Keeps a bare pointer to the services, so they must outlive this host.
    PresentingSessionHost(Dispatcher& dispatcher, PresentationServices& services)
        : FakeWindowSessionHost(dispatcher), m_services(&services)
    {
    }

    PreparedPresentationFrame PrepareRenderFrame(const RenderTargetFrameInfo& info) override
    {
        // The base call is made for its log entry and its result is dropped; the frame that counts
        // comes from the services.
        FakeWindowSessionHost::PrepareRenderFrame(info);
        return m_services->PrepareRenderFrame(info);
    }
    PresentationTransaction RenderFrame(DrawingContext& context, PreparedPresentationFrame& frame) override
    {
        FakeWindowSessionHost::RenderFrame(context, frame);
        return m_services->RenderFrame(context, frame);
    }
    void OnFrameTick(const FrameTick& tick) override
    {
        FakeWindowSessionHost::OnFrameTick(tick);
        m_services->GetScheduler().OnFrameTick();
    }

private:
    PresentationServices* m_services;
};

// Members are built in declaration order: the window needs the presentation's services and the
// session needs the window. Moving one above what it uses would hand out an unbuilt object.
struct FrameRoadFixture {
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<FakePresentationWindow> presentation = FakePresentationWindow::Create(dispatcher, clock);
    PresentingSessionHost window{dispatcher, *presentation->services};
    WindowBackendSession session{window};
    FakeWindowRenderDevice device;
    FakeWindowBackend* backend = nullptr;

    FrameRoadFixture()
    {
        auto made = std::make_unique<FakeWindowBackend>();
        backend = made.get();
        session.Attach(std::move(made), nullptr, device, 0);
    }

    static RenderTargetFrameInfo Info()
    {
        RenderTargetFrameInfo info;
        info.size = PixelSize{64, 48};
        return info;
    }
};

TEST(WindowBackendSessionFrameRoad, TheBackendsRenderHandlerRunsTheFramePassOnceCommitted)
{
    FrameRoadFixture f;
    f.session.Commit();
    // Drops what attaching and committing logged, so the comparison below sees the frame's own
    // operations.
    f.window.log.clear();

    PreparedPresentationFrame prepared = f.backend->SendPrepare(FrameRoadFixture::Info());
    ASSERT_TRUE(prepared.IsLive());
    EXPECT_TRUE(f.presentation->services->GetScheduler().HasPendingTransaction());
    RecordingDrawingContext context;
    PresentationTransaction transaction = f.backend->SendRender(context, prepared);
    ASSERT_TRUE(transaction.IsLive());
    transaction.Commit();

    EXPECT_FALSE(f.presentation->services->GetScheduler().HasPendingTransaction());
    EXPECT_EQ(f.window.log, (std::vector<std::string>{"PrepareRenderFrame", "RenderFrame"}));

    // With the commit withdrawn, a prepare yields a dead frame and must leave no transaction
    // pending in the scheduler.
    f.session.ClearCommitted();
    EXPECT_FALSE(f.backend->SendPrepare(FrameRoadFixture::Info()).IsLive());
    EXPECT_FALSE(f.presentation->services->GetScheduler().HasPendingTransaction());
}

TEST(WindowBackendSessionFrameRoad, AFrameTickReachesTheSchedulerOnlyWhileCommitted)
{
    FrameRoadFixture f;
    PresentationFrameScheduler& scheduler = f.presentation->services->GetScheduler();
    f.presentation->frameTickAnswer = 0;
    scheduler.ScheduleTick();
    ASSERT_TRUE(scheduler.IsTickScheduled());

    // Sends a tick from inside Commit, before the session counts as committed. The tick scheduled
    // above must survive it, and the same call after Commit uses it up.
    f.window.onOperation = [&](const std::string& operation) {
        if (operation == "ApplyOutsidePointerPressHandler")
            f.backend->SendFrameTick({});
    };
    f.session.Commit();
    EXPECT_TRUE(scheduler.IsTickScheduled());

    f.backend->SendFrameTick({});
    EXPECT_FALSE(scheduler.IsTickScheduled());
}

} // namespace
} // namespace Tovalin
