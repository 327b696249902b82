/*
 * Exercises the presentation services through a fake window, from frame requests and geometry to
 * themes, animations and content presenters. Requests from the owner thread or from workers are
 * merged and reach the backend when the dispatcher queue runs, so tests first drain the queue,
 * clear the counter and only then act. A prepared frame holds a pending transaction until it is
 * presented or dropped. Services either own a domain or share the one they are given, and
 * disposing them closes their request queue for good.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakePresentationWindow.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/properties/IDataTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <memory>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakePresentationWindow;

struct ServicesWindow {
    // The dispatcher and the clock are declared before the window, which is created from them, and
    // are therefore destroyed after it.
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<FakePresentationWindow> window = FakePresentationWindow::Create(dispatcher, clock);
    std::shared_ptr<Visual> child = std::make_shared<Visual>();

    ServicesWindow()
    {
        window->AddChild(child);
        // Creating the window and adding a child may already ask for a frame. The queue is drained
        // and the counter cleared so that each test starts from zero.
        dispatcher.ProcessQueue();
        window->backendFrameRequests = 0;
    }

    PresentationServices& Services() { return *window->services; }
};

TEST(PresentationServices, DisposeIsIdempotentAndSilencesFrameRequestsFromEveryThread)
{
    ServicesWindow fixture;
    fixture.Services().Dispose();
    EXPECT_NO_THROW(fixture.Services().Dispose());

    fixture.Services().RequestFrame(FrameInvalidationKind::Measure);
    // The same request is made once on the owner thread and once on a worker, since both must be
    // silenced by the disposal.
    std::thread worker([&fixture] { fixture.Services().RequestFrame(FrameInvalidationKind::Render); });
    worker.join();
    fixture.dispatcher.ProcessQueue();

    // Compares the whole flag word: after closing, neither request may have left its level behind.
    EXPECT_EQ(fixture.Services().GetInvalidationState().GetFlags(), InvalidationQueueState::ClosedBit);
    EXPECT_EQ(fixture.window->backendFrameRequests, 0);
    EXPECT_FALSE(fixture.window->IsAttachedToVisualTree());
    EXPECT_FALSE(fixture.child->IsAttachedToVisualTree());
}

TEST(PresentationServices, DisposeDiscardsThePendingTransactionAndTheFrameIsThenDead)
{
    ServicesWindow fixture;
    RenderTargetFrameInfo info;
    info.size = PixelSize { 40, 20 };
    // The result is kept in a variable on purpose. Dropping it would discard the transaction at
    // once, and the check below would find none pending.
    PreparedPresentationFrame prepared = fixture.Services().PrepareRenderFrame(info);
    ASSERT_TRUE(fixture.Services().GetScheduler().HasPendingTransaction());

    fixture.Services().Dispose();

    EXPECT_FALSE(fixture.Services().GetScheduler().HasPendingTransaction());
    // The prepared frame outlives the services here, so it has to find out by itself that they are
    // gone, both for IsLive and later in its destructor.
    fixture.window->services.reset();
    EXPECT_FALSE(prepared.IsLive());
}

TEST(PresentationServices, RequestsFromManyThreadsReachTheBackendOnceAndRepaintFully)
{
    ServicesWindow fixture;
    RenderTargetFrameInfo info;
    info.size = PixelSize { 40, 20 };
    fixture.Services().PrepareRenderFrame(info); // dropped unpresented: discarded
    // The dropped frame may leave work in the queue, which must not be counted with the requests
    // of the workers.
    fixture.dispatcher.ProcessQueue();
    fixture.window->backendFrameRequests = 0;

    std::vector<std::thread> workers;
    // Eight threads make 100 requests each, half of the threads with one kind and half with the
    // other. These 800 requests have to end in a single backend request.
    for (int index = 0; index < 8; ++index) {
        workers.emplace_back([&fixture, index] {
            for (int request = 0; request < 100; ++request)
                fixture.Services().RequestFrame(index % 2 == 0 ? FrameInvalidationKind::Render : FrameInvalidationKind::Arrange);
        });
    }
    // The workers are joined before the queue runs, so no request can arrive between the two runs
    // and cause a second backend request.
    for (std::thread& worker : workers)
        worker.join();
    // The queue is run twice so that work posted during the first run is carried out as well.
    fixture.dispatcher.ProcessQueue();
    fixture.dispatcher.ProcessQueue();

    EXPECT_EQ(fixture.window->backendFrameRequests, 1);
    EXPECT_TRUE(fixture.Services().GetRenderManager().IsFullFramePending());
    // Only the low four bits are compared, so the state of the other flags does not matter here.
    EXPECT_EQ(fixture.Services().GetInvalidationState().GetFlags() & 0x0F, 0);
}

TEST(PresentationServices, RequestsAfterTheDispatcherIsGoneAreDroppedOnEveryThread)
{
    auto dispatcher = std::make_unique<Dispatcher>();
    Testing::ManualSteadyClock clock;
    auto window = FakePresentationWindow::Create(*dispatcher, clock);
    dispatcher->ProcessQueue();
    // The window outlives its dispatcher from here on, so a request can no longer be posted, and
    // asking for one must not touch the destroyed object.
    dispatcher.reset();

    std::thread worker([&window] { EXPECT_NO_THROW(window->services->RequestFrame(FrameInvalidationKind::Render)); });
    worker.join();
    // The worker's request was recorded, but no queue is left to take it, so its level stays set.
    EXPECT_EQ(window->services->GetInvalidationState().GetFlags(), InvalidationQueueState::LevelOf(FrameInvalidationKind::Render));
    // On the owner thread the scheduler reports the shutdown.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>(
                  [&] { window->services->RequestFrame(FrameInvalidationKind::Measure); }),
        "Window dispatcher is unavailable because its Application has shut down.");
}

TEST(PresentationServices, ElementInvalidationsReachTheirManagersAndCostOneBackendRequest)
{
    ServicesWindow fixture;
    RenderTargetFrameInfo info;
    info.size = PixelSize { 40, 20 };
    // Ends the window's first frame without presenting it, so that the invalidations below come
    // after a frame has been prepared.
    fixture.Services().PrepareRenderFrame(info); // dropped unpresented: discarded
    fixture.dispatcher.ProcessQueue();
    fixture.window->backendFrameRequests = 0;

    fixture.child->InvalidateMeasure();
    fixture.child->InvalidateVisual();
    fixture.dispatcher.ProcessQueue();

    // Running the queue only asks the backend for a frame. Layout itself waits until that frame is
    // prepared, so the measure is still outstanding.
    EXPECT_TRUE(fixture.Services().GetLayoutManager().HasPendingWork(false));
    EXPECT_EQ(fixture.window->backendFrameRequests, 1);
}

TEST(PresentationServices, APopupRootSharesItsOwnersDomain)
{
    ServicesWindow owner;
    // Passing the owner's domain is what makes this window a popup of it; a window created without
    // one gets a domain of its own.
    auto popup = FakePresentationWindow::Create(owner.dispatcher, owner.clock, owner.Services().GetDomain());

    EXPECT_TRUE(owner.Services().OwnsDomain());
    EXPECT_FALSE(popup->services->OwnsDomain());
    EXPECT_EQ(popup->services->GetDomain(), owner.Services().GetDomain());
    // Addresses are compared, because both must use the same manager and not two that look alike.
    EXPECT_EQ(&popup->services->GetPopupManager(), &owner.Services().GetPopupManager());

    popup->services->Dispose();
    // The owner's popup manager stays registered in the shared domain.
    EXPECT_EQ(owner.Services().GetDomain()->GetPopupManager(), &owner.Services().GetPopupManager());
}

TEST(PresentationServices, ADomainWithoutPopupManagerIsRefused)
{
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    // The popup manager is registered by the services that own a domain. A bare domain handed in
    // as a shared one has none, and creating the window fails instead of leaving the services half
    // built.
    auto domain = std::make_shared<PresentationDomain>();
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>(
                  [&] { FakePresentationWindow::Create(dispatcher, clock, domain); }),
        "Presentation domain has no popup manager.");
}

TEST(PresentationServices, RendererOptionsAreNormalisedAndSetTheRenderManagerLimits)
{
    struct Case {
        const char* label;
        std::uint64_t dirtyLimit;
        double ratio;
        int dirtyVisuals;
        bool fullAfterwards;
        double storedRatio;
    };
    // The limit is the number of dirty visuals still accepted: with a limit of 3 the third one
    // fits and the fourth makes the next frame full. A limit of 0 means unlimited, not that the
    // first visual is too many. The last row tests the stored ratio, where 1.5 becomes 1.0.
    const Case cases[] = {
        { "the default limit keeps four visuals", 128, 0.75, 4, false, 0.75 },
        { "three visuals fit a limit of three", 3, 0.75, 3, false, 0.75 },
        { "a limit of three gives up at the fourth", 3, 0.75, 4, true, 0.75 },
        { "a limit of 0 never gives up", 0, 0.75, 4, false, 0.75 },
        { "a ratio above 1 is clamped", 128, 1.5, 1, false, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServicesWindow fixture;
        // Starts from the defaults so that a row differs from them in no more than the two values
        // it names.
        RendererOptions options = PresentationServices::DefaultRendererOptions();
        options.maxDirtyElements = c.dirtyLimit;
        options.fullRedrawAreaRatio = c.ratio;
        fixture.Services().SetRendererOptions(options);
        RenderManager& render = fixture.Services().GetRenderManager();
        // An empty frame clears any full frame still pending, so the mark checked below can only
        // come from the dirty visuals.
        render.BeginFrame(false, Rect { 0, 0, 100, 100 });
        render.EndFrame();

        // Keeps a reference to each visual, so that they are still alive when the render manager
        // is asked about them.
        std::vector<std::shared_ptr<Visual>> visuals;
        for (int index = 0; index < c.dirtyVisuals; ++index) {
            visuals.push_back(std::make_shared<Visual>());
            fixture.window->AddChild(visuals.back());
            render.AddDirtyVisual(*visuals.back());
        }

        EXPECT_EQ(render.IsFullFramePending(), c.fullAfterwards);
        EXPECT_EQ(fixture.Services().GetRendererOptions().fullRedrawAreaRatio, c.storedRatio);
    }
}

TEST(PresentationServices, DefaultRendererOptionsAreTheRenderManagersOwnBudgets)
{
    const RendererOptions options = PresentationServices::DefaultRendererOptions();
    // In units of 1024 * 1024 bytes the three budgets are 192, 24 and 96.
    EXPECT_EQ(options.gpuMemoryBudgetBytes, 201326592u);
    EXPECT_EQ(options.resourceCacheBytes, 25165824u);
    EXPECT_EQ(options.gpuPresentationBudgetBytes, 100663296u);
    EXPECT_EQ(options.maxDirtyElements, 128u);
    EXPECT_EQ(options.maxDamageRects, 32u);
    EXPECT_EQ(options.fullRedrawAreaRatio, 0.75);
    // The defaults must pass normalisation unchanged, otherwise setting them would store something
    // other than what was asked for.
    EXPECT_EQ(RendererOptions::Normalize(options), options);
}

TEST(PresentationServices, GeometryFollowsTheBackendAndSanitisesItsScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        std::optional<DpiScale> scale;
        std::optional<PixelSize> pixels;
        Thickness insets;
        DpiScale renderScale;
        Size client;
        Size content;
        Rect contentRect;
    };
    // Client size is pixels divided by scale for each axis: 400 / 2 and 300 / 1.5 both give 200.
    // Content is what the insets leave: 100 - 10 - 20 = 70 in width, while 20 - 8 - 30 = -18 in
    // height is raised to 0. Negative insets enlarge the content, 100 + 4 = 104, but its origin
    // stays at 0. In the first row the insets of 5 have no effect, because there is no backend
    // size to take them from.
    const Case cases[] = {
        { "no backend: the requested size", std::nullopt, std::nullopt, Thickness(5), DpiScale { 1, 1 }, Size { 800, 600 },
            Size { 800, 600 }, Rect { 0, 0, 800, 600 } },
        { "pixels divided by the scale", DpiScale { 2, 1.5 }, PixelSize { 400, 300 }, Thickness(0), DpiScale { 2, 1.5 },
            Size { 200, 200 }, Size { 200, 200 }, Rect { 0, 0, 200, 200 } },
        { "unusable scales count as 1", DpiScale { nan, -2 }, PixelSize { 400, 300 }, Thickness(0), DpiScale { 1, 1 },
            Size { 400, 300 }, Size { 400, 300 }, Rect { 0, 0, 400, 300 } },
        { "infinite and zero scales count as 1", DpiScale { inf, 0 }, PixelSize { 40, 30 }, Thickness(0),
            DpiScale { 1, 1 }, Size { 40, 30 }, Size { 40, 30 }, Rect { 0, 0, 40, 30 } },
        { "insets leave the content, never below 0", DpiScale { 1, 1 }, PixelSize { 100, 20 },
            Thickness(10, 8, 20, 30), DpiScale { 1, 1 }, Size { 100, 20 }, Size { 70, 0 }, Rect { 10, 8, 70, 0 } },
        { "negative insets place the content at 0", DpiScale { 1, 1 }, PixelSize { 100, 50 }, Thickness(-4, -4, 0, 0),
            DpiScale { 1, 1 }, Size { 100, 50 }, Size { 104, 54 }, Rect { 0, 0, 104, 54 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServicesWindow fixture;
        // The window's answers change after the services were created, so the getters have to ask
        // it again instead of relying on values from construction.
        fixture.window->backendScale = c.scale;
        fixture.window->backendPixelSize = c.pixels;
        fixture.window->decorationInsets = c.insets;
        EXPECT_EQ(fixture.Services().GetRenderScale(), c.renderScale);
        EXPECT_EQ(fixture.Services().GetClientSize(), c.client);
        EXPECT_EQ(fixture.Services().GetClientContentSize(), c.content);
        EXPECT_EQ(fixture.Services().GetClientContentRect(), c.contentRect);
    }
}

TEST(PresentationServices, OnlyAWindowWithoutAThemeVariantOfItsOwnTakesThePlatforms)
{
    struct Case {
        const char* label;
        ThemeVariant requested;
        ThemeVariant afterwards;
        bool frameRequested;
    };
    const Case cases[] = {
        { "default follows the platform", ThemeVariant::Default(), ThemeVariant::Dark(), true },
        { "an explicit variant stays", ThemeVariant::Light(), ThemeVariant::Light(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServicesWindow fixture;
        fixture.window->SetRequestedThemeVariant(c.requested);
        // Setting the variant may itself request a frame. It is drained here so that the count
        // below belongs to the platform's change alone.
        fixture.dispatcher.ProcessQueue();
        fixture.window->backendFrameRequests = 0;

        fixture.Services().ApplyPlatformThemeVariant(ThemeVariant::Dark());
        fixture.dispatcher.ProcessQueue();

        // The platform's variant is written into the window's requested variant itself, so this
        // getter shows whether it was taken over.
        EXPECT_EQ(fixture.window->GetRequestedThemeVariant(), c.afterwards);
        EXPECT_EQ(fixture.window->backendFrameRequests, c.frameRequested ? 1 : 0);
    }
}

TEST(PresentationServices, AnimationHostServesOnlyTheWindowsOwnElements)
{
    ServicesWindow fixture;
    ServicesWindow other;
    int ownFrames = 0;
    int foreignFrames = 0;

    // The subscriptions are kept until the end of the test because releasing one removes its
    // callback.
    Subscription own = fixture.Services().AddFrameCallback(*fixture.child, [&ownFrames](std::int64_t) { ++ownFrames; });
    Subscription foreign =
        fixture.Services().AddFrameCallback(*other.child, [&foreignFrames](std::int64_t) { ++foreignFrames; });

    EXPECT_TRUE(static_cast<bool>(own));
    // An element of another window is refused with an empty subscription and not with an
    // exception, so callers have to test the result.
    EXPECT_FALSE(static_cast<bool>(foreign));
    EXPECT_FALSE(fixture.Services().HasAnimation(*other.child, Visual::OpacityProperty()));
    EXPECT_TRUE(fixture.Services().GetAnimationManager().NeedsFrames());
}

TEST(PresentationServices, ARunningAnimationKeepsTicksComingUntilItEnds)
{
    ServicesWindow fixture;
    fixture.window->frameTickAnswer = 0; // the backend's frame clock is armed
    // Presentation must be active first, since an inactive one schedules no ticks.
    fixture.Services().SetPresentationActive(true);
    Subscription frames = fixture.Services().AddFrameCallback(*fixture.child, [](std::int64_t) {});
    fixture.dispatcher.ProcessQueue();
    EXPECT_EQ(fixture.window->backendFrameRequests, 1);

    // The clock may have been stopped during setup, so the count is compared with its value at
    // this point and not with a fixed number.
    const int stopsBefore = fixture.window->frameClockStops;
    frames.Reset();
    // No frame is rendered in this test, so the manager is ticked by hand. That tick finds no
    // callback left, and the frame clock is stopped.
    fixture.Services().GetAnimationManager().Tick(fixture.clock.NowNanoseconds());
    EXPECT_FALSE(fixture.Services().GetAnimationManager().NeedsFrames());
    EXPECT_GT(fixture.window->frameClockStops, stopsBefore);
}

// Builds a fresh element for every content and fails on the build it is told to.
class RebuildCountingTemplate final : public IDataTemplate {
public:
    int builds = 0;
    // The first build has number 1, so the default 0 means that no build fails.
    int failingBuild = 0;

    std::int32_t Priority() const override { return 0; }
    std::int32_t Match(const ValueBox& content) const override { return content.IsEmpty() ? 0 : 1; }
    DataTemplateInstance Build(const ValueBox&) override
    {
        // The count goes up before the exception is thrown, so a failed build is counted too.
        if (++builds == failingBuild)
            throw std::runtime_error("build failed");
        DataTemplateInstance instance;
        // A new element for each build lets a test recognise a rebuild by comparing pointers.
        instance.root = std::make_shared<Visual>();
        return instance;
    }
    DataContextValue GetDataContext(const ValueBox& content) const override { return DataContextValue::FromContent(content); }
    std::int32_t GetRecyclePolicy() const override { return 0; }
    void Recycle(const std::shared_ptr<Visual>&, const ValueBox&, TemplateTeardownStack&) override {}
};

// After a theme change every presenter of the window builds again; one that
// fails is left empty and reported after the others have been rebuilt.
TEST(PresentationServices, RefreshingContentPresentersRebuildsEachAndReportsTheFirstFailure)
{
    ServicesWindow fixture;
    std::shared_ptr<RebuildCountingTemplate> templates[] = { std::make_shared<RebuildCountingTemplate>(),
        std::make_shared<RebuildCountingTemplate>() };
    // Build 1 is the setup below and build 2 is the refresh, so only the refresh fails. The
    // failing presenter is also the one added first, so the other being rebuilt shows that the
    // refresh went on after the exception.
    templates[0]->failingBuild = 2;
    std::vector<std::shared_ptr<ContentPresenter>> presenters;
    for (const auto& dataTemplate : templates) {
        auto presenter = std::make_shared<ContentPresenter>();
        presenter->SetContentTemplate(DataTemplateRef(dataTemplate));
        presenter->SetContent(ContentValue::FromData(1));
        fixture.window->AddChild(presenter);
        // Builds the content at once, without waiting for a layout pass, so that each template
        // stands at one build before the refresh.
        presenter->RebuildContentNow();
        presenters.push_back(presenter);
    }
    // Holding the old element keeps its memory in use. The new one therefore cannot get the same
    // address, which would make the comparison below fail by chance.
    const std::shared_ptr<Visual> second = presenters[1]->GetPresentedChild();

    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { fixture.Services().RefreshContentPresenters(); }),
        "build failed");

    // The presenter whose build failed shows nothing; it does not go back to its earlier element.
    EXPECT_EQ(presenters[0]->GetPresentedChild(), nullptr);
    EXPECT_EQ(templates[1]->builds, 2);
    EXPECT_NE(presenters[1]->GetPresentedChild(), second);
    EXPECT_NE(presenters[1]->GetPresentedChild(), nullptr);
}

} // namespace
} // namespace Tovalin
