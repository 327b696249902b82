/*
 * Tests how a window is sized, placed, owned, shown, activated and closed, using fake backends in
 * place of native windows. One group of fixtures attaches a fake backend to a window by hand and
 * calls the backend-level show directly; the last fixture goes through an application object, so
 * registration, displays and nested dialog loops take part as well. A close can be queued on the
 * dispatcher that the windows share, so tests trigger it, run the posted work and then check the
 * final state. Tests that need several scenarios loop over a local table of cases and build fresh
 * windows for each round. The helpers keep a shared reference to the windows they make until the
 * test ends, which keeps the raw owner pointers and references used in the checks valid.
 */
#include "tovalin/presentation/Window.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/properties/IWindowPlacementBackendFeatures.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {
namespace WindowShowTests {

using Testing::ExceptionMessageOf;
using Testing::FakeWindowBackend;
using Testing::FakeTextInputMethodBackend;
using Testing::FakeWindowRenderDevice;
using Testing::WindowTestApplication;

// As a maximum size, infinity stands for no limit in that direction.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Exposes the ownership counter so a test can run it to its end.
class CountedWindow : public Window {
public:
    // Lets a test start just below the overflow of the 64-bit counter, which it could never reach
    // by adding owned windows one at a time.
    void SetNextOwnershipRelationId(std::uint64_t value) { m_nextOwnershipRelationId = value; }
};

class WindowShowTest : public ::testing::Test {
protected:
    // Storing the window in the list also gives RunPosted a dispatcher to run, since that method
    // takes it from the first window made.
    std::shared_ptr<Window> MakeWindow()
    {
        auto window = std::make_shared<Window>();
        windows.push_back(window);
        return window;
    }

    // Gives the window a fake native window the way the application does.
    static void Realize(Window& window, FakeWindowRenderDevice& device)
    {
        // The three calls belong together and in this order: attach hands over the backends,
        // commit accepts the session and publish makes it current. Tests reach for BackendOf after
        // all three.
        window.AttachBackend(std::make_unique<FakeWindowBackend>(), std::make_unique<FakeTextInputMethodBackend>(),
            device, 0);
        window.CommitBackendSession();
        window.PublishBackendSession();
    }

    // Kind and owner are set before the window gets its backend, because SetOwner throws once a
    // window has been shown. The owner passed in must itself be realized already. No application
    // is involved, so windows made here are never registered with one.
    std::shared_ptr<Window> MakeShownWindow(Window* owner = nullptr, WindowKind kind = WindowKind::Normal)
    {
        std::shared_ptr<Window> window = MakeWindow();
        window->SetKind(kind);
        window->SetOwner(owner);
        Realize(*window, renderDevice);
        window->ShowBackend(true);
        return window;
    }

    // The reference is good only while the window holds its backend. After a completed close or a
    // DisposeNative, GetBackend returns null and the reference must not be used.
    static FakeWindowBackend& BackendOf(const Window& window) { return Testing::WindowTestApplication::BackendOf(window); }

    // Runs what the windows posted to their dispatcher (closes, deferred work).
    void RunPosted()
    {
        // The first window's dispatcher serves for all of them, since the windows are created on
        // one thread and share its dispatcher. With no window made there is nothing to run.
        if (!windows.empty())
            windows.front()->GetDispatcher().ProcessQueue();
    }

    // A queued close keeps its windows, and through them the thread's
    // dispatcher, alive until it runs.
    void TearDown() override { RunPosted(); }

