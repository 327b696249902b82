/*
 * Checks how an application registers, shows, blocks, releases and themes its windows, over fake
 * backends that record what they are asked to do. The fixture owns the application and keeps a
 * reference to each window it makes; a test shows windows through the application and then reads
 * the fake behind each one. Tests that run a table of cases call Start for each row, which drops
 * the old windows, then the old application, and builds new ones. The platform pointer is borrowed
 * from the application, so it must be read again after each Start.
 */
#include "tovalin/runtime/ApplicationBase.h"

#include "tests/runtime/RecordingWindow.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakePlatformBackend;
using Testing::FakeWindowBackend;
using Testing::FakeWindowRenderDevice;
using Testing::RecordingWindow;

// A minimal theme that sets nothing but its variant. It ignores the platform colours passed to
// Build, which is why DependsOnPlatformColors can return false for any colours.
class VariantThemeBuilder final : public ThemeBuilder {
public:
    explicit VariantThemeBuilder(ThemeVariant variant, std::function<void()> onBuild = {})
        : variant(variant), onBuild(std::move(onBuild))
    {
    }

    void Build(const std::optional<PlatformColorValues>&, ThemePackage& package) override
    {
        // An empty std::function converts to false; calling it would throw std::bad_function_call.
        if (onBuild)
            onBuild();
        package.SetThemeVariant(variant);
    }
    bool DependsOnPlatformColors(const PlatformColorValues&) const override { return false; }

private:
    ThemeVariant variant;
    std::function<void()> onBuild;
};

class ApplicationWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // Releases the windows before the application. Windows that a test holds in local variables
    // are already gone, because those end with the test body.
    void TearDown() override
    {
        windows.clear();
        application.reset();
    }

    // A new application; windows of the previous one go first.
    void Start(RenderDeviceCapabilities capabilities = {0, 0, 0, 0}, bool withRenderDevice = true)
    {
        windows.clear();
        application.reset();
        auto backend = std::make_unique<FakePlatformBackend>();
        // The raw pointer is taken before the backend is moved into the options. The application
        // owns the object from then on, so the pointer is valid only as long as that application.
        platform = backend.get();
        ApplicationOptions options;
        options.identity = {"com.example.windows", "", "", ""};
        options.platformBackend = std::move(backend);
        // Without this block the options carry no render device, and registering a window must
        // fail.
        if (withRenderDevice) {
            auto device = std::make_unique<FakeWindowRenderDevice>();
            device->capabilities = capabilities;
            options.renderDevice = std::move(device);
        }
        application = std::make_unique<ApplicationBase>(std::move(options));
    }

    template <class WindowType = Window>
    std::shared_ptr<WindowType> MakeWindow(Window* owner = nullptr,
        WindowModality modality = WindowModality::Modeless, WindowKind kind = WindowKind::Normal)
    {
        // The window is set up but not registered or realised. Kind, modality and owner are in
        // place before the application first sees it.
        auto window = std::make_shared<WindowType>();
        window->SetKind(kind);
        window->SetModality(modality);
        if (owner)
            window->SetOwner(owner);
        // This reference keeps the window alive when the test drops its own, until the next Start
        // or TearDown.
        windows.push_back(window);
        return window;
    }

    template <class WindowType = Window>
    std::shared_ptr<WindowType> ShowWindow(Window* owner = nullptr,
        WindowModality modality = WindowModality::Modeless, WindowKind kind = WindowKind::Normal)
    {
        auto window = MakeWindow<WindowType>(owner, modality, kind);
        // A list of one that is also the window to activate, so on return it is registered,
        // realised and shown.
        application->ShowWindows({window.get()}, window.get());
        return window;
    }

    static FakeWindowBackend& BackendOf(Window& window) { return Testing::WindowTestApplication::BackendOf(window); }

    static bool IsEnabled(Window& window) { return BackendOf(window).enabled; }

    // Borrowed from the application and replaced by each Start.
    FakePlatformBackend* platform = nullptr;
    std::unique_ptr<ApplicationBase> application;
    std::vector<std::shared_ptr<Window>> windows;
};

