/*
 * Tests Window from construction to disposal against fake platform and window backends. Setters
 * are tried without a backend, where values are just stored, and with a FakeWindowBackend, where
 * they are also pushed. Later tests follow the ends of a window's life: signals, close requests,
 * ownership, a failed show and destruction. Two pieces of state matter throughout: the dispatcher,
 * taken from the thread's application or a standalone one, and the backend, which the window owns
 * and must release on its own thread and outside a backend callback.
 */
#include "tovalin/presentation/Window.h"

#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/presentation/ClientDecorationSurface.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"
#include "tovalin/runtime/ApplicationBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakePlatformBackend;
using Testing::FakeWindowBackend;

// The application is the active one for windows on this thread until the caller resets or drops
// the pointer, so it must be held for as long as a test relies on it.
std::unique_ptr<ApplicationBase> MakeWindowTestApplication()
{
    ApplicationOptions options;
    options.identity = {"com.example.windows", "", "", ""};
    options.platformBackend = std::make_unique<FakePlatformBackend>();
    options.platformColorsWaitMs = 50;
    return std::make_unique<ApplicationBase>(std::move(options));
}

// Runs the function on a thread of its own and answers the message of what it threw, or "".
template <typename F>
std::string MessageThrownOnOtherThread(F&& function)
{
    std::string message;
    std::thread worker([&] {
        try {
            function();
        } catch (const std::exception& error) {
            // A thrown object not derived from std::exception would leave the thread function and
            // end the process; an exception with an empty message reads the same as no exception.
            message = error.what();
        }
    });
    worker.join();
    return message;
}

// A backend the test keeps reading after the window took it.
FakeWindowBackend& GiveBackend(Window& window)
{
    auto backend = std::make_unique<FakeWindowBackend>();
    // Taken before the move: ownership passes to the window but the object stays where it is, so
    // the reference holds until the window destroys the backend.
    FakeWindowBackend& held = *backend;
    window.SetBackend(std::move(backend));
    return held;
}

// No backend is attached here, so the answers come from the window's stored state. That is why the
// client content size equals the requested 960 x 640.
TEST(Window, NewWindowHasTheDocumentedDefaults)
{
    auto window = std::make_shared<Window>();
    const double infinity = std::numeric_limits<double>::infinity();

    EXPECT_EQ(window->GetDpiScale(), (DpiScale {1.0, 1.0}));
    EXPECT_FALSE(window->GetIsPlatformVisible());
    EXPECT_FALSE(window->GetIsPlatformExposed());
    EXPECT_EQ(window->GetTitle(), "Tovalin");
    EXPECT_EQ(window->GetRequestedClientSize(), (Size {960, 640}));
    EXPECT_EQ(window->GetClientContentSize(), (Size {960, 640}));
    EXPECT_EQ(window->GetMinSize(), (Size {0, 0}));
    EXPECT_EQ(window->GetMaxSize(), (Size {infinity, infinity}));
    EXPECT_FALSE(window->GetPosition().has_value());
    EXPECT_EQ(window->GetKind(), WindowKind::Normal);
    EXPECT_EQ(window->GetModality(), WindowModality::Modeless);
    EXPECT_EQ(window->GetStartupLocation(), WindowStartupLocation::Manual);
    EXPECT_EQ(window->GetFitToContent(), 0);
    EXPECT_TRUE(window->GetCanResize());
    EXPECT_TRUE(window->GetCanMinimize());
    EXPECT_TRUE(window->GetCanMaximize());
    EXPECT_TRUE(window->GetShowInTaskbar());
    EXPECT_FALSE(window->GetTopmost());
    EXPECT_FALSE(window->GetDesktopOverlay());
    EXPECT_FALSE(window->GetInputPassthrough());
    EXPECT_TRUE(window->GetActivatable());
    EXPECT_TRUE(window->GetPlatformState().activateOnShow);
    EXPECT_EQ(window->GetIcon(), nullptr);
    EXPECT_EQ(window->GetDecorations(), WindowDecorations::Full);
    EXPECT_FALSE(window->GetContentProvidesTitleBar());
    EXPECT_EQ(window->GetTitleBar(), nullptr);
    EXPECT_EQ(window->GetWindowState(), WindowState::Normal);
    EXPECT_EQ(window->GetRequestedWindowState(), WindowState::Normal);
    EXPECT_TRUE(window->GetTransparencyLevels().empty());
    EXPECT_EQ(window->GetActualTransparencyLevel(), WindowTransparencyLevel::None);
    EXPECT_EQ(window->GetDialogResult(), 0);
    EXPECT_EQ(window->GetInputState(), (WindowInputState {0, WindowInputState::FocusElsewhere}));
    EXPECT_FALSE(window->GetDisplayId().has_value());
    EXPECT_FALSE(window->IsRealized());
    EXPECT_FALSE(window->HasLivePlatformWindow());
    EXPECT_FALSE(window->IsClosing());
    EXPECT_FALSE(window->IsClosed());
    EXPECT_FALSE(window->IsDisposed());
    EXPECT_NE(window->GetFocusManager(), nullptr);
    EXPECT_TRUE(window->OwnsPresentationDomain());
}