    // Windows receive this device by reference. It is declared before the list of windows, so it
    // is destroyed after that list has let go of them.
    FakeWindowRenderDevice renderDevice;
    std::vector<std::shared_ptr<Window>> windows;
};

// ---- Startup placement and sizes ----

TEST_F(WindowShowTest, SizesStayWithinTheirLimits)
{
    // The minimum wins over the maximum. A maximum width of 300 followed by a minimum of 500 lifts
    // the maximum to 500, and the negative minimum height of -3 becomes 0. The requested client
    // size follows at once: its width ends at 500, while a height of 640 already lies between 0
    // and 2000.
    std::shared_ptr<Window> window = MakeWindow();
    window->SetMaxSize({ 300, 2000 });
    window->SetMinSize({ 500, -3 });
    EXPECT_EQ(window->GetMinSize(), (Size { 500, 0 }));
    EXPECT_EQ(window->GetMaxSize(), (Size { 500, 2000 }));
    EXPECT_EQ(window->GetRequestedClientSize(), (Size { 500, 640 }));

    // Zero and NaN are both read as "no maximum" and come back as infinity.
    window->SetMaxSize({ 0, std::numeric_limits<double>::quiet_NaN() });
    EXPECT_EQ(window->GetMaxSize(), (Size { kInfinity, kInfinity }));
    // The minimum width is still 500, so a maximum of 100 is raised to 500, while the height has a
    // minimum of 0 and keeps 100. A client size of 900 by 900 is then cut to 500 by 100.
    window->SetMaxSize({ 100, 100 });
    EXPECT_EQ(window->GetMaxSize(), (Size { 500, 100 }));
    window->SetClientSize({ 900, 900 });
    EXPECT_EQ(window->GetRequestedClientSize(), (Size { 500, 100 }));

    Realize(*window, renderDevice);
    FakeWindowBackend& backend = BackendOf(*window);
    // Drops the calls recorded while the window was realized, so the comparison below sees just
    // those caused by SetMinSize.
    backend.calls->clear();
    window->SetMinSize({ 10, 20 });
    // The order is part of the check: the backend learns the new limits before it is given a
    // client size.
    EXPECT_EQ(*backend.calls, (std::vector<std::string> { "SetSizeLimits", "SetClientSize" }));
    EXPECT_EQ(backend.minSize, (Size { 10, 20 }));
    // The width stays 500 although the minimum fell to 10. The maximum had been stored as the
    // raised 500, and the 100 asked for earlier does not come back when the minimum is lowered.
    EXPECT_EQ(backend.clientSize, (Size { 500, 100 }));
}

// ---- Fitting to content ----

class FitToContentTest : public WindowShowTest {
protected:
    // The border has a fixed size of 300 by 200, so the expected window sizes can be read straight
    // from these numbers. Nothing is realized here; tests that need a backend do that themselves.
    void SetUp() override
    {
        window = MakeWindow();
        content = std::make_shared<Border>();
        content->SetWidth(300);
        content->SetHeight(200);
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Border> content;
};

TEST_F(FitToContentTest, SizesTheWindowToItsContent)
{
    window->SetFitToContent(FitWidth | FitHeight);
    EXPECT_EQ(window->GetRequestedClientSize(), (Size { 300, 200 }));

    // The limits apply after fitting: the content still asks for 300, the minimum lifts the width
    // to 350, and the height stays at the content's 200.
    window->SetMinSize({ 350, 0 });
    window->FitToContent();
    EXPECT_EQ(window->GetRequestedClientSize(), (Size { 350, 200 }));
}

TEST_F(FitToContentTest, IgnoresChangesOfHalfAUnitOrLess)
{
    // Fractional sizes reach the window only without rounding to whole units.
    window->SetValue(Visual::IsLayoutRoundingEnabledProperty(), false);
    // Rounding is turned off on the content as well as on the window, since a rounded 300.5 or
    // 300.6 would hide the threshold this test looks for.
    content->SetValue(Visual::IsLayoutRoundingEnabledProperty(), false);
    window->SetFitToContent(FitWidth);
    Realize(*window, renderDevice);
    FakeWindowBackend& backend = BackendOf(*window);
    struct Case {
        double contentWidth;
        double expectedWidth;
    };
    // The cases depend on their order, because each width is compared with the one the window kept
    // from the round before. 300.5 is exactly 0.5 away from 300 and is ignored; 300.6 is 0.6 away
    // and is taken; 300.2 is then only 0.4 away from 300.6, so 300.6 stays.
    for (const Case& c : { Case { 300.5, 300 }, Case { 300.6, 300.6 }, Case { 300.2, 300.6 } }) {
        content->SetWidth(c.contentWidth);
        // A settled layout of the pipeline, as after every frame.
        window->GetOwnedPresentationServices()->LayoutToContent();
        EXPECT_DOUBLE_EQ(window->GetRequestedClientSize().width, c.expectedWidth) << c.contentWidth;
        // The backend has to agree with the window, so an ignored change must not reach the native
        // size either.
        EXPECT_DOUBLE_EQ(backend.clientSize.width, c.expectedWidth) << c.contentWidth;
    }
}

TEST_F(FitToContentTest, EmptyContentFallsBackToTheRequestedWidth)
{
    // Only the width is empty. The border keeps its height of 200, so the two directions are
    // decided separately: the width falls back to the requested 640, limited to 600 by the
    // maximum, and the height is fitted to 200.
    content->SetWidth(0);
    window->SetClientSize({ 640, 480 });
    window->SetMaxSize({ 600, kInfinity });
    window->SetFitToContent(FitWidth | FitHeight);
    EXPECT_EQ(window->GetRequestedClientSize(), (Size { 600, 200 }));
}

// ---- Owners ----

TEST_F(WindowShowTest, OwnerRulesRefuseSelfUnrealizedAndLateOwners)
{
    // Four windows in different states: a shown owner, a window already shown with that owner, one
    // that never gets a backend, and one that is still free to choose.
    std::shared_ptr<Window> owner = MakeShownWindow();
    std::shared_ptr<Window> owned = MakeShownWindow(owner.get());
    std::shared_ptr<Window> unshown = MakeWindow();
    std::shared_ptr<Window> pending = MakeWindow();

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { owned->SetOwner(nullptr); }),
        "Window owner must be set before Show().");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { pending->SetOwner(pending.get()); }),
        "A window cannot own itself.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { pending->SetOwner(unshown.get()); }),
        "Window owner must be a realized window.");
    // The refused calls must leave no trace: the window still has no owner after two exceptions.
    EXPECT_EQ(pending->GetOwner(), nullptr);

    pending->SetOwner(owner.get());
    // Setting the same owner twice is deliberate. The list below must hold the window once, in the
    // order in which the windows were attached.
    pending->SetOwner(owner.get());
    EXPECT_EQ(pending->GetOwner(), owner.get());
    std::vector<Window*> listed;
    for (const std::shared_ptr<Window>& window : owner->GetOwnedWindows())
        listed.push_back(window.get());
    EXPECT_EQ(listed, (std::vector<Window*> { owned.get(), pending.get() }));

    // Before it is shown, a window can leave its owner again by passing null, and the owner's list
    // shrinks with it.
    pending->SetOwner(nullptr);
    EXPECT_EQ(pending->GetOwner(), nullptr);
    EXPECT_EQ(owner->GetOwnedWindows().size(), 1u);

    // Closing the owner takes its owned window along. The closed owner no longer has a backend, so
    // it fails the same "realized" check as a window that was never shown.
    owner->CloseNow(WindowCloseReason::Programmatic);
    EXPECT_TRUE(owned->IsClosed());
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { pending->SetOwner(owner.get()); }),
        "Window owner must be a realized window.");
    // A closed window may take a new owner.
    std::shared_ptr<Window> next = MakeShownWindow();
    owned->SetOwner(next.get());
    EXPECT_EQ(owned->GetOwner(), next.get());
}