TEST_F(ApplicationWindowsTest, RealisesWithThePreferredModeAndFallsBackToCpuOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        std::uint8_t preferredMode;
        std::uint8_t allowsCpuFallback;
        std::vector<std::int32_t> refusedModes;
        // The presentation modes asked of the platform, in order, including those it refused.
        std::vector<std::int32_t> requests;
        bool realised;
    };
    // Mode 0 is the CPU and mode 1 the GPU. In "gpu falls back" mode 1 is refused and the fallback
    // is allowed, so mode 0 is tried next and the requests are 1, 0. The fallback goes one way: a
    // refused CPU mode is not followed by a GPU request, even with the flag set.
    const Case cases[] = {
        {"cpu", 0, 0, {}, {0}, true},
        {"gpu", 1, 0, {}, {1}, true},
        {"gpu falls back", 1, 1, {1}, {1, 0}, true},
        {"gpu without fallback", 1, 0, {1}, {1}, false},
        {"no mode works", 1, 1, {1, 0}, {1, 0}, false},
        {"cpu never tries gpu", 0, 1, {0}, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({0, c.preferredMode, c.allowsCpuFallback, 0});
        // Set after Start, because Start replaces the platform object.
        platform->refusedPresentationModes = c.refusedModes;
        auto window = MakeWindow();
        if (c.realised) {
            application->RegisterWindow(*window);
            EXPECT_TRUE(window->IsRealized());
            EXPECT_EQ(application->Lifetime().MainWindow(), window.get());
            EXPECT_EQ(platform->textInputBackendsCreated, 1);
        } else {
            try {
                application->RegisterWindow(*window);
                ADD_FAILURE() << "registered without a native window";
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "No compatible native window presentation mode is available.");
            }
            // A failed registration leaves nothing behind.
            EXPECT_FALSE(window->IsRealized());
            EXPECT_TRUE(application->Lifetime().GetWindows().empty());
            EXPECT_EQ(application->Lifetime().MainWindow(), nullptr);
        }
        // The platform is new for each row, so the list holds this row's requests only.
        EXPECT_EQ(platform->windowBackendRequests, c.requests);
    }
}

TEST_F(ApplicationWindowsTest, RegistrationRequiresARenderDevice)
{
    Start({}, false);
    auto window = MakeWindow();
    try {
        application->RegisterWindow(*window);
        FAIL() << "registered without a render device";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "ApplicationBase requires a render device to create a window.");
    }
    EXPECT_TRUE(application->Lifetime().GetWindows().empty());
    // The missing device is noticed before the platform is asked for a native window.
    EXPECT_TRUE(platform->windowBackendRequests.empty());
}

TEST_F(ApplicationWindowsTest, RegisteringTwiceKeepsOneRegistrationAndOneNativeWindow)
{
    auto window = ShowWindow();
    IWindowBackend* backend = window->GetBackend();
    // ShowWindow has already registered this window, so this is the second registration.
    application->RegisterWindow(*window);
    EXPECT_EQ(window->GetBackend(), backend);
    EXPECT_EQ(application->Lifetime().GetWindows(), std::vector<Window*>{window.get()});
    EXPECT_EQ(platform->windowBackendRequests.size(), 1u);
}

TEST_F(ApplicationWindowsTest, AnOwnerTheApplicationNoLongerHoldsIsRefused)
{
    // Mode 2 keeps the application running after its only window is unregistered, so the refusal
    // below is about the owner and not about a shutdown.
    application->Lifetime().SetShutdownMode(2);
    auto owner = ShowWindow();
    // The owner is set while it is still registered; it becomes foreign through the next call.
    auto owned = MakeWindow(owner.get());
    application->UnregisterWindow(*owner);
    try {
        application->RegisterWindow(*owned);
        FAIL() << "registered under a foreign owner";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Window owner must belong to the same application.");
    }
    EXPECT_FALSE(owned->IsRealized());
    EXPECT_TRUE(application->Lifetime().GetWindows().empty());
}