TEST(Window, RegistersThreeReadOnlyDirectPropertiesUnderItsTypeName)
{
    struct Case {
        const PropertyBase* property;
        const char* name;
    };
    const Case cases[] = {
        {&Window::DpiScaleProperty(), "Tovalin::Window.DpiScale"},
        {&Window::IsPlatformVisibleProperty(), "Tovalin::Window.IsPlatformVisible"},
        {&Window::IsPlatformExposedProperty(), "Tovalin::Window.IsPlatformExposed"},
    };
    auto window = std::make_shared<Window>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.property->QualifiedName(), c.name);
        EXPECT_TRUE(c.property->IsDirect());
        EXPECT_TRUE(c.property->IsReadOnly());
        EXPECT_TRUE(c.property->IsApplicableTo(*window));
    }
    EXPECT_EQ(Window::DpiScaleProperty().GetDirectValue(*window).Unbox<DpiScale>(), (DpiScale {1.0, 1.0}));
    EXPECT_FALSE(Window::IsPlatformVisibleProperty().GetDirectValue(*window).Unbox<bool>());
}

TEST(Window, ReadingAWindowPropertyFromAnotherObjectIsRefused)
{
    auto notAWindow = std::make_shared<Visual>();
    try {
        (void)Window::DpiScaleProperty().GetDirectValue(*notAWindow);
        // FAIL returns from the test, so a read that does not throw cannot pass.
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Direct property cannot be read from this object type.");
    }
}

TEST(Window, PublishesDpiScaleChangesWithOldAndNewValue)
{
    auto window = std::make_shared<Window>();
    std::vector<std::pair<DpiScale, DpiScale>> changes;
    Subscription subscription = window->SubscribePropertyChanged(
        Window::DpiScaleProperty(), [&changes](const PropertyChangedEventArgs& args) {
            changes.emplace_back(args.oldValue.Unbox<DpiScale>(), args.newValue.Unbox<DpiScale>());
        });

    // This and the next call together yield one change, from 1.0 to 1.5; the last call, with 1.5
    // on both sides, adds none, so one entry is expected in all.
    window->SetDpiScale({1.5, 1.5});
    window->RaiseDpiScaleChanged({1.0, 1.0}, {1.5, 1.5});
    // Equal components are no change.
    window->RaiseDpiScaleChanged({1.5, 1.5}, {1.5, 1.5});

    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, (DpiScale {1.0, 1.0}));
    EXPECT_EQ(changes[0].second, (DpiScale {1.5, 1.5}));
    EXPECT_EQ(window->GetDpiScale(), (DpiScale {1.5, 1.5}));
}