TEST_F(WindowShowTest, OwnershipIdsRunOutWithoutChangingAnything)
{
    // Built directly rather than through MakeWindow, which creates plain windows. It is still
    // added to the list so that RunPosted and the fixture's lifetime rules cover it.
    auto owner = std::make_shared<CountedWindow>();
    windows.push_back(owner);
    Realize(*owner, renderDevice);
    std::shared_ptr<Window> first = MakeWindow();
    // The largest 64-bit value is still a usable identity, so the first attachment succeeds. It is
    // the next one that has no number left and must throw.
    owner->SetNextOwnershipRelationId(std::numeric_limits<std::uint64_t>::max());
    first->SetOwner(owner.get());
    EXPECT_EQ(first->GetOwner(), owner.get());

    std::shared_ptr<Window> second = MakeWindow();
    EXPECT_EQ(ExceptionMessageOf<std::overflow_error>([&] { second->SetOwner(owner.get()); }),
        "Window ownership relation identity exhausted.");
    // The failure comes before anything is linked: the second window has no owner and the owner's
    // list still holds just the first.
    EXPECT_EQ(second->GetOwner(), nullptr);
    EXPECT_EQ(owner->GetOwnedWindows().size(), 1u);
}

// ---- Closing ----

// Owner A owns B (which owns D) and then C.
class CloseOrderTest : public WindowShowTest {
protected:
    // D is created before C on purpose. If windows were closed in the order of their creation, or
    // in reverse, the log would differ from the expected walk through the ownership tree.
    void SetUp() override
    {
        a = MakeShownWindow();
        b = MakeShownWindow(a.get());
        d = MakeShownWindow(b.get());
        c = MakeShownWindow(a.get());
        for (const auto& [name, window] : { std::pair { "A", a }, { "B", b }, { "C", c }, { "D", d } }) {
            // The handler takes its own copy of the name as a string, as it runs long after the
            // loop variable is gone. It reads the cancelling member at the time of the call, so a
            // test can choose the refusing window after SetUp.
            subscriptions.push_back(window->SubscribeClosing(
                [this, name = std::string(name)](Window&, WindowClosingEventArgs& args) {
                    log.push_back(name + " closing");
                    args.Cancel = name == cancelling;
                }));
            subscriptions.push_back(window->SubscribeClosed(
                [this, name = std::string(name)](Window&, const WindowClosedEventArgs&) {
                    log.push_back(name + " closed");
                }));
        }
    }

    std::shared_ptr<Window> a, b, c, d;
    std::vector<Subscription> subscriptions;
    std::vector<std::string> log;
    // Name of the window whose Closing handler refuses. Empty matches none of the four names, so
    // every window agrees by default.
    std::string cancelling;
};

TEST_F(CloseOrderTest, OwnedWindowsAreAskedAndClosedBeforeTheirOwner)
{
    // Closing has two full passes, both with owned windows before their owner and siblings in the
    // order they were attached. Everyone is asked first (D, B, C, A), and the first window is
    // closed only when all have agreed.
    EXPECT_TRUE(a->Close());
    RunPosted();
    EXPECT_EQ(log, (std::vector<std::string> { "D closing", "B closing", "C closing", "A closing", "D closed",
                       "B closed", "C closed", "A closed" }));
    for (const std::shared_ptr<Window>& window : { a, b, c, d }) {
        EXPECT_TRUE(window->IsClosed());
        EXPECT_EQ(window->GetBackend(), nullptr);
    }
}

TEST_F(CloseOrderTest, AnOwnedWindowRefusingKeepsEveryWindowOpen)
{
    // D and B have already agreed when C refuses. A is never asked, no Closed event is raised, and
    // the windows that had agreed must return to a state that is neither closing nor closed.
    cancelling = "C";
    EXPECT_FALSE(a->Close());
    RunPosted();
    EXPECT_EQ(log, (std::vector<std::string> { "D closing", "B closing", "C closing" }));
    for (const std::shared_ptr<Window>& window : { a, b, c, d }) {
        EXPECT_FALSE(window->IsClosed());
        EXPECT_FALSE(window->IsClosing());
    }
    EXPECT_EQ(a->GetOwnedWindows().size(), 2u);
}