TEST_F(ApplicationWindowsTest, PopupRootsComeFromTheOwnersPopupSurfaceAndNeverBecomeMain)
{
    auto owner = ShowWindow();
    auto popup = ShowWindow(owner.get(), WindowModality::Modeless, WindowKind::PopupRoot);
    EXPECT_EQ(BackendOf(*owner).popupSurfaceRequests.size(), 1u);
    // The single request is the owner's own. The popup's surface came from the owner's backend.
    EXPECT_EQ(platform->windowBackendRequests.size(), 1u);
    EXPECT_EQ(application->Lifetime().MainWindow(), owner.get());

    // An owner that cannot make the surface leaves the popup to the platform.
    BackendOf(*owner).popupSurfaceFactory = [](const PopupSurfaceOptions&) { return nullptr; };
    auto second = ShowWindow(owner.get(), WindowModality::Modeless, WindowKind::PopupRoot);
    EXPECT_TRUE(second->IsRealized());
    // The owner and the second popup each took one native window from the platform.
    EXPECT_EQ(platform->windowBackendRequests.size(), 2u);

    // Popups keep no application alive.
    application->UnregisterWindow(*owner);
    // Both popups are still registered here, yet the application ends with its last ordinary
    // window.
    EXPECT_TRUE(application->IsShuttingDown());
}

TEST_F(ApplicationWindowsTest, ModalScopesDisableTheWindowsTheirModalityBlocks)
{
    struct Case {
        const char* name;
        WindowModality modality;
        bool ownerEnabled;
        bool siblingEnabled;
        bool unrelatedEnabled;
    };
    // Owner modality also blocks the sibling, which has the same owner as the dialog, but spares
    // the unrelated window. Application modality blocks that one as well.
    const Case cases[] = {
        {"application modal", WindowModality::Application, false, false, false},
        {"owner modal", WindowModality::Owner, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        auto owner = ShowWindow();
        auto sibling = ShowWindow(owner.get());
        auto unrelated = ShowWindow();
        auto dialog = ShowWindow(owner.get(), c.modality);
        // A window owned by the dialog belongs to the dialog's side and must stay usable under
        // both modalities.
        auto dialogChild = ShowWindow(dialog.get());

        EXPECT_EQ(IsEnabled(*owner), c.ownerEnabled);
        EXPECT_EQ(IsEnabled(*sibling), c.siblingEnabled);
        EXPECT_EQ(IsEnabled(*unrelated), c.unrelatedEnabled);
        EXPECT_TRUE(IsEnabled(*dialog));
        EXPECT_TRUE(IsEnabled(*dialogChild));

        // Windows shown while the scope is open are offered to it.
        auto later = ShowWindow(owner.get());
        // This window has the same owner as the sibling, so it must get the same state although
        // the scope was opened before it existed.
        EXPECT_EQ(IsEnabled(*later), c.siblingEnabled);

        // Showing the owner has already activated it, so only the increase after the scope ends
        // counts.
        const int ownerActivations = BackendOf(*owner).activations;
        application->EndModalScope(*dialog);
        for (Window* window : {owner.get(), sibling.get(), unrelated.get(), later.get()})
            EXPECT_TRUE(IsEnabled(*window));
        // The owner gets activation back.
        EXPECT_EQ(BackendOf(*owner).activations, ownerActivations + 1);
    }
}

TEST_F(ApplicationWindowsTest, NestedScopesMustBothEndBeforeTheirWindowIsEnabled)
{
    auto main = ShowWindow();
    auto first = ShowWindow(main.get(), WindowModality::Application);
    // The main window is now blocked by both scopes and the first dialog by the second scope
    // alone.
    auto second = ShowWindow(first.get(), WindowModality::Application);
    EXPECT_FALSE(IsEnabled(*main));
    EXPECT_FALSE(IsEnabled(*first));

    application->EndModalScope(*second);
    // The first scope still holds the main window, while nothing holds the first dialog any more.
    EXPECT_FALSE(IsEnabled(*main));
    EXPECT_TRUE(IsEnabled(*first));

    // Ending it again changes nothing.
    application->EndModalScope(*second);
    // If ending a scope twice were counted twice, the main window would be enabled here while the
    // first dialog is still open.
    EXPECT_FALSE(IsEnabled(*main));

    application->EndModalScope(*first);
    EXPECT_TRUE(IsEnabled(*main));
    // Disabled once, enabled once.
    const auto& calls = *BackendOf(*main).calls;
    // One call disables the window and one enables it. The second scope adds no platform call for
    // a window that is already disabled.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetEnabled"), 2);
}

TEST_F(ApplicationWindowsTest, UnregisteringADisabledWindowEnablesItAndForgetsIt)
{
    auto main = ShowWindow();
    auto other = ShowWindow();
    auto dialog = ShowWindow(main.get(), WindowModality::Application);
    ASSERT_FALSE(IsEnabled(*other));

    // The dialog's scope is still open, so it is the unregistering that has to enable the window.
    application->UnregisterWindow(*other);
    EXPECT_TRUE(IsEnabled(*other));
    // The scope no longer counts it: ending the scope leaves it alone.
    BackendOf(*other).enabled = false;
    application->EndModalScope(*dialog);
    // The flag was cleared by hand above, so it would be true again if ending the scope had
    // touched this window.
    EXPECT_FALSE(IsEnabled(*other));
    EXPECT_TRUE(IsEnabled(*main));
}

TEST_F(ApplicationWindowsTest, AWindowThatClosesWhilePreparedEndsItsNewScope)
{
    auto main = ShowWindow();
    auto dialog = MakeWindow(main.get(), WindowModality::Application);
    // Close only queues the work. Without the ProcessQueue call below, the window would not be
    // closed yet when it is shown.
    dialog->Close();
    application->Dispatcher().ProcessQueue(); // closes run from the queue
    ASSERT_TRUE(dialog->IsClosed());
    try {
        application->ShowWindows({dialog.get()}, dialog.get());
        FAIL() << "a closed window was shown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Window became terminal while its modal session was being prepared.");
    }
    // The call failed while the dialog's modal session was being prepared, so the owner must not
    // stay disabled.
    EXPECT_TRUE(IsEnabled(*main));
    EXPECT_FALSE(dialog->IsRealized());
}