// Without an application every window of a thread shares one standalone
// dispatcher, which lives while one of them holds it. A thread of its own
// keeps windows of other tests out of the count.
TEST(Window, WindowsOfAThreadShareAStandaloneDispatcherWhileOneLives)
{
    // An active application would supply the dispatcher instead, so the test insists that there is
    // none before it starts its thread.
    ASSERT_EQ(ApplicationBase::Current(), nullptr);
    std::thread([] {
        auto first = std::make_shared<Window>();
        auto second = std::make_shared<Window>();
        EXPECT_EQ(&first->GetDispatcher(), &second->GetDispatcher());
        EXPECT_EQ(first->GetDispatcher().GetOwnerThreadId(), CurrentThreadId());

        // The handle can be asked after the dispatcher has ended, where a reference would dangle.
        // It must be alive while the second window holds on, and dead once both are gone.
        const DispatcherHandle shared = first->GetDispatcher().GetHandle();
        first.reset();
        EXPECT_TRUE(shared.IsAlive());
        second.reset();
        EXPECT_FALSE(shared.IsAlive());

        // A window made after the shared dispatcher ended must get a new live one, not the expired
        // one.
        auto third = std::make_shared<Window>();
        EXPECT_TRUE(third->GetPublishedDispatcherHandle().IsAlive());
    }).join();
}

TEST(Window, IsBuiltOnlyOnTheActiveApplicationsThread)
{
    auto application = MakeWindowTestApplication();
    const std::string message = MessageThrownOnOtherThread([] { auto window = std::make_shared<Window>(); });
    EXPECT_EQ(message, "Window must be constructed on the Application dispatcher thread.");

    auto window = std::make_shared<Window>();
    EXPECT_EQ(&window->GetDispatcher(), &application->Dispatcher());
}

// A window made before the application moves to it, and back to a
// standalone dispatcher when the application is gone.
TEST(Window, FollowsTheApplicationActiveOnItsThread)
{
    // Asking for the dispatcher before the application exists makes the window use a standalone
    // one, so the later checks prove a move and not a first binding.
    auto window = std::make_shared<Window>();
    (void)window->GetDispatcher();

    auto application = MakeWindowTestApplication();
    EXPECT_EQ(&window->GetDispatcher(), &application->Dispatcher());
    EXPECT_EQ(&window->GetWindowDispatcher(), &application->Dispatcher());

    // The published handle follows the rebinding.
    bool ran = false;
    // The queue run below is the application's, so a post that had gone to the old standalone
    // dispatcher would leave ran false.
    EXPECT_TRUE(window->GetPublishedDispatcherHandle().Post([&ran] { ran = true; }));
    application->Dispatcher().ProcessQueue();
    EXPECT_TRUE(ran);

    // With the application gone, the next GetDispatcher call must answer a dispatcher owned by
    // this thread, not a reference to the destroyed one.
    application.reset();
    EXPECT_EQ(window->GetDispatcher().GetOwnerThreadId(), CurrentThreadId());
    EXPECT_TRUE(window->GetPublishedDispatcherHandle().IsAlive());
}