// Whatever path closes a window from inside its own handlers, afterwards the
// window is closed once, released, and gone from its owner and the application.
TEST_F(WindowShowTest, ClosingFromTheWindowsOwnHandlersLeavesEverythingConsistent)
{
    struct Case {
        const char* name;
        WindowKind kind;
        // Subscribes the handler that closes the window from inside. The returned subscription is
        // held until the end of the round, so the handler is still connected when the event comes.
        std::function<Subscription(Window&)> arm;
        // Starts the event that leads into that handler, either through the window itself or
        // through its fake backend as the platform would.
        std::function<void(Window&)> trigger;
    };
    // Builds a trigger that reports an input state through the backend. The state is captured by
    // value because the trigger runs later, from the table.
    const auto send = [](WindowInputState state) {
        return [state](Window& window) { BackendOf(window).SendInputState(state); };
    };
    const std::vector<Case> cases = {
        { "Close from Closing", WindowKind::Normal,
            [](Window& w) { return w.SubscribeClosing([](Window& self, WindowClosingEventArgs&) { self.Close(); }); },
            [](Window& w) { w.Close(); } },
        { "CloseNow from Closing", WindowKind::Normal,
            [](Window& w) {
                return w.SubscribeClosing(
                    [](Window& self, WindowClosingEventArgs&) { self.CloseNow(WindowCloseReason::Programmatic); });
            },
            [](Window& w) { w.Close(); } },
        { "Close from Closed", WindowKind::Normal,
            [](Window& w) {
                // By this point the window has already raised Closed, so a further Close must not
                // start a second round of events.
                return w.SubscribeClosed([](Window& self, const WindowClosedEventArgs&) { self.Close(); });
            },
            [](Window& w) { w.Close(); } },
        { "Hide and Close from Closing of a platform close request", WindowKind::Normal,
            [](Window& w) {
                return w.SubscribeClosing([](Window& self, WindowClosingEventArgs&) {
                    self.Hide();
                    self.Close();
                });
            },
            [](Window& w) { BackendOf(w).SendCloseRequest(); } },
        { "DisposeNative from Closing of a platform close request", WindowKind::Normal,
            [](Window& w) {
                return w.SubscribeClosing([](Window& self, WindowClosingEventArgs&) { self.DisposeNative(); });
            },
            [](Window& w) { BackendOf(w).SendCloseRequest(); } },
        { "Close from Activated", WindowKind::Normal,
            [](Window& w) { return w.SubscribeActivated([](Window& self, bool) { self.Close(); }); },
            send({ 1, WindowInputState::FocusInWindow }) },
        { "CloseNow from Activated", WindowKind::Normal,
            [](Window& w) {
                return w.SubscribeActivated([](Window& self, bool) { self.CloseNow(WindowCloseReason::Programmatic); });
            },
            send({ 1, WindowInputState::FocusInWindow }) },
        { "Escape in a dialog-like window, inside the backend's callback", WindowKind::Dialog,
            [](Window&) { return Subscription(); },
            [](Window& w) {
                // While this scope lives, the window sees itself as inside a backend callback and
                // puts the close off. The scope ends with the trigger, so the close runs in the
                // RunPosted calls that follow.
                WindowDispatchScope callback(w.GetDispatchObserver());
                KeyboardEventArgs escape(Key::Escape, PhysicalKey::None, KeyModifier::None);
                w.PostProcessKeyDown(escape);
            } },
    };
    for (const Case& c : cases) {
        std::shared_ptr<Window> owner = MakeShownWindow();
        std::shared_ptr<Window> window = MakeWindow();
        window->SetKind(c.kind);
        window->SetOwner(owner.get());
        Realize(*window, renderDevice);
        window->ShowBackend(true);
        int closedCount = 0;
        Subscription counter
            = window->SubscribeClosed([&closedCount](Window&, const WindowClosedEventArgs&) { ++closedCount; });
        Subscription armed = c.arm(*window);

        c.trigger(*window);
        // The queue is run twice so that work posted during the first pass is done as well before
        // the state is checked.
        RunPosted();
        RunPosted();

        EXPECT_TRUE(window->IsClosed()) << c.name;
        EXPECT_FALSE(window->IsClosing()) << c.name;
        // At most one, not exactly one: the case that calls DisposeNative tears the window down
        // without raising Closed.
        EXPECT_LE(closedCount, 1) << c.name;
        EXPECT_EQ(window->GetBackend(), nullptr) << c.name;
        EXPECT_FALSE(window->GetIsPlatformVisible()) << c.name;
        // The link must be gone from both ends, while the owner itself stays open.
        EXPECT_EQ(window->GetOwner(), nullptr) << c.name;
        EXPECT_TRUE(owner->GetOwnedWindows().empty()) << c.name;
        EXPECT_FALSE(owner->IsClosed()) << c.name;
    }
}

// The two things a window opens above its content.
struct WindowShowOpener {
    const char* name;
    // Returns whether the window accepted it. Each call creates a new overlay or popup, so the
    // same entry can be tried repeatedly on one window.
    std::function<bool(Window&)> open;
};

std::vector<WindowShowOpener> WindowShowOpeners()
{
    return {
        { "overlay", [](Window& w) { return w.OpenOverlay(std::make_shared<Overlay>(), nullptr); } },
        { "popup", [](Window& w) { return w.OpenPopup(std::make_shared<Popup>(), nullptr); } },
    };
}

// A window whose close is under way or done has a pipeline that is shutting
// down: neither an overlay nor a popup may open on it, while the close waits
// to run, from its Closed handlers or afterwards.
TEST_F(WindowShowTest, OverlaysAndPopupsAreRefusedOnAClosingOrClosedWindow)
{
    for (const WindowShowOpener& c : WindowShowOpeners()) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Window> window = MakeShownWindow();
        // A list rather than a flag: comparing it with a single false proves that the Closed
        // handler ran exactly once and that opening was refused there.
        std::vector<bool> openedFromClosed;
        Subscription closed = window->SubscribeClosed(
            [&](Window& self, const WindowClosedEventArgs&) { openedFromClosed.push_back(c.open(self)); });
        {
            // Inside the backend's callback the close waits for it to return.
            WindowDispatchScope callback(window->GetDispatchObserver());
            // The surrounding scope holds the close back, which gives the test a window that is
            // closing but not yet closed. Without the scope this middle state could pass before it
            // can be checked.
            window->Close();
            ASSERT_TRUE(window->IsClosing());
            EXPECT_FALSE(c.open(*window)) << "closing";
        }
        RunPosted();
        ASSERT_TRUE(window->IsClosed());
        EXPECT_EQ(openedFromClosed, std::vector<bool> { false });
        EXPECT_FALSE(c.open(*window)) << "closed";
        // Both outcomes are accepted after the close: the services may be gone, or still exist
        // with no overlay open.
        const PresentationServices* services = window->GetOwnedPresentationServices();
        EXPECT_TRUE(services == nullptr || services->GetOverlayManager().HasNoOpenOverlays());
    }
}