TEST_F(ApplicationWindowsTest, AModalWindowThatCannotBeRealisedGivesTheOthersBack)
{
    auto main = ShowWindow();
    auto dialog = MakeWindow(main.get(), WindowModality::Application);
    // Set after the main window has its native window, so the refusal hits the dialog alone. The
    // default capabilities prefer mode 0 without a fallback, which leaves no other mode to try.
    platform->refusedPresentationModes = {0};
    try {
        application->ShowWindows({dialog.get()}, dialog.get());
        FAIL() << "a window without a native window was shown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "No compatible native window presentation mode is available.");
    }
    EXPECT_TRUE(IsEnabled(*main));
    // No scope is left that a later window would be offered to.
    platform->refusedPresentationModes.clear();
    auto later = ShowWindow();
    // A scope left open would be application modal and would disable this new window.
    EXPECT_TRUE(IsEnabled(*later));
}

TEST_F(ApplicationWindowsTest, ShowWindowsShowsTheListTogetherAndActivatesOnlyTheChosenWindow)
{
    // Index 1 activates the middle window; -1 stands for passing no window to activate.
    for (const int activateIndex : {1, -1}) {
        SCOPED_TRACE(activateIndex);
        Start();
        // Every backend writes its platform calls, named by window, into one log.
        std::vector<std::string> log;
        int made = 0;
        // Backends are named w0, w1 and w2 as they are created, so the log shows the order of
        // creation as well as the order of the calls.
        platform->onWindowBackendCreated = [&log, &made](FakeWindowBackend& backend) {
            backend.nativeHandle = "w" + std::to_string(made++);
            backend.onCall = [&log, &backend](const std::string& call) {
                // Other platform calls are left out, so that the expected log holds just the two
                // phases.
                if (call == "Show" || call == "PresentHidden")
                    log.push_back(backend.nativeHandle + ":" + call);
            };
        };
        std::vector<std::shared_ptr<Window>> listed{MakeWindow(), MakeWindow(), MakeWindow()};
        Window* activate = activateIndex < 0 ? nullptr : listed[activateIndex].get();
        // A null entry is passed over.
        application->ShowWindows({listed[0].get(), nullptr, listed[1].get(), listed[2].get()}, activate);

        // Every hidden presentation is completed before the first window appears, then they show in order.
        const std::vector<std::string> expected{"w0:PresentHidden", "w1:PresentHidden", "w2:PresentHidden",
            "w0:Show", "w1:Show", "w2:Show"};
        EXPECT_EQ(log, expected);
        for (int i = 0; i < 3; ++i) {
            Window& window = *listed[i];
            EXPECT_TRUE(window.GetIsPlatformVisible());
            // Each Show records whether it was asked to activate. With index 1 the middle window
            // has {true} and the others {false}; with -1 no index matches, so all three have
            // {false}.
            EXPECT_EQ(BackendOf(window).shows, std::vector<bool>{i == activateIndex});
        }
        // The first window in the list becomes the main window, even when another one is
        // activated.
        EXPECT_EQ(application->Lifetime().MainWindow(), listed[0].get());
        // The backends write into the local log by reference. Once the fixture's references are
        // gone, listed holds the last ones in this test, and it is destroyed before log.
        windows.clear();
    }
}