TEST(Window, RefusesCallsFromOtherThreadsExceptFrameRequestsAndTheHandle)
{
    auto window = std::make_shared<Window>();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case refused[] = {
        {"GetDispatcher", [&] { (void)window->GetDispatcher(); }},
        {"GetDpiScale", [&] { (void)window->GetDpiScale(); }},
        {"GetIsPlatformVisible", [&] { (void)window->GetIsPlatformVisible(); }},
        {"SetTitle", [&] { window->SetTitle("elsewhere"); }},
        {"SetCanResize", [&] { window->SetCanResize(false); }},
        {"SetKind", [&] { window->SetKind(WindowKind::Tool); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageThrownOnOtherThread(c.call), "Tovalin UI object was accessed from a non-owner thread.");
    }
    // A refused setter must throw before it stores: the title and the resize flag still have their
    // defaults.
    EXPECT_EQ(window->GetTitle(), "Tovalin");
    EXPECT_TRUE(window->GetCanResize());

    // An empty message means that neither call threw.
    EXPECT_EQ(MessageThrownOnOtherThread([&] {
        window->RequestFrame(2);
        (void)window->GetPublishedDispatcherHandle().IsAlive();
    }),
        "");
}

// Covers both sides of attaching a backend. Values set earlier are read from the platform state,
// where they are stored; later ones must show up in the backend as well as in the window's
// getters.
TEST(Window, SettersStoreBeforeRealizationAndPushOnceABackendExists)
{
    auto window = std::make_shared<Window>();
    window->SetTitle("Before");
    window->SetCanResize(false);
    EXPECT_EQ(window->GetPlatformState().title, "Before");
    EXPECT_FALSE(window->GetPlatformState().canResize);

    FakeWindowBackend& backend = GiveBackend(*window);
    window->SetTitle("Notes");
    window->SetCanResize(true);
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);

    EXPECT_EQ(backend.title, "Notes");
    EXPECT_TRUE(backend.canResize);
    EXPECT_FALSE(backend.canMinimize);
    EXPECT_FALSE(backend.canMaximize);
    EXPECT_FALSE(window->GetCanMinimize());
    EXPECT_FALSE(window->GetCanMaximize());
    // The window owns the backend, so the local reference must not be used after this call.
    window->GetLifecycleCoordinator().DisposeNativeResourcesNow();
}

// The order inside a setter matters: the value is stored first and pushed second, so the backend's
// exception reaches the caller while the window already answers the new value.
TEST(Window, ASetterKeepsItsValueWhenTheBackendCallFails)
{
    auto window = std::make_shared<Window>();
    FakeWindowBackend& backend = GiveBackend(*window);
    backend.onCall = [](const std::string& call) {
        if (call == "SetTitle" || call == "SetCanMaximize")
            throw std::runtime_error("backend refused " + call);
    };

    EXPECT_THROW(window->SetTitle("Kept"), std::runtime_error);
    EXPECT_THROW(window->SetCanMaximize(false), std::runtime_error);
    EXPECT_EQ(window->GetTitle(), "Kept");
    EXPECT_FALSE(window->GetCanMaximize());
    backend.onCall = nullptr;
    window->GetLifecycleCoordinator().DisposeNativeResourcesNow();
}