TEST_F(WindowShowTest, TeardownRunsEveryStepAndRethrowsTheFirstFailure)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> end;
        // CloseNow raises Closed even when steps of the teardown fail. DisposeNative ends the
        // native window without that event.
        bool raisesClosed;
    };
    const std::vector<Case> cases = {
        { "close", [](Window& w) { w.CloseNow(WindowCloseReason::Programmatic); }, true },
        { "dispose", [](Window& w) { w.DisposeNative(); }, false },
    };
    for (const Case& c : cases) {
        std::shared_ptr<Window> window = MakeShownWindow();
        FakeWindowBackend& backend = BackendOf(*window);
        // Two separate steps fail. The keyboard handler's message must be the one that comes out,
        // which shows that the first failure is kept and a later one does not replace it.
        backend.onCall = [](const std::string& call) {
            if (call == "SetKeyboardInputHandler:clear" || call == "SetDpiChangedHandler:clear")
                throw std::runtime_error(call + " failed");
        };
        bool closed = false;
        Subscription subscription
            = window->SubscribeClosed([&closed](Window&, const WindowClosedEventArgs&) { closed = true; });

        EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { c.end(*window); }),
            "SetKeyboardInputHandler:clear failed")
            << c.name;
        // These checks show that the teardown went on after the failures: Closed was raised where
        // it belongs, the backend was released and the window no longer counts as visible.
        EXPECT_EQ(closed, c.raisesClosed) << c.name;
        EXPECT_EQ(window->GetBackend(), nullptr) << c.name;
        EXPECT_FALSE(window->GetIsPlatformVisible()) << c.name;
    }
}

// ---- Dialogs ----

// ---- Dialog keys ----

class DialogKeyTest : public WindowShowTest {
protected:
    // The hidden default button comes first in the panel, so a search that ignored visibility
    // would click it instead of the visible one. Layout is run by hand because the window has no
    // backend yet. Some tests call this again for a fresh window; the cancel button is then still
    // the last entry in buttons.
    void SetUp() override
    {
        window = MakeWindow();
        auto panel = std::make_shared<StackPanel>();
        hiddenDefault = MakeButton(true, false, "hidden default");
        hiddenDefault->SetIsVisible(false);
        panel->AddChild(hiddenDefault);
        panel->AddChild(MakeButton(true, false, "default"));
        panel->AddChild(MakeButton(false, true, "cancel"));
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(panel)));
        window->Measure({ 960, 640 });
        window->Arrange({ 0, 0, 960, 640 });
    }

    // Records the button's name in clicks when it is clicked, so a test can tell which button a
    // key reached and how often.
    std::shared_ptr<Button> MakeButton(bool isDefault, bool isCancel, std::string name)
    {
        auto button = std::make_shared<Button>();
        button->SetIsDefault(isDefault);
        button->SetIsCancel(isCancel);
        subscriptions.push_back(button->SubscribeHandler(
            ButtonBase::ClickEvent(), [this, name](LogicalObject&, RoutedEventArgs&) { clicks.push_back(name); }));
        buttons.push_back(button);
        return button;
    }

    bool Press(Key key, KeyModifiers modifiers = KeyModifier::None, bool handled = false)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers);
        args.SetHandled(handled);
        // True only if the window reports that it used the key and the event is marked handled.
        // For a key that arrives already handled the second part is true anyway, so the result
        // then rests on what PostProcessKeyDown returns.
        return window->PostProcessKeyDown(args) && args.IsHandled();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Button> hiddenDefault;
    std::vector<std::shared_ptr<Button>> buttons;
    std::vector<Subscription> subscriptions;
    std::vector<std::string> clicks;
};