TEST_F(ApplicationWindowsTest, ShowWindowsLetsAListedModalWindowBlockTheModelessOnesAroundIt)
{
    // One window comes before the dialog in the list and one after it, because both must be
    // blocked whatever their place.
    auto before = MakeWindow();
    // The dialog has no owner; application modality blocks the others without one.
    auto dialog = MakeWindow(nullptr, WindowModality::Application);
    auto after = MakeWindow();
    application->ShowWindows({before.get(), dialog.get(), after.get()}, dialog.get());
    EXPECT_FALSE(IsEnabled(*before));
    EXPECT_FALSE(IsEnabled(*after));
    EXPECT_TRUE(IsEnabled(*dialog));
    EXPECT_EQ(BackendOf(*dialog).shows, std::vector<bool>{true});

    application->EndModalScope(*dialog);
    EXPECT_TRUE(IsEnabled(*before));
    EXPECT_TRUE(IsEnabled(*after));
}

TEST_F(ApplicationWindowsTest, ShowWindowsFailsForAWindowClosedWhileItsNativeWindowWasMade)
{
    auto main = ShowWindow();
    auto dialog = MakeWindow(main.get(), WindowModality::Application);
    auto other = MakeWindow();
    // Runs in the middle of ShowWindows, while the native window is being made. CloseNow closes at
    // once, whereas Close would only queue the work and come too late.
    platform->onWindowBackendCreated = [&dialog](FakeWindowBackend&) {
        dialog->CloseNow(WindowCloseReason::Programmatic);
    };
    try {
        application->ShowWindows({dialog.get(), other.get()}, dialog.get());
        FAIL() << "a window closed while realizing was shown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Window became terminal while its platform session was being realized.");
    }
    // Its scope is gone and nothing after it was shown.
    EXPECT_TRUE(IsEnabled(*main));
    // The second window was listed after the failing one, so the call stopped before it made a
    // native window for it.
    EXPECT_FALSE(other->IsRealized());
    EXPECT_FALSE(dialog->GetIsPlatformVisible());
}