TEST(Window, KindAndModalityAreFrozenOnceRealized)
{
    auto window = std::make_shared<Window>();
    window->SetKind(WindowKind::Dialog);
    window->SetModality(WindowModality::Application);
    window->SetStartupLocation(WindowStartupLocation::CenterOwner);
    EXPECT_EQ(window->GetPlatformState().kind, WindowKind::Dialog);
    EXPECT_EQ(window->GetPlatformState().modality, WindowModality::Application);
    EXPECT_EQ(window->GetStartupLocation(), WindowStartupLocation::CenterOwner);

    // Attaching a backend counts as realization here; the setters start refusing without a call to
    // Show.
    GiveBackend(*window);
    struct Case {
        std::function<void()> set;
        const char* message;
    };
    const Case refused[] = {
        {[&] { window->SetKind(WindowKind::Tool); }, "Window kind must be set before Show()."},
        {[&] { window->SetModality(WindowModality::Modeless); }, "Window modality must be set before Show()."},
    };
    for (const Case& c : refused) {
        try {
            c.set();
            // ADD_FAILURE records the failure and goes on, so the second row is tried even if the
            // first does not throw.
            ADD_FAILURE() << "expected std::logic_error " << c.message;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(window->GetKind(), WindowKind::Dialog);
    EXPECT_EQ(window->GetModality(), WindowModality::Application);
    window->GetLifecycleCoordinator().DisposeNativeResourcesNow();
}

TEST(Window, DecorationSettingsGoThroughTheDecorationController)
{
    auto window = std::make_shared<Window>();
    FakeWindowBackend& backend = GiveBackend(*window);

    window->SetDecorations(WindowDecorations::None);
    window->SetContentProvidesTitleBar(true);

    EXPECT_EQ(window->GetDecorations(), WindowDecorations::None);
    EXPECT_TRUE(window->GetContentProvidesTitleBar());
    // An ASSERT, because the lines below read through the optional. The recorded request carries
    // both settings, so the second setter must not drop the mode chosen by the first.
    ASSERT_TRUE(backend.decorationRequest.has_value());
    EXPECT_EQ(backend.decorationRequest->mode, WindowDecorations::None);
    EXPECT_EQ(backend.decorationRequest->extendsContentIntoTitleBar, 1);
    window->GetLifecycleCoordinator().DisposeNativeResourcesNow();
}

// Pixels are divided by the scale first, then the insets come off in scaled units: 800 / 2 = 400
// wide less 10 and 30 gives 360, and 600 / 2 = 300 high less 20 and 40 gives 240. With insets of
// 300 on both sides 400 - 600 would be negative, so the size stops at 0.
TEST(Window, ClientContentSizeIsTheBackendsClientSizeLessTheDecorationInsets)
{
    struct Case {
        const char* name;
        Thickness insets;
        Size expected;
    };
    // The fake backend reports 800 x 600 pixels; the scale is 2.
    const Case cases[] = {
        {"no insets", Thickness {0, 0, 0, 0}, Size {400, 300}},
        {"frame band", Thickness {10, 20, 30, 40}, Size {360, 240}},
        {"insets wider than the window", Thickness {300, 200, 300, 200}, Size {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>();
        window->SetClientSize({500, 500});
        // Without a backend the requested size is the answer; once one is attached its own 800 x
        // 600 pixels count and the requested 500 x 500 no longer does.
        EXPECT_EQ(window->GetClientContentSize(), (Size {500, 500}));

        GiveBackend(*window).dpiScale = {2.0, 2.0};
        PlatformWindowDecorationState state;
        state.kind = PlatformWindowDecorationState::ClientDrawnKind;
        state.insets = c.insets;
        window->StoreNegotiatedDecorationState(state);
        EXPECT_EQ(window->GetClientContentSize(), c.expected);
        window->GetLifecycleCoordinator().DisposeNativeResourcesNow();
    }
}

// The backend's negotiated frame is only stored; the next content change
// makes the window wrap its presenter in the client-drawn frame.
TEST(Window, ChangingTheContentReevaluatesTheClientDrawnFrame)
{
    auto window = std::make_shared<Window>();
    EXPECT_EQ(window->GetPresentedRoot().get(), window->GetPresenter().get());
    PlatformWindowDecorationState clientDrawn;
    clientDrawn.kind = PlatformWindowDecorationState::ClientDrawnKind;
    window->StoreNegotiatedDecorationState(clientDrawn);
    EXPECT_EQ(window->GetDecorationController().GetSurface(), nullptr);

    // The surface is created within this call. The presented root changes from the presenter to
    // the surface, and the presenter gains a visual parent.
    window->SetContent(std::make_shared<Visual>());
    ASSERT_NE(window->GetDecorationController().GetSurface(), nullptr);
    EXPECT_EQ(window->GetPresentedRoot().get(), static_cast<Visual*>(window->GetDecorationController().GetSurface().get()));
    EXPECT_NE(window->GetPresenter()->GetVisualParent(), nullptr);

    // The way back takes the same two steps: the reset clears the stored frame, and the content
    // change, here to empty content, makes the window act on it.
    window->ResetNegotiatedDecorationState();
    window->SetContent(ContentValue());
    EXPECT_EQ(window->GetDecorationController().GetSurface(), nullptr);
    EXPECT_EQ(window->GetPresentedRoot().get(), window->GetPresenter().get());
}

TEST(Window, FromElementFindsTheWindowAboveAnElement)
{
    auto window = std::make_shared<Window>();
    auto child = std::make_shared<Visual>();
    auto loose = std::make_shared<Visual>();
    window->SetContent(child);
    window->Measure({100, 100});

    // The search includes the element itself, so a window finds itself, and an element in no
    // window answers null.
    EXPECT_EQ(Window::FromElement(*window), window.get());
    EXPECT_EQ(Window::FromElement(*child), window.get());
    EXPECT_EQ(Window::FromElement(*loose), nullptr);
}

// Dark, Dark and Default are set in turn; the repeat raises no change, so the count is 2 and not
// 3.
TEST(Window, RequestedThemeVariantIsStoredOnce)
{
    auto window = std::make_shared<Window>();
    std::int32_t changes = 0;
    Subscription subscription = window->SubscribePropertyChanged(
        StyledObject::RequestedThemeVariantProperty(), [&changes](const PropertyChangedEventArgs&) { ++changes; });

    window->SetRequestedThemeVariant(ThemeVariant::Dark());
    window->SetRequestedThemeVariant(ThemeVariant::Dark());
    EXPECT_EQ(window->GetRequestedThemeVariant(), ThemeVariant::Dark());
    window->SetRequestedThemeVariant(ThemeVariant::Default());
    EXPECT_EQ(window->GetRequestedThemeVariant(), ThemeVariant::Default());
    EXPECT_EQ(changes, 2);
}

TEST(Window, EachApplicationWindowOwnsATooltipServiceThatItsPopupRootsShare)
{
    auto first = std::make_shared<Window>();
    auto second = std::make_shared<Window>();
    ToolTipService* firstService = first->GetToolTipService();
    ASSERT_NE(firstService, nullptr);
    ASSERT_NE(second->GetToolTipService(), nullptr);
    EXPECT_NE(firstService, second->GetToolTipService());
    EXPECT_EQ(&firstService->GetHost(), static_cast<IOverlayHost*>(first.get()));

    // This constructor takes an owner and makes a popup root in the owner's domain; it does not
    // copy the window. The root answers the owner's tooltip service and focus manager as its own.
    auto popupRoot = std::make_shared<Window>(*first);
    EXPECT_EQ(popupRoot->GetToolTipService(), firstService);
    EXPECT_FALSE(popupRoot->OwnsPresentationDomain());
    EXPECT_EQ(popupRoot->GetOwnedPresentationServices()->GetDomain(),
        first->GetOwnedPresentationServices()->GetDomain());
    EXPECT_EQ(popupRoot->GetFocusManager(), first->GetFocusManager());

    // The root must not take the shared service down with it when it goes.
    popupRoot.reset();
    EXPECT_EQ(first->GetOwnedPresentationServices()->GetDomain()->GetToolTipService(), firstService);
}

TEST(Window, APopupRootNeedsADomainWithATooltipService)
{
    auto owner = std::make_shared<Window>();
    const std::shared_ptr<PresentationDomain> domain = owner->GetOwnedPresentationServices()->GetDomain();
    // Kept to be put back later; clearing the domain's pointer does not end the service.
    ToolTipService* service = domain->GetToolTipService();
    domain->SetToolTipService(nullptr);

    try {
        auto popupRoot = std::make_shared<Window>(*owner);
        FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Presentation domain has no tooltip controller.");
    }

    // The failed construction left the owner's domain as it was.
    domain->SetToolTipService(service);
    auto popupRoot = std::make_shared<Window>(*owner);
    EXPECT_EQ(popupRoot->GetToolTipService(), service);
}

TEST(Window, SignalsPassTheWindowAndEndWithDisposal)
{
    auto window = std::make_shared<Window>();
    std::vector<std::string> seen;
    // The arguments come in by reference, so the Cancel set here is visible to whoever emitted the
    // signal. The closed arguments are const, as a handler has nothing left to cancel.
    Subscription closing = window->SubscribeClosing([&](Window& sender, WindowClosingEventArgs& args) {
        EXPECT_EQ(&sender, window.get());
        seen.push_back("closing " + std::to_string(static_cast<int>(args.Reason)));
        args.Cancel = true;
    });
    Subscription closed = window->SubscribeClosed([&](Window& sender, const WindowClosedEventArgs& args) {
        EXPECT_EQ(&sender, window.get());
        seen.push_back("closed " + std::to_string(static_cast<int>(args.Reason)));
    });

    // Emitting by hand runs the handlers without closing the window. The recorded numbers are the
    // enum values of the reasons, 1 for CloseRequested and 2 for PlatformWindowDestroyed.
    WindowClosingEventArgs closingArgs {WindowCloseReason::CloseRequested, false};
    window->GetClosingSignal().Emit(closingArgs);
    window->GetClosedSignal().Emit(WindowClosedEventArgs {WindowCloseReason::PlatformWindowDestroyed});

    EXPECT_TRUE(closingArgs.Cancel);
    EXPECT_EQ(seen, (std::vector<std::string> {"closing 1", "closed 2"}));

    // A subscription that was accepted converts to true. After disposal the same call must answer
    // an empty one instead of throwing.
    EXPECT_TRUE(window->SubscribePointerActivating([](Window&) {}));
    window->GetLifecycleCoordinator().DisposeNativeResourcesNow();
    EXPECT_TRUE(window->IsDisposed());
    EXPECT_FALSE(window->SubscribePointerActivating([](Window&) {}));
}

TEST(Window, DestroyingARealizedWindowOnItsThreadReleasesTheBackend)
{
    auto window = std::make_shared<Window>();
    FakeWindowBackend& backend = GiveBackend(*window);
    bool destroyed = false;
    backend.onDestroyed = [&destroyed] { destroyed = true; };

    // No explicit disposal comes first: the destructor itself has to release the backend, and
    // before reset returns.
    window.reset();
    EXPECT_TRUE(destroyed);
}

// The platform's close request arrives inside a backend callback; a Closed
// handler that lets go of the last reference must not reach the
// termination that guards destruction during dispatch.
TEST(Window, LettingGoOfAWindowFromItsClosedHandlerDuringAPlatformCallbackIsSafe)
{
    // Keeps the thread's standalone dispatcher alive after the window is gone.
    auto keeper = std::make_shared<Window>();
    Dispatcher& dispatcher = keeper->GetDispatcher();
    // Declared before the window, so the device outlives the backend session that is given it.
    Testing::FakeWindowRenderDevice device;

    auto window = std::make_shared<Window>();
    auto made = std::make_unique<FakeWindowBackend>();
    FakeWindowBackend& backend = *made;
    bool backendDestroyed = false;
    backend.onDestroyed = [&backendDestroyed] { backendDestroyed = true; };
    ASSERT_TRUE(window->AttachBackend(std::move(made), nullptr, device, 0));
    window->CommitBackendSession();
    window->PublishBackendSession();

    std::weak_ptr<Window> watch = window;
    // Captures the test's own pointer and clears it, so the last reference the test holds goes
    // while the window is still emitting Closed.
    Subscription closed = window->SubscribeClosed([&window](Window&, const WindowClosedEventArgs&) { window.reset(); });
    backend.SendCloseRequest();
    // Work run in one pass may post more, so the queue is run several times; four passes must be
    // enough for the whole teardown.
    for (int pass = 0; pass < 4; ++pass)
        dispatcher.ProcessQueue();

    // Null here proves that the handler ran; the two checks below prove that the window and its
    // backend then ended.
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(backendDestroyed);
}

// Every ordinary way a shown window ends lets it go on its own thread,
// outside its backend's callbacks: none reaches the termination guard, and
// each releases the native window.
TEST(Window, OrdinaryEndsOfAShownWindowReleaseItsNativeWindow)
{
    struct Case {
        const char* name;
        // Ends the window in its own way; the test then drops its references.
        std::function<void(Testing::WindowTestApplication&, std::shared_ptr<Window>&, std::shared_ptr<Window>&)> end;
    };
    // The rows differ in who starts the end: the window, its owner, the platform, the application,
    // or nobody in the row that drops the window while shown. Rows that queue a close run the
    // queue themselves, since the test afterwards just lets go of both windows.
    const Case cases[] = {
        {"closed by the program",
            [](Testing::WindowTestApplication& app, std::shared_ptr<Window>& window, std::shared_ptr<Window>&) {
                EXPECT_TRUE(window->Close());
                app.RunPosted();
            }},
        {"closed by the platform",
            [](Testing::WindowTestApplication& app, std::shared_ptr<Window>& window, std::shared_ptr<Window>&) {
                Testing::WindowTestApplication::BackendOf(*window).SendCloseRequest();
                app.RunPosted();
            }},
        {"closed with its owner",
            [](Testing::WindowTestApplication& app, std::shared_ptr<Window>&, std::shared_ptr<Window>& owner) {
                EXPECT_TRUE(owner->Close());
                app.RunPosted();
            }},
        {"native window destroyed by the platform",
            [](Testing::WindowTestApplication& app, std::shared_ptr<Window>& window, std::shared_ptr<Window>&) {
                Testing::WindowTestApplication::BackendOf(*window).SendNativeWindowDestroyed();
                app.RunPosted();
            }},
        {"dropped while shown", [](Testing::WindowTestApplication&, std::shared_ptr<Window>&, std::shared_ptr<Window>&) {}},
        {"application gone first",
            [](Testing::WindowTestApplication& app, std::shared_ptr<Window>&, std::shared_ptr<Window>&) {
                app.application.reset();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::WindowTestApplication app;
        std::vector<std::string> destroyed;
        // Installed before Show, because the backends are created during Show and a hook added
        // later would miss them.
        app.platformBackend->onWindowBackendCreated = [&destroyed](FakeWindowBackend& backend) {
            backend.onDestroyed = [&destroyed] { destroyed.push_back("backend"); };
        };
        auto owner = std::make_shared<Window>();
        auto window = std::make_shared<Window>();
        owner->Show(false);
        // Ownership is set before the second Show, so that closing the owner has an owned window
        // to take along.
        window->SetOwner(owner.get());
        window->Show(true);

        c.end(app, window, owner);
        window.reset();
        owner.reset();
        // One entry for the owner's backend and one for the window's. A backend left alive would
        // give fewer.
        EXPECT_EQ(destroyed.size(), 2u);
    }
}

TEST(Window, AWindowWhoseShowFailsCanStillBeLetGo)
{
    Testing::WindowTestApplication app;
    bool destroyed = false;
    app.platformBackend->onWindowBackendCreated = [&destroyed](FakeWindowBackend& backend) {
        backend.onDestroyed = [&destroyed] { destroyed = true; };
        backend.onCall = [](const std::string& call) {
            // rfind with position 0 tests for a prefix, so any backend call whose name starts with
            // Show fails.
            if (call.rfind("Show", 0) == 0)
                throw std::runtime_error("the platform refused to show the window");
        };
    };
    auto window = std::make_shared<Window>();
    // The backend already exists when Show throws, so the window must still be able to release it
    // when dropped.
    EXPECT_THROW(window->Show(true), std::runtime_error);
    app.RunPosted();
    window.reset();
    EXPECT_TRUE(destroyed);
}

// The native window would call into a destroyed object: both cases end the
// process rather than leave it running on freed memory.
TEST(WindowDeathTest, DestructionWithNativeResourcesOffThreadOrInsideDispatchTerminates)
{
    // The threadsafe style runs the test binary again for the child process instead of going on
    // from a plain fork, which suits a statement that starts a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its termination does not end the test run; the
    // empty pattern accepts whatever it prints.
    EXPECT_DEATH(
        {
            auto window = std::make_shared<Window>();
            GiveBackend(*window);
            std::thread([&window] { window.reset(); }).join();
        },
        "");
    // EnterDispatch puts the window in the state it has inside a backend callback. Nothing leaves
    // the dispatch again, so the reset runs the destructor in that state, this time on the
    // window's own thread.
    EXPECT_DEATH(
        {
            auto window = std::make_shared<Window>();
            GiveBackend(*window);
            window->GetLifecycleCoordinator().EnterDispatch();
            window.reset();
        },
        "");
}

} // namespace
} // namespace Tovalin