TEST_F(DialogKeyTest, EnterAndEscapeClickTheDefaultAndCancelButtons)
{
    struct Case {
        const char* name;
        Key key;
        KeyModifiers modifiers;
        // State of the event before the window sees it; the next field is the result expected from
        // Press. A key that something else has handled must click nothing.
        bool alreadyHandled;
        bool handled;
        std::vector<std::string> clicks;
    };
    const std::vector<Case> cases = {
        { "Enter", Key::Enter, KeyModifier::None, false, true, { "default" } },
        { "numeric-pad Enter", Key::NumpadEnter, KeyModifier::None, false, true, { "default" } },
        { "Escape", Key::Escape, KeyModifier::None, false, true, { "cancel" } },
        { "Shift+Escape", Key::Escape, KeyModifier::Shift, false, false, {} },
        { "Control+Enter", Key::Enter, KeyModifier::Control, false, false, {} },
        { "handled Enter", Key::Enter, KeyModifier::None, true, false, {} },
        { "Space", Key::Space, KeyModifier::None, false, false, {} },
    };
    for (const Case& c : cases) {
        clicks.clear();
        EXPECT_EQ(Press(c.key, c.modifiers, c.alreadyHandled), c.handled) << c.name;
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

TEST_F(DialogKeyTest, KeysAreLeftAloneWhileAnOverlayOrPopupIsOpen)
{
    for (const WindowShowOpener& c : WindowShowOpeners()) {
        // Starts again with a new window, because the overlay or popup of the round before is
        // still open on the old one.
        SetUp();
        window->SetKind(WindowKind::Dialog);
        Realize(*window, renderDevice);
        window->ShowBackend(true);
        ASSERT_TRUE(c.open(*window)) << c.name;
        // With nothing open, Enter would click the "default" button. Here the key must be neither
        // used nor turned into a click.
        EXPECT_FALSE(Press(Key::Enter)) << c.name;
        EXPECT_TRUE(clicks.empty()) << c.name;
        EXPECT_FALSE(window->IsClosing()) << c.name;
    }
}

TEST_F(DialogKeyTest, EscapeWithoutCancelButtonClosesOnlyDialogLikeWindows)
{
    struct Case {
        WindowKind kind;
        bool closes;
    };
    for (const Case& c : { Case { WindowKind::Tool, false }, Case { WindowKind::Normal, false },
             Case { WindowKind::Dialog, true } }) {
        // Each round needs a new window, since the kind is set before realizing and the dialog
        // round leaves its window closing.
        SetUp();
        // The cancel button is there but disabled.
        buttons.back()->SetIsEnabled(false);
        window->SetKind(c.kind);
        Realize(*window, renderDevice);
        EXPECT_EQ(Press(Key::Escape), c.closes) << static_cast<int>(c.kind);
        // The close is still queued at this point, so it shows up as IsClosing rather than
        // IsClosed. TearDown runs it afterwards.
        EXPECT_EQ(window->IsClosing(), c.closes) << static_cast<int>(c.kind);
        EXPECT_TRUE(clicks.empty());
    }
}

// ---- Show, hide and activation ----

TEST_F(WindowShowTest, HideAndActivateDoNothingWithoutAShownWindow)
{
    // A window that never had a backend accepts Hide without an exception and answers Activate
    // with false.
    std::shared_ptr<Window> never = MakeWindow();
    EXPECT_NO_THROW(never->Hide());
    EXPECT_FALSE(never->Activate());

    std::shared_ptr<Window> window = MakeWindow();
    Realize(*window, renderDevice);
    window->ShowBackend(true);
    FakeWindowBackend& backend = BackendOf(*window);
    EXPECT_EQ(backend.shows, (std::vector<bool> { true }));
    EXPECT_TRUE(window->GetIsPlatformVisible());
    EXPECT_TRUE(window->Activate());

    window->Hide();
    EXPECT_EQ(backend.hides, 1);
    EXPECT_FALSE(window->GetIsPlatformVisible());
    // The backend still exists after Hide, so it is the hidden state that makes Activate fail
    // here, not a lack of a native window.
    EXPECT_FALSE(window->Activate());

    // The same backend is shown again, and the flag given to ShowBackend arrives there unchanged.
    window->ShowBackend(false);
    EXPECT_EQ(backend.shows, (std::vector<bool> { true, false }));
    
}

TEST_F(WindowShowTest, ExposureIsTheBackendsAnswerWhenItCanTell)
{
    std::shared_ptr<Window> covered = MakeWindow();
    Realize(*covered, renderDevice);
    // Set before showing, so the window is already covered when it first asks. Visible and exposed
    // are separate answers: it stays visible although the backend says that it is not exposed.
    BackendOf(*covered).exposed = false;
    covered->ShowBackend(false);
    EXPECT_TRUE(covered->GetIsPlatformVisible());
    EXPECT_FALSE(covered->GetIsPlatformExposed());

    // Without the exposure feature a shown window counts as exposed.
    std::shared_ptr<Window> bare = MakeWindow();
    // Attached by hand because Realize uses the full fake backend, which does offer the exposure
    // feature.
    bare->AttachBackend(std::make_unique<Testing::BareFakeWindowBackend>(),
        std::make_unique<FakeTextInputMethodBackend>(), renderDevice, 0);
    bare->CommitBackendSession();
    bare->PublishBackendSession();
    bare->ShowBackend(false);
    EXPECT_TRUE(bare->GetIsPlatformExposed());
    bare->Hide();
    EXPECT_FALSE(bare->GetIsPlatformVisible());
    EXPECT_FALSE(bare->GetIsPlatformExposed());
}

TEST_F(WindowShowTest, ActivatedIsRaisedOnlyWhenActivityChanges)
{
    std::shared_ptr<Window> window = MakeShownWindow();
    std::vector<bool> raised;
    Subscription subscription
        = window->SubscribeActivated([&raised](Window&, bool active) { raised.push_back(active); });
    FakeWindowBackend& backend = BackendOf(*window);
    const std::uint64_t generation = window->GetActivationGeneration();

    // Focus in a child window counts as active, so the first state raises true. Moving the focus
    // to the window itself changes no activity and raises nothing; focus elsewhere raises false.
    // Three states give two events and two steps of the generation.
    backend.SendInputState({ 1, WindowInputState::FocusInChildWindow });
    backend.SendInputState({ 1, WindowInputState::FocusInWindow });
    backend.SendInputState({ 0, WindowInputState::FocusElsewhere });
    EXPECT_EQ(raised, (std::vector<bool> { true, false }));
    EXPECT_EQ(window->GetActivationGeneration(), generation + 2);
    // The stored input state is the latest one reported, whether or not that report raised an
    // event.
    EXPECT_EQ(window->GetInputState(), (WindowInputState { 0, WindowInputState::FocusElsewhere }));
}

// ---- With an application ----

class ApplicationWindowTest : public ::testing::Test {
protected:
    std::shared_ptr<Window> MakeWindow()
    {
        auto window = std::make_shared<Window>();
        windows.push_back(window);
        return window;
    }

    // Show gives the window its backend through the application here, so the window is registered,
    // unlike those made by the other fixture's helper.
    std::shared_ptr<Window> MakeShownWindow(Window* owner = nullptr)
    {
        std::shared_ptr<Window> window = MakeWindow();
        window->SetOwner(owner);
        window->Show(false);
        return window;
    }

    // Compares addresses only, so it can also be asked about windows that are already closed.
    bool IsRegistered(const Window& window)
    {
        const std::vector<Window*> registered = app.application->Lifetime().GetWindows();
        return std::find(registered.begin(), registered.end(), &window) != registered.end();
    }

    static FakeWindowBackend& BackendOf(const Window& window) { return WindowTestApplication::BackendOf(window); }

    // Declared before the windows so that it is destroyed after the fixture has released them.
    WindowTestApplication app;
    std::vector<std::shared_ptr<Window>> windows;
};

TEST_F(ApplicationWindowTest, ShowPlacesTheWindowAtItsStartupPosition)
{
    std::shared_ptr<Window> centred = MakeWindow();
    centred->SetStartupLocation(WindowStartupLocation::CenterPrimaryDisplay);
    centred->Show(false);
    EXPECT_EQ(centred->GetPlatformState().startupPosition, (ScreenPoint { "MAIN", 480, 200 }));
    EXPECT_EQ(BackendOf(*centred).position, (ScreenPoint { "MAIN", 480, 200 }));
    EXPECT_TRUE(IsRegistered(*centred));

    std::shared_ptr<Window> placed = MakeWindow();
    placed->SetStartupLocation(WindowStartupLocation::CenterPrimaryDisplay);
    // An explicit position wins over the startup location: no startup position is computed, and
    // the backend gets 5, 6.
    placed->SetPosition(ScreenPoint { "MAIN", 5, 6 });
    placed->Show(false);
    EXPECT_FALSE(placed->GetPlatformState().startupPosition.has_value());
    EXPECT_EQ(BackendOf(*placed).position, (ScreenPoint { "MAIN", 5, 6 }));

    // A second show reuses the native window.
    placed->Hide();
    placed->Show(true);
    // One request for each of the two windows. Showing the second one again after Hide must not
    // add a third.
    EXPECT_EQ(app.platformBackend->windowBackendRequests.size(), 2u);
}

TEST_F(ApplicationWindowTest, DialogStartsCentredOnItsOwner)
{
    std::shared_ptr<Window> owner = MakeShownWindow();
    BackendOf(*owner).actualPosition = ScreenPoint { "SIDE", 100, 100 };
    // The owner's size is set to the same numbers on the backend and on the window, so one pixel
    // equals one unit in the sums below.
    BackendOf(*owner).clientPixelSize = { 800, 600 };
    owner->SetClientSize({ 800, 600 });

    std::shared_ptr<Window> dialog = MakeWindow();
    dialog->SetClientSize({ 400, 300 });
    dialog->SetStartupLocation(WindowStartupLocation::CenterOwner);
    dialog->SetOwner(owner.get());
    dialog->Show(false);
    // Half the difference in size is added to the owner's position: 100 + (800 - 400) / 2 = 300
    // and 100 + (600 - 300) / 2 = 250. The dialog also takes over the owner's display.
    EXPECT_EQ(dialog->GetPlatformState().startupPosition, (ScreenPoint { "SIDE", 300, 250 }));
}

// A bar along a display's bottom edge: a dialog centred on it would open half under it or past the work area.
TEST_F(ApplicationWindowTest, DialogCentredOnItsOwnersDisplayOpensInThatWorkArea)
{
    // The work area is 40 units shorter than the display, so centring in the one or the other
    // gives different heights.
    app.displays->displays.push_back(Testing::FakeDisplayService::MakeDisplay("SIDE", { 1280, 1024 }, { 0, 0, 1280, 984 }));
    std::shared_ptr<Window> owner = MakeShownWindow();
    BackendOf(*owner).actualPosition = ScreenPoint { "SIDE", 314, 976 };
    // The position above is plain data in the fake; this call is what tells the owner that it is
    // now on another display.
    BackendOf(*owner).SendDisplayChanged("SIDE");
    BackendOf(*owner).clientPixelSize = { 652, 42 };
    owner->SetClientSize({ 652, 42 });
    struct Case {
        WindowStartupLocation location;
        ScreenPoint expected;
    };
    // Centred on the owner, the top is 976 + (42 - 131) / 2 = 931.5, and the dialog ends at
    // 1062.5, beyond the work area's 984. Centred in the work area it is (984 - 131) / 2 = 426.5;
    // the full display height would give 446.5. The left edge is 430 both times, because the owner
    // itself sits in the middle of the display.
    const Case cases[] = {
        { WindowStartupLocation::CenterOwner, ScreenPoint { "SIDE", 430, 931.5 } },
        { WindowStartupLocation::CenterOwnerDisplay, ScreenPoint { "SIDE", 430, 426.5 } },
    };
    for (const Case& c : cases) {
        std::shared_ptr<Window> dialog = MakeWindow();
        dialog->SetClientSize({ 420, 131 });
        dialog->SetStartupLocation(c.location);
        dialog->SetOwner(owner.get());
        dialog->Show(false);
        EXPECT_EQ(dialog->GetPlatformState().startupPosition, c.expected) << static_cast<int>(c.location);
    }
}

TEST_F(ApplicationWindowTest, ShowDialogRunsANestedLoopAndReturnsTheLastResult)
{
    std::shared_ptr<Window> owner = MakeShownWindow();
    struct Case {
        const char* name;
        // Ends the dialog from inside its own loop, since ShowDialog does not return to the test
        // until then.
        std::function<void(Window&)> finish;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        { "result", [](Window& d) { d.SetDialogResult(7); }, 7 },
        { "last result",
            [](Window& d) {
                d.SetDialogResult(3);
                d.SetDialogResult(9);
            },
            9 },
        { "closed without a result", [](Window& d) { d.Close(); }, 0 },
        { "platform close button", [](Window& d) { BackendOf(d).SendCloseRequest(); }, 0 },
    };
    for (const Case& c : cases) {
        std::shared_ptr<Window> dialog = MakeWindow();
        // Both flags start with the opposite of what is expected, so the checks fail if the posted
        // function never runs.
        bool ownerEnabledInLoop = true;
        bool dialogShownInLoop = false;
        // Must be in place before ShowDialog, which blocks. The work is posted rather than run at
        // once, so that it is carried out by the nested loop itself.
        app.platformBackend->onLoopStarted = [&](int) {
            app.application->Dispatcher().Post([&] {
                ownerEnabledInLoop = BackendOf(*owner).enabled;
                dialogShownInLoop = dialog->GetIsPlatformVisible();
                c.finish(*dialog);
            });
        };
        EXPECT_EQ(dialog->ShowDialog(*owner), c.expected) << c.name;
        // The callback refers to local variables of this round, so it must not stay behind when
        // they go out of scope.
        app.platformBackend->onLoopStarted = nullptr;
        app.RunPosted();

        EXPECT_FALSE(ownerEnabledInLoop) << c.name;
        EXPECT_TRUE(dialogShownInLoop) << c.name;
        // ShowDialog sets kind, modality and the taskbar flag itself; the test never touches them
        // on the dialog.
        EXPECT_EQ(dialog->GetKind(), WindowKind::Dialog) << c.name;
        EXPECT_EQ(dialog->GetModality(), WindowModality::Application) << c.name;
        EXPECT_FALSE(dialog->GetShowInTaskbar()) << c.name;
        EXPECT_TRUE(dialog->IsClosed()) << c.name;
        EXPECT_FALSE(dialog->IsShowingAsDialog()) << c.name;
        EXPECT_FALSE(IsRegistered(*dialog)) << c.name;
        // The owner was disabled while the loop ran and has to be usable again, whichever way the
        // dialog ended.
        EXPECT_TRUE(BackendOf(*owner).enabled) << c.name;
        EXPECT_TRUE(owner->GetOwnedWindows().empty()) << c.name;
    }
}

TEST_F(ApplicationWindowTest, ShowDialogRefusesRealizedClosedAndUnrealizedWindows)
{
    std::shared_ptr<Window> owner = MakeShownWindow();
    std::shared_ptr<Window> shown = MakeShownWindow();
    std::shared_ptr<Window> closed = MakeShownWindow();
    // CloseNow closes at once, so the window is already closed below without running posted work.
    closed->CloseNow(WindowCloseReason::Programmatic);
    std::shared_ptr<Window> unshownOwner = MakeWindow();
    std::shared_ptr<Window> dialog = MakeWindow();

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { shown->ShowDialog(*owner); }),
        "Dialog window is already realized.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { closed->ShowDialog(*owner); }),
        "Closed windows cannot be shown as dialogs.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { dialog->ShowDialog(*unshownOwner); }),
        "Dialog owner must be a realized window.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { closed->Show(true); }), "Closed windows cannot be shown.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { closed->Realize(); }), "Closed windows cannot be realized.");
    // A refused ShowDialog leaves the dialog as it was: not marked as showing, and without the
    // owner it was to get.
    EXPECT_FALSE(dialog->IsShowingAsDialog());
    EXPECT_EQ(dialog->GetOwner(), nullptr);
}