TEST_F(ApplicationWindowsTest, UnregisteringEndsTheApplicationAsTheShutdownModeSays)
{
    struct Case {
        const char* name;
        std::int32_t shutdownMode;
        bool unregisterMain;
        bool unregisterOther;
        bool exits;
    };
    // Mode 1 ends the application with its main window, mode 0 with its last window, and mode 2 on
    // neither. The fourth row unregisters the main window in mode 0, but one window is left, so
    // the application goes on.
    const Case cases[] = {
        {"main window closes the application", 1, true, false, true},
        {"another window does not", 1, false, true, false},
        {"last window closes the application", 0, true, true, true},
        {"a window left keeps it running", 0, true, false, false},
        {"explicit shutdown only", 2, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        application->Lifetime().SetShutdownMode(c.shutdownMode);
        auto main = ShowWindow();
        auto other = ShowWindow();
        if (c.unregisterMain)
            application->UnregisterWindow(*main);
        if (c.unregisterOther)
            application->UnregisterWindow(*other);
        EXPECT_EQ(application->IsShuttingDown(), c.exits);
        if (c.unregisterMain) {
            // The main window is cleared and not handed on: in the fourth row the other window is
            // still registered and yet does not take its place.
            EXPECT_EQ(application->Lifetime().MainWindow(), nullptr);
        }
    }
}

TEST_F(ApplicationWindowsTest, ClosingTheMainWindowEndsTheRunWithTheCurrentExitCode)
{
    application->Lifetime().SetShutdownMode(ApplicationLifetime::ShutdownOnMainWindowClose);
    auto main = ShowWindow();
    auto other = ShowWindow();
    // A refused request leaves its exit code behind; closing the other window ends nothing.
    Subscription refuse = main->SubscribeClosing([](Window&, WindowClosingEventArgs& args) { args.Cancel = true; });
    // The main window cancels the request, so it returns false, but by then the other window has
    // been closed and exit code 6 has been stored.
    EXPECT_FALSE(application->RequestExit(6, false));
    // The handler must go, or it would cancel the close of the main window below as well.
    refuse.Reset();
    ASSERT_TRUE(other->IsClosed());
    ASSERT_FALSE(application->IsShuttingDown());

    // The close is asked for from inside the running loop, so Run returns because of it.
    platform->onLoopStarted = [&](int) { main->Close(); };
    // Closing the window supplies no exit code of its own, so the 6 from the refused request is
    // returned.
    EXPECT_EQ(application->Run(), 6);
    EXPECT_TRUE(main->IsClosed());
}

TEST_F(ApplicationWindowsTest, UnregisteringAWindowNeverRegisteredEndsNothing)
{
    auto stranger = MakeWindow();
    // The application has no registered windows at this point, so ending it whenever the list is
    // empty would be wrong here.
    application->UnregisterWindow(*stranger);
    EXPECT_FALSE(application->IsShuttingDown());
}

TEST_F(ApplicationWindowsTest, WindowsThatOutliveTheApplicationLoseTheirNativeWindowWithIt)
{
    auto main = ShowWindow();
    auto dialog = ShowWindow(main.get(), WindowModality::Application);
    // A second set of references, so the windows outlive the application for certain.
    std::vector<std::shared_ptr<Window>> survivors = windows;
    int closed = 0;
    Subscription counting = main->SubscribeClosed([&closed](Window&, const WindowClosedEventArgs&) { ++closed; });
    // The reverse of the order in TearDown: the application goes while its windows still exist.
    application.reset();
    for (const auto& window : survivors) {
        EXPECT_TRUE(window->IsDisposed());
        EXPECT_FALSE(window->HasLivePlatformWindow());
    }
    // Released, not closed: no one asked them.
    EXPECT_EQ(closed, 0);
    // Both sets of references go here, so the windows are destroyed inside the test, after their
    // application.
    survivors.clear();
    windows.clear();
}

TEST_F(ApplicationWindowsTest, ThemeReplacementReachesEveryOpenWindowAndPopup)
{
    auto main = ShowWindow<RecordingWindow>();
    auto other = ShowWindow<RecordingWindow>();
    auto popup = ShowWindow<RecordingWindow>(main.get(), WindowModality::Modeless, WindowKind::PopupRoot);
    // Made but not shown, so the application does not know it when the first theme arrives.
    auto hidden = MakeWindow<RecordingWindow>();

    application->SetTheme(std::make_unique<VariantThemeBuilder>(ThemeVariant::Dark()));
    for (RecordingWindow* window : {main.get(), other.get(), popup.get()}) {
        EXPECT_EQ(BackendOf(*window).frameTheme, FrameTheme::Dark);
        ASSERT_FALSE(window->resourceChanges.empty());
        // Only the last change is compared, because showing the window may have reported others
        // before it.
        EXPECT_EQ(window->resourceChanges.back(), ResourceChangeKind::Reset);
        // Exactly one notification: neither showing the window nor a second pass over it may add
        // another.
        EXPECT_EQ(window->styleNotifications, 1);
        EXPECT_EQ(window->dataTemplateNotifications, 1);
        EXPECT_EQ(window->GetActualThemeVariant(), ThemeVariant::Dark());
    }
    // Only registered windows hear about it.
    EXPECT_TRUE(hidden->resourceChanges.empty());

    // A window realised afterwards starts with the current frame theme and variant.
    application->ShowWindows({hidden.get()}, nullptr);
    EXPECT_EQ(BackendOf(*hidden).frameTheme, FrameTheme::Dark);
    EXPECT_EQ(hidden->GetActualThemeVariant(), ThemeVariant::Dark());

    // Windows that follow the application keep following it.
    application->SetTheme(std::make_unique<VariantThemeBuilder>(ThemeVariant::Light()));
    // The fourth window is included now, since it was registered after the first theme change.
    for (RecordingWindow* window : {main.get(), other.get(), popup.get(), hidden.get()}) {
        EXPECT_EQ(BackendOf(*window).frameTheme, FrameTheme::Light);
        EXPECT_EQ(window->GetActualThemeVariant(), ThemeVariant::Light());
    }
}

TEST_F(ApplicationWindowsTest, ThemeReplacementReachesOpenPopups)
{
    struct Case {
        const char* name;
        PopupHostKind hostKind;
        std::size_t registeredWindows;
    };
    // A popup in the popup layer lives inside its window, so one window is registered. A native
    // popup root is a window of its own and makes two.
    const Case cases[] = {
        {"in the popup layer", PopupHostKind::PopupLayerOnly, 1},
        {"in a native popup root", PopupHostKind::Any, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        auto window = ShowWindow();
        auto content = std::make_shared<Control>();
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
        auto popup = std::make_shared<Popup>();
        popup->SetHostKind(c.hostKind);
        std::vector<ResourceChangeKind> heard;
        // The subscription is made before the popup opens, so the list may also hold changes that
        // come from opening it.
        Subscription listening = popup->SubscribeAnyResourceChanged(
            [&heard](const ResourceChangedEventArgs& args) { heard.push_back(args.kind); });
        ASSERT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(popup), content.get()));
        ASSERT_EQ(application->Lifetime().GetWindows().size(), c.registeredWindows);

        application->SetTheme(std::make_unique<VariantThemeBuilder>(ThemeVariant::Dark()));
        // Only the presence of a Reset is required, not its place or how often it came.
        EXPECT_NE(std::find(heard.begin(), heard.end(), ResourceChangeKind::Reset), heard.end());
        EXPECT_EQ(popup->GetActualThemeVariant(), ThemeVariant::Dark());
        // In the second row this loop also covers the popup's own native root.
        for (Window* registered : application->Lifetime().GetWindows())
            EXPECT_EQ(BackendOf(*registered).frameTheme, FrameTheme::Dark);
        // Closes the popup while its window and content still exist.
        window->ClosePopup(*popup, false);
    }
}

TEST_F(ApplicationWindowsTest, AFailingWindowDoesNotStopTheThemeReachingTheOthers)
{
    auto first = ShowWindow<RecordingWindow>();
    auto second = ShowWindow<RecordingWindow>();
    // Throws for a Reset alone, so other resource changes pass and the failure comes from the
    // theme replacement.
    Subscription failing = first->SubscribeAnyResourceChanged([](const ResourceChangedEventArgs& args) {
        if (args.kind == ResourceChangeKind::Reset)
            throw std::runtime_error("window failed");
    });
    try {
        // The window's exception still reaches the caller, but after the work on the windows is
        // done.
        application->SetTheme(std::make_unique<VariantThemeBuilder>(ThemeVariant::Dark()));
        FAIL() << "the window's failure was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "window failed");
    }
    // Every pass ran over every window: the later passes reached the failing one too.
    for (RecordingWindow* window : {first.get(), second.get()}) {
        EXPECT_EQ(BackendOf(*window).frameTheme, FrameTheme::Dark);
        EXPECT_EQ(window->styleNotifications, 1);
        EXPECT_EQ(window->dataTemplateNotifications, 1);
    }
    // The first window was registered earlier and threw, yet the second one still got its Reset.
    EXPECT_EQ(second->resourceChanges.back(), ResourceChangeKind::Reset);
    // The new theme stays in force although SetTheme threw; a window's failure does not roll it
    // back.
    EXPECT_EQ(application->ActualThemeVariant(), ThemeVariant::Dark());

    // The failed replacement is over: the next one is accepted.
    failing.Reset();
    application->SetTheme(std::make_unique<VariantThemeBuilder>(ThemeVariant::Light()));
    EXPECT_EQ(BackendOf(*first).frameTheme, FrameTheme::Light);
}

} // namespace
} // namespace Tovalin