// Closing keeps a window alive through a shared reference to it: one that no
// std::shared_ptr holds could never close, so it is refused before it gets a
// native window.
TEST_F(ApplicationWindowTest, AWindowNoSharedPointerHoldsIsRefusedBeforeItIsShown)
{
    std::shared_ptr<Window> owner = MakeShownWindow();
    // Lives on the stack, so no shared reference to it can be obtained.
    Window unshared;
    const std::string message = "Windows must be created in a std::shared_ptr before they are realized or shown.";
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { unshared.Show(true); }), message);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { unshared.Realize(); }), message);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { unshared.ShowDialog(*owner); }), message);
    EXPECT_EQ(unshared.GetBackend(), nullptr);
    EXPECT_FALSE(IsRegistered(unshared));
    EXPECT_EQ(unshared.GetOwner(), nullptr);
    EXPECT_FALSE(unshared.IsShowingAsDialog());
    // The single request is the owner's, which shows that the three refusals came before a backend
    // was asked for.
    EXPECT_EQ(app.platformBackend->windowBackendRequests.size(), 1u) << "only the owner's";
}

TEST_F(ApplicationWindowTest, ClosedWindowsLeaveTheApplicationAndTheirModalScope)
{
    std::shared_ptr<Window> owner = MakeShownWindow();
    std::shared_ptr<Window> modal = MakeWindow();
    modal->SetModality(WindowModality::Owner);
    modal->SetOwner(owner.get());
    modal->Show(true);
    // Showing a window that is modal to its owner disables the owner, which is the state the close
    // has to undo.
    EXPECT_FALSE(BackendOf(*owner).enabled);
    Subscription closeFromClosing
        = modal->SubscribeClosing([](Window& self, WindowClosingEventArgs&) { self.Close(); });

    // The platform's request raises Closing, whose handler calls Close again in the middle of it.
    // Even so, the modal window must leave the application once and give the owner its input back.
    BackendOf(*modal).SendCloseRequest();
    app.RunPosted();
    EXPECT_TRUE(modal->IsClosed());
    EXPECT_FALSE(IsRegistered(*modal));
    EXPECT_TRUE(IsRegistered(*owner));
    EXPECT_TRUE(BackendOf(*owner).enabled);
}

} // namespace WindowShowTests
} // namespace
} // namespace Tovalin
