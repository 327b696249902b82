/*
 * Checks the life of a window backend session against fake backends that log the calls made on
 * them. A session is attached, committed and then published; ReleaseBackend or Detach takes it
 * down again. Attach pushes the window's requested state, Commit installs the callbacks, and
 * Publish raises the changes that were held back until then. Many tests hook a named host
 * operation to act in the middle of Commit, and compare whole call logs because the order is part
 * of the contract.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/FakeWindowSessionHost.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/WindowBackendSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::BareFakeWindowBackend;
using Testing::ExceptionMessageOf;
using Testing::FakeTextInputMethodBackend;
using Testing::FakeWindowBackend;
using Testing::FakeWindowRenderDevice;
using Testing::FakeWindowSessionHost;

constexpr double SessionInfinity = std::numeric_limits<double>::infinity();
constexpr double SessionNaN = std::numeric_limits<double>::quiet_NaN();

// A focus manager that remembers one element for the window's scope and
// writes what it is asked.
class SessionFocusManager final : public FocusManager {
public:
    // Accepts whatever it is given and reports success, so a restored focus shows up both in the
    // log, as "Focus 1" for navigation method 1, and in the focused pointer.
    bool Focus(Control* element, std::int32_t navigationMethod, KeyModifiers) override
    {
        log.push_back("Focus " + std::to_string(navigationMethod));
        focused = element;
        return true;
    }
    Control* GetFocusedElement() const override { return focused; }
    bool CanFocus(const LogicalObject*) const override { return canFocus; }
    void SetIsActive(bool active) override { log.push_back(active ? "SetIsActive 1" : "SetIsActive 0"); }
    std::uint64_t GetFocusChangeGeneration() const override { return generation; }
    Control* GetRememberedFocus(IFocusScope*) const override { return remembered; }

    std::vector<std::string> log;
    Control* focused = nullptr;
    // Not owned: the test that sets it must keep the control alive while the session may still
    // restore it.
    Control* remembered = nullptr;
    bool canFocus = true;
    // What matters is whether this differs between commit and publication, not its value. The
    // focus test raises it from 7 to 8 to stand for a focus move.
    std::uint64_t generation = 7;
};

// The window is declared before the session because the session is built on it, and so it is also
// destroyed after the session.
struct SessionFixture {
    Dispatcher dispatcher;
    FakeWindowSessionHost window{dispatcher};
    WindowBackendSession session{window};
    FakeWindowRenderDevice device;
    SessionFocusManager focus;
    // Owned by the window once attached.
    FakeWindowBackend* backend = nullptr;
    // Like the backend pointer, this dangles once the session has been released or detached, and
    // it stays null when attaching without text input.
    FakeTextInputMethodBackend* textInput = nullptr;
    // Sharing the call lists with the fakes keeps them readable after the backends are destroyed,
    // which the release and detach tests depend on.
    std::shared_ptr<std::vector<std::string>> backendCalls;
    std::shared_ptr<std::vector<std::string>> textInputCalls;

    SessionFixture() { window.focusManager = &focus; }

    bool AttachFull(bool withTextInput = true)
    {
        // The raw pointer and the call list are taken before the move below, since the unique_ptr
        // is empty afterwards.
        auto made = std::make_unique<FakeWindowBackend>();
        backend = made.get();
        backendCalls = made->calls;
        std::unique_ptr<FakeTextInputMethodBackend> madeText;
        if (withTextInput) {
            madeText = std::make_unique<FakeTextInputMethodBackend>();
            textInput = madeText.get();
            textInputCalls = madeText->calls;
        }
        // Without text input, madeText is still null here and the session is attached with a
        // window backend alone.
        return session.Attach(std::move(made), std::move(madeText), device, 1);
    }

    void AttachAndCommit()
    {
        AttachFull();
        session.Commit();
    }

    // The backend's calls from the given position on.
    std::vector<std::string> BackendCallsFrom(std::size_t start) const
    {
        // Returns a copy. The start must not exceed the current size; taking the size before an
        // action and passing it here yields just the calls that action made.
        return {backendCalls->begin() + static_cast<std::ptrdiff_t>(start), backendCalls->end()};
    }
};

TEST(WindowBackendSession, AttachPushesTheRequestedStateInOrderAndInstallsTheRenderTarget)
{
    SessionFixture f;
    // The requested state has to be in place before Attach, which reads it and pushes it to the
    // backend.
    f.window.platformState.clientSize = {640, 480};
    f.window.platformState.minSize = {100, 50};
    f.window.platformState.canMaximize = false;
    f.window.platformState.topmost = true;
    f.window.platformState.position = ScreenPoint{"display-2", 10, 20};
    f.window.transparencyHints = {static_cast<WindowTransparencyLevel>(2)};
    f.window.requestedWindowState = WindowState::Maximized;
    f.backend = nullptr;
    auto made = std::make_unique<FakeWindowBackend>();
    // The level the backend reports, as opposed to the hint the window asks for; the window is
    // expected to end up with it after attaching.
    made->transparencyLevel = static_cast<WindowTransparencyLevel>(2);
    FakeWindowBackend& backend = *made;
    f.device.capabilities.reserved = 0;

    EXPECT_TRUE(f.session.Attach(std::move(made), nullptr, f.device, 1));

    // Comparing the whole list catches a missing, extra or moved call. The dispatch observer is
    // cleared before anything else, and the frame source comes last, after the requested state has
    // been pushed.
    EXPECT_EQ(*backend.calls, (std::vector<std::string>{"SetDispatchObserver:clear", "SetCursor", "SetSizeLimits",
                                  "SetClientSize", "SetCanResize", "SetCanMinimize", "SetCanMaximize",
                                  "SetShowInTaskbar", "SetTopmost", "SetDesktopOverlay", "SetInputPassthrough",
                                  "SetActivatable", "SetIcon", "SetNativeMenu", "SetPosition", "SetDecorationState",
                                  "SetTransparencyLevels", "SetWindowState", "SetFrameTheme", "SetFrameSource"}));
    EXPECT_EQ(f.window.GetBackend(), &backend);
    EXPECT_EQ(backend.clientSize, (Size{640, 480}));
    EXPECT_EQ(backend.minSize, (Size{100, 50}));
    EXPECT_FALSE(backend.canMaximize);
    EXPECT_EQ(backend.topmost, true);
    EXPECT_EQ(backend.position, (ScreenPoint{"display-2", 10, 20}));
    EXPECT_EQ(backend.windowState, WindowState::Maximized);
    EXPECT_EQ(backend.frameTheme, FrameTheme::Dark);
    EXPECT_EQ(backend.transparencyHints.size(), 1u);
    EXPECT_EQ(f.window.transparencyLevel, static_cast<WindowTransparencyLevel>(2));
    EXPECT_FALSE(f.window.renderCapability);
    EXPECT_EQ(f.window.renderTargetFlags.reserved1, 2);
    EXPECT_EQ(f.window.renderTargetFlags.reserved2, 3);
    ASSERT_NE(backend.frameSource, nullptr);
    // Attaching prepares the session but does not commit it; that takes a separate call.
    EXPECT_EQ(f.session.IsCommitted(), false);
}

TEST(WindowBackendSession, AttachRefusesMisuse)
{
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> prepare;
        bool nullBackend;
        const char* message;
    };
    const Case cases[] = {
        {"second attach", [](SessionFixture& f) { f.AttachFull(); }, false, "Window backend has already been attached."},
        {"null backend", [](SessionFixture&) {}, true, "Window requires a window backend."},
        {"explicit position without positioning",
            [](SessionFixture& f) { f.window.platformState.position = ScreenPoint{"", 1, 2}; }, false,
            "The active window backend does not support explicit positioning."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        c.prepare(f);
        // The bare backend offers no positioning, which is what makes the explicit position case
        // fail. In the second attach case a valid backend is passed, so the refusal can come only
        // from the earlier attach.
        std::unique_ptr<IWindowBackend> backend;
        if (!c.nullBackend)
            backend = std::make_unique<BareFakeWindowBackend>();
        EXPECT_EQ(ExceptionMessageOf([&] { f.session.Attach(std::move(backend), nullptr, f.device, 0); }), c.message);
    }

    SessionFixture f;
    std::string message;
    // The exception has to be caught inside the thread, because one that leaves a thread function
    // ends the process. Joining before the message is read avoids a race on the string.
    std::thread other([&] {
        message = ExceptionMessageOf<std::runtime_error>(
            [&] { f.session.Attach(std::make_unique<BareFakeWindowBackend>(), nullptr, f.device, 0); });
    });
    other.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    // The thread check comes before the backend is installed, so the refused call leaves the
    // window without one.
    EXPECT_EQ(f.window.GetBackend(), nullptr);
}

TEST(WindowBackendSession, AStartupPositionIsOnlyAHint)
{
    // The same bare backend that makes an explicit position throw must accept a startup position
    // without complaint. The second fixture shows that the hint is passed on when the backend can
    // place the window.
    SessionFixture f;
    f.window.platformState.startupPosition = ScreenPoint{"primary", 30, 40};
    EXPECT_TRUE(f.session.Attach(std::make_unique<BareFakeWindowBackend>(), nullptr, f.device, 0));

    SessionFixture g;
    g.window.platformState.startupPosition = ScreenPoint{"primary", 30, 40};
    g.AttachFull();
    EXPECT_EQ(g.backend->position, (ScreenPoint{"primary", 30, 40}));
}

TEST(WindowBackendSession, AttachWithoutARenderTargetDetachesAndAnswersFalse)
{
    SessionFixture f;
    f.window.ownsDomain = true;
    // Starts from a state other than the one expected at the end, so the reset to {0, 2} can be
    // seen.
    f.window.inputState = WindowInputState{1, 0};
    // Makes the device produce no render target. Attach must then answer false rather than throw,
    // and undo what it had already installed.
    f.device.makesTargets = false;
    bool destroyed = false;
    auto backend = std::make_unique<FakeWindowBackend>();
    // Destruction is observed through a flag because the backend itself cannot be asked once it is
    // gone.
    backend->onDestroyed = [&] { destroyed = true; };

    EXPECT_FALSE(f.session.Attach(std::move(backend), std::make_unique<FakeTextInputMethodBackend>(), f.device, 0));

    EXPECT_TRUE(destroyed);
    EXPECT_EQ(f.window.GetBackend(), nullptr);
    EXPECT_EQ(f.window.GetTextInputBackend(), nullptr);
    EXPECT_EQ(f.window.inputState, (WindowInputState{0, 2}));
    EXPECT_TRUE(f.window.renderCapability);
    EXPECT_EQ(f.window.log.back(), "SyncClientDecoration");
}

TEST(WindowBackendSession, AttachDeactivatesTheDomainEvenWhenTextInputFails)
{
    SessionFixture f;
    f.window.ownsDomain = true;
    // Fails the text input step while the domain is being deactivated. The focus manager must
    // still be told to go inactive, and the first error must still reach the caller instead of
    // being swallowed.
    f.window.onOperation = [](const std::string& operation) {
        if (operation == "SetTextInputWindowActive 0")
            throw std::runtime_error("text input failed");
    };

    EXPECT_EQ(ExceptionMessageOf([&] { f.AttachFull(); }), "text input failed");
    EXPECT_EQ(f.focus.log, (std::vector<std::string>{"SetIsActive 0"}));
}

TEST(WindowBackendSession, CommitInstallsTheCallbacksInOrder)
{
    SessionFixture f;
    f.AttachFull();
    // Marks the end of Attach's calls, so the list below holds only what Commit adds.
    const std::size_t start = f.backendCalls->size();
    f.window.ownsDomain = true;

    f.session.Commit();

    // The frame tick and render handlers come at the end, so the input, state and decoration
    // callbacks are already in place when the backend becomes able to ask for frames.
    EXPECT_EQ(f.BackendCallsFrom(start),
        (std::vector<std::string>{"SetAutomationRoot:clear", "SetPointerInputHandler", "SetScrollInputHandler",
            "SetNativeGestureInputHandler", "SetInputDevicesChangedHandler", "SetDragHandler",
            "SetKeyboardInputHandler", "SetCloseRequestedHandler", "SetNativeWindowDestroyedHandler",
            "SetUserResizingHandler", "SetDpiChangedHandler", "SetInputStateHandler", "SetWindowStateHandler",
            "SetWindowStateRequestFailedHandler", "SetExposureChangedHandler", "SetDisplayChangedHandler",
            "SetTransparencyChangedHandler", "SetPositionChangedHandler", "SetNonClientHitTestHandler",
            "SetPointerActivationObserver", "SetNonClientPointerPressHandler", "SetDecorationStateHandler",
            "SetFrameTickHandler", "SetRenderHandler"}));
    EXPECT_EQ(*f.textInputCalls, (std::vector<std::string>{"SetChangedHandler", "SetTextInputHandler",
                                     "SetCompositionHandler", "SetTransactionHandler", "SetCandidateHandler"}));
    // The window gets the same text input backend that was attached, not a copy or a wrapper.
    EXPECT_EQ(f.window.textInputMethodBackend, f.textInput);
    EXPECT_TRUE(f.session.IsCommitted());
    EXPECT_FALSE(f.session.IsCommitting());
}

TEST(WindowBackendSession, CommitRefusesMisuse)
{
    // A session that was never attached and one that is already committed give the same error,
    // because neither has a prepared attach waiting.
    SessionFixture unattached;
    EXPECT_EQ(ExceptionMessageOf([&] { unattached.session.Commit(); }),
        "Window backend session is not prepared for commit.");

    SessionFixture twice;
    twice.AttachAndCommit();
    EXPECT_EQ(ExceptionMessageOf([&] { twice.session.Commit(); }), "Window backend session is not prepared for commit.");

    SessionFixture reentered;
    reentered.AttachFull();
    std::string inner;
    // Calls Commit again from inside a running Commit. The inner error is caught in the hook, so
    // the outer commit carries on and must still succeed.
    reentered.window.onOperation = [&](const std::string& operation) {
        if (operation == "ApplyOutsidePointerPressHandler")
            inner = ExceptionMessageOf([&] { reentered.session.Commit(); });
    };
    reentered.session.Commit();
    EXPECT_EQ(inner, "Window backend session is already active.");
    EXPECT_TRUE(reentered.session.IsCommitted());
}

// A teardown inside the commit destroys the backend; the commit must stop
// installing instead of reaching the destroyed backend.
TEST(WindowBackendSession, ATeardownDuringCommitStopsItWithoutFlags)
{
    SessionFixture f;
    f.AttachFull();
    // The step runner accepts each step, so the release runs to its end and the backend is gone
    // before the hook returns to Commit.
    f.window.onOperation = [&](const std::string& operation) {
        if (operation == "ApplyOutsidePointerPressHandler")
            f.session.ReleaseBackend([](const std::function<void()>& step) { step(); return true; }, 0);
    };

    // The outer commit notices that its pending state has disappeared and throws. All three flags
    // must stay false, or later calls would treat a session without a backend as live.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { f.session.Commit(); }),
        "Window backend session has no pending commit state.");
    EXPECT_EQ(f.window.GetBackend(), nullptr);
    EXPECT_FALSE(f.session.IsCommitted());
    EXPECT_FALSE(f.session.IsCommitting());
    EXPECT_FALSE(f.session.IsPublished());
}

TEST(WindowBackendSession, StateReportedDuringCommitIsAppliedWithoutNotificationAndRaisedAtPublication)
{
    SessionFixture f;
    f.window.ownsDomain = true;
    f.AttachFull();
    // These three values are set on the backend without sending an event, so the window can learn
    // them only if Commit reads them itself. The values sent in the hook below arrive through
    // callbacks.
    f.backend->exposed = false;
    f.backend->displayId = "display-9";
    f.backend->reportedWindowState = WindowState::Maximized;
    PlatformWindowDecorationState decoration;
    decoration.kind = PlatformWindowDecorationState::ClientDrawnKind;
    f.window.onOperation = [&](const std::string& operation) {
        // The hook sees many operations; reacting to this single one sends the reports once, at a
        // fixed point inside the commit.
        if (operation != "ApplyOutsidePointerPressHandler")
            return;
        f.backend->SendDpiChanged({2.0, 1.5});
        f.backend->SendInputState({1, 0});
        f.backend->SendTransparencyChanged(static_cast<WindowTransparencyLevel>(3));
        f.backend->SendDecorationState(decoration);
    };

    f.session.Commit();
    // Removed so that operations during publication cannot trigger the hook.
    f.window.onOperation = nullptr;

    // The new scale is already stored, while the change notice is still held back. Input state
    // differs: {1, 0} was reported, but the window stays at {0, 2} until publication.
    EXPECT_EQ(f.window.dpi, (DpiScale{2.0, 1.5}));
    EXPECT_TRUE(f.window.dpiChanges.empty());
    EXPECT_EQ(f.window.inputState, (WindowInputState{0, 2}));
    EXPECT_EQ(f.window.transparencyLevel, static_cast<WindowTransparencyLevel>(3));
    ASSERT_TRUE(f.window.negotiatedDecoration.has_value());
    EXPECT_EQ(f.window.negotiatedDecoration->kind, PlatformWindowDecorationState::ClientDrawnKind);
    EXPECT_FALSE(f.window.platformExposed);
    EXPECT_EQ(f.window.displayId, "display-9");
    EXPECT_EQ(f.window.actualWindowState, WindowState::Maximized);
    // Each of these operations would notify the window's users of a change before it is published,
    // so none may appear in the log.
    for (const char* operation : {"OnPlatformDpiChanged", "OnPlatformInputStateChanged",
             "OnPlatformTransparencyChanged", "OnPlatformDecorationStateChanged", "ApplyInputState raise=0"})
        EXPECT_EQ(std::count(f.window.log.begin(), f.window.log.end(), operation), 0) << operation;

    f.window.log.clear();
    f.session.Publish();

    // The decoration is synchronised and a frame requested before listeners hear of the new scale,
    // and the held input state is applied last.
    EXPECT_EQ(f.window.log, (std::vector<std::string>{"SyncClientDecoration", "RequestFrame", "RaiseDpiScaleChanged",
                                "ApplyInputState raise=0"}));
    ASSERT_EQ(f.window.dpiChanges.size(), 1u);
    // The pair runs from the scale before the commit, {1, 1}, to the one reported during it, {2,
    // 1.5}.
    EXPECT_EQ(f.window.dpiChanges[0].first, (DpiScale{1.0, 1.0}));
    EXPECT_EQ(f.window.dpiChanges[0].second, (DpiScale{2.0, 1.5}));
    EXPECT_EQ(f.window.frameRequests, (std::vector<FrameInvalidationKind>{FrameInvalidationKind::Measure}));
    EXPECT_EQ(f.window.inputState, (WindowInputState{1, 0}));
    EXPECT_TRUE(f.session.IsPublished());
    EXPECT_FALSE(f.session.IsPublishing());
}

TEST(WindowBackendSession, CommittedDpiIsSanitisedPerComponent)
{
    // An empty report means that nothing is sent during the commit, and the window's render scale
    // is read instead. Components are checked one by one: {1.25, -infinity} becomes {1.25, 1.0},
    // and {NaN, 2.0} becomes {1.0, 2.0}, so a bad half does not discard the good one.
    struct Case {
        const char* name;
        std::optional<DpiScale> reported;
        DpiScale renderScale;
        DpiScale expected;
    };
    const Case cases[] = {
        {"NaN and zero", DpiScale{SessionNaN, 0.0}, {}, {1.0, 1.0}},
        {"infinity and negative", DpiScale{SessionInfinity, -2.0}, {}, {1.0, 1.0}},
        {"one good component", DpiScale{1.25, -SessionInfinity}, {}, {1.25, 1.0}},
        {"no report reads the render scale", std::nullopt, {SessionNaN, 2.0}, {1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        // Set before attaching so that it is in place when Commit needs a fallback. It matters in
        // the last case, where no report arrives.
        f.window.renderScale = c.renderScale;
        f.AttachFull();
        f.window.onOperation = [&](const std::string& operation) {
            if (operation == "ApplyOutsidePointerPressHandler" && c.reported)
                f.backend->SendDpiChanged(*c.reported);
        };
        f.session.Commit();
        EXPECT_EQ(f.window.dpi, c.expected);
    }
}

TEST(WindowBackendSession, PublicationRaisesOneDpiChangeFromTheValueBeforeCommit)
{
    // When the scale is the same as before the commit, publication raises no change and asks for
    // no frame.
    SessionFixture unchanged;
    unchanged.AttachAndCommit();
    unchanged.session.Publish();
    EXPECT_TRUE(unchanged.window.dpiChanges.empty());
    EXPECT_TRUE(unchanged.window.frameRequests.empty());

    SessionFixture f;
    f.AttachAndCommit();
    // Both reports update the stored scale at once, but they are merged for listeners: publication
    // raises a single change from 1.0 to 2.0, and the 1.5 in between is never announced.
    f.backend->SendDpiChanged({1.5, 1.5});
    f.backend->SendDpiChanged({2.0, 2.0});
    EXPECT_EQ(f.window.dpi, (DpiScale{2.0, 2.0}));
    EXPECT_TRUE(f.window.dpiChanges.empty());

    f.session.Publish();
    // A repeated call must do nothing; the single change and the single decoration sync below
    // prove it.
    f.session.Publish();

    ASSERT_EQ(f.window.dpiChanges.size(), 1u);
    EXPECT_EQ(f.window.dpiChanges[0].first, (DpiScale{1.0, 1.0}));
    EXPECT_EQ(f.window.dpiChanges[0].second, (DpiScale{2.0, 2.0}));
    EXPECT_EQ(std::count(f.window.log.begin(), f.window.log.end(), "SyncClientDecoration"), 1);

    SessionFixture early;
    EXPECT_EQ(ExceptionMessageOf([&] { early.session.Publish(); }),
        "Window backend session must be committed before publication.");
}

TEST(WindowBackendSession, InputStateReportedBeforePublicationWaitsForIt)
{
    for (const bool ownsDomain : {true, false}) {
        SCOPED_TRACE(ownsDomain ? "owning its domain" : "sharing a domain");
        SessionFixture f;
        f.window.ownsDomain = ownsDomain;
        f.AttachAndCommit();
        // The later report replaces the earlier one, so {1, 0} is what publication stores, while
        // the window still shows {0, 2} in the meantime.
        f.backend->SendInputState({1, 1});
        f.backend->SendInputState({1, 0});
        EXPECT_EQ(f.window.inputState, (WindowInputState{0, 2}));
        f.window.log.clear();

        f.session.Publish();

        EXPECT_EQ(f.window.inputState, (WindowInputState{1, 0}));
        const bool applied = std::count(f.window.log.begin(), f.window.log.end(), "ApplyInputState raise=0") == 1;
        // The state is stored in both cases, but it is applied through the host only when the
        // window owns its domain. In a shared domain the stored value is the whole effect.
        EXPECT_EQ(applied, ownsDomain);
        EXPECT_EQ(std::count(f.window.log.begin(), f.window.log.end(), "OnPlatformInputStateChanged"), 0);
    }
}

TEST(WindowBackendSession, PublicationRestoresFocusOnlyWhenNothingChangedSinceCommit)
{
    struct Case {
        const char* name;
        bool remembered;
        bool focusChangedMeanwhile;
        bool canFocus;
        bool restored;
    };
    const Case cases[] = {
        {"unchanged and focusable", true, false, true, true},
        {"focus moved after commit", true, true, true, false},
        {"no longer focusable", true, false, false, false},
        {"nothing remembered", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.window.ownsDomain = true;
        // The focus manager keeps raw pointers to this control, so it is held here until the case
        // has been checked.
        auto control = std::make_shared<Control>();
        if (c.remembered)
            f.focus.remembered = control.get();
        f.AttachAndCommit();
        // Moves the generation on after Commit has seen it, as a real focus change would.
        // Publication must then leave the newer focus alone.
        if (c.focusChangedMeanwhile)
            ++f.focus.generation;
        // Set after the commit, so the third case passes only if focusability is tested when focus
        // is restored and not remembered from earlier.
        f.focus.canFocus = c.canFocus;
        // Drops the entries from attaching and committing, so the log holds only what publication
        // does.
        f.focus.log.clear();

        f.session.Publish();

        EXPECT_EQ(f.focus.log, c.restored ? std::vector<std::string>{"Focus 1"} : std::vector<std::string>{});
        EXPECT_EQ(f.focus.focused, c.restored ? control.get() : nullptr);
    }
}

TEST(WindowBackendSession, ReleaseRemovesTheCallbacksInOrderAndDestroysTheBackends)
{
    SessionFixture f;
    f.AttachAndCommit();
    f.session.Publish();
    const std::size_t start = f.backendCalls->size();
    int stepCount = 0;

    // The release hands its work to this callback one step at a time. Returning true lets it go
    // on; returning false stops it.
    EXPECT_TRUE(f.session.ReleaseBackend(
        [&](const std::function<void()>& step) {
            ++stepCount;
            step();
            return true;
        },
        WindowBackendSession::FinalRelease));

    EXPECT_EQ(*f.textInputCalls,
        (std::vector<std::string>{"SetChangedHandler", "SetTextInputHandler", "SetCompositionHandler",
            "SetTransactionHandler", "SetCandidateHandler", "SetChangedHandler:clear", "SetTextInputHandler:clear",
            "SetCompositionHandler:clear", "SetTransactionHandler:clear", "SetCandidateHandler:clear"}));
    // The render handler goes first, so no frame is asked for while the rest is taken apart. The
    // frame clock is stopped before its tick handler is cleared, and the dispatch observer is the
    // last to go.
    const std::vector<std::string> expected{"SetRenderHandler:clear", "SetAutomationRoot:clear",
        "SetPointerInputHandler:clear", "SetScrollInputHandler:clear", "SetNativeGestureInputHandler:clear",
        "SetInputDevicesChangedHandler:clear", "SetDragHandler:clear", "SetKeyboardInputHandler:clear",
        "SetCloseRequestedHandler:clear", "SetUserResizingHandler:clear", "SetDpiChangedHandler:clear",
        "SetInputStateHandler:clear", "SetWindowStateHandler:clear", "SetWindowStateRequestFailedHandler:clear",
        "SetExposureChangedHandler:clear", "SetDisplayChangedHandler:clear", "SetPositionChangedHandler:clear",
        "SetTransparencyChangedHandler:clear", "SetNonClientHitTestHandler:clear",
        "SetPointerActivationObserver:clear", "SetNonClientPointerPressHandler:clear",
        "SetDecorationStateHandler:clear", "StopFrameClock", "SetFrameTickHandler:clear",
        "SetOutsidePointerPressHandler:clear", "SetNativeWindowDestroyedHandler:clear",
        "SetDispatchObserver:clear"};
    EXPECT_EQ(f.BackendCallsFrom(start), expected);
    // The five text input handlers plus the 27 backend calls above make 32 steps. One call per
    // step means that a refusal can stop the release between any two of them.
    EXPECT_EQ(stepCount, 5 + static_cast<int>(expected.size()));
    EXPECT_EQ(f.window.GetBackend(), nullptr);
    EXPECT_EQ(f.window.GetTextInputBackend(), nullptr);
    EXPECT_FALSE(f.session.IsCommitted());
    EXPECT_FALSE(f.session.IsPublished());
}

TEST(WindowBackendSession, ARefusedStepStopsTheReleaseWithTheBackendStillInstalled)
{
    SessionFixture f;
    f.AttachAndCommit();
    f.session.Publish();
    int steps = 0;

    EXPECT_FALSE(f.session.ReleaseBackend(
        [&](const std::function<void()>& step) {
            // Steps one and two clear the changed and text input handlers. The third, which would
            // clear the composition handler, is refused without being run, so that handler is
            // still set below.
            if (++steps == 3)
                return false;
            step();
            return true;
        },
        WindowBackendSession::FinalRelease));

    EXPECT_EQ(f.window.GetBackend(), f.backend);
    EXPECT_EQ(f.window.GetTextInputBackend(), f.textInput);
    EXPECT_TRUE(static_cast<bool>(f.backend->pointerHandler));
    EXPECT_TRUE(static_cast<bool>(f.textInput->compositionHandler));
    EXPECT_FALSE(static_cast<bool>(f.textInput->textInputHandler));
    // The session gives up its committed and published state even though the release was refused,
    // so the remaining callbacks no longer belong to a committed session.
    EXPECT_FALSE(f.session.IsCommitted());
    EXPECT_FALSE(f.session.IsPublished());
}

TEST(WindowBackendSession, ReleaseResetsPlatformStateByMode)
{
    struct Case {
        const char* name;
        bool withBackend;
        std::int32_t mode;
        // A value of -1 means that the number of steps is not checked, because it depends on what
        // was attached.
        int expectedSteps;
        bool resetsTransparency;
    };
    const Case cases[] = {
        {"nothing attached, final", false, WindowBackendSession::FinalRelease, 0, false},
        {"nothing attached, for reattachment", false, WindowBackendSession::ReleaseForReattachment, 1, true},
        {"attached, final", true, WindowBackendSession::FinalRelease, -1, false},
        {"attached, for reattachment", true, WindowBackendSession::ReleaseForReattachment, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        if (c.withBackend)
            f.AttachAndCommit();
        // Fills in values that differ from the defaults, after any commit, so that what the
        // release resets can be told from what it leaves alone.
        f.window.dpi = {2.0, 2.0};
        f.window.displayId = "display-1";
        f.window.renderTargetFlags = RenderTargetKind{1, 2, 3};
        f.window.renderCapability = false;
        f.window.transparencyLevel = static_cast<WindowTransparencyLevel>(4);
        f.window.log.clear();
        int steps = 0;

        EXPECT_TRUE(f.session.ReleaseBackend(
            [&](const std::function<void()>& step) {
                ++steps;
                step();
                return true;
            },
            c.mode));

        if (c.expectedSteps >= 0) {
            EXPECT_EQ(steps, c.expectedSteps);
        }
        // Scale, display and render target kind are reset in both modes and even without a
        // backend. Transparency and render capability go back to their defaults only when the
        // window is to be attached again.
        EXPECT_EQ(f.window.dpi, (DpiScale{1.0, 1.0}));
        EXPECT_EQ(f.window.displayId, std::nullopt);
        EXPECT_EQ(f.window.renderTargetFlags.kind, 0);
        EXPECT_EQ(f.window.transparencyLevel == WindowTransparencyLevel::None, c.resetsTransparency);
        EXPECT_EQ(f.window.renderCapability, c.resetsTransparency);
        // The emptiness check comes first because calling back() on an empty vector is undefined,
        // and the log may well be empty after a final release.
        const bool synced = !f.window.log.empty() && f.window.log.back() == "SyncClientDecoration";
        EXPECT_EQ(synced, c.mode == WindowBackendSession::ReleaseForReattachment);
    }
}

TEST(WindowBackendSession, ReleaseGivesUpTheNativePointerCapture)
{
    SessionFixture f;
    f.AttachAndCommit();
    NativePointerCaptureKey key;
    key.deviceId = 1;
    key.pointerId = 4;
    // The tracker makes the request on the backend, and the token recorded there identifies the
    // capture that must later be given up.
    f.window.captureTracker.RequestCapture(*f.backend, key, true);
    ASSERT_EQ(f.backend->captureRequests.size(), 1u);
    const std::uint64_t token = f.backend->captureRequests[0].target;
    std::vector<std::uint64_t> releases;

    f.session.ReleaseBackend(
        [&](const std::function<void()>& step) {
            step();
            // Copied after each step because the backend, and this list with it, is destroyed once
            // the release completes. The last copy holds the full result.
            releases = f.backend->captureReleases;
            return true;
        },
        0);

    EXPECT_EQ(releases, (std::vector<std::uint64_t>{token}));
    EXPECT_FALSE(f.window.captureTracker.HasWork());
}

// Detach runs on failure paths: a failing step must neither escape nor stop
// the rest of the teardown.
TEST(WindowBackendSession, DetachKeepsGoingPastFailingStepsAndNeverThrows)
{
    SessionFixture f;
    f.window.ownsDomain = true;
    f.AttachAndCommit();
    f.window.inputState = WindowInputState{1, 0};
    // Breaks two host steps and, below, one backend call in the middle of the callback removal, so
    // that failures occur at several points of the teardown.
    f.window.onOperation = [](const std::string& operation) {
        if (operation == "SetTextInputWindowActive 0" || operation == "SyncClientDecoration")
            throw std::runtime_error("step failed");
    };
    f.backend->onCall = [](const std::string& call) {
        if (call == "SetKeyboardInputHandler:clear")
            throw std::runtime_error("backend failed");
    };
    f.focus.log.clear();

    f.session.Detach();

    EXPECT_EQ(f.window.inputState, (WindowInputState{0, 2}));
    EXPECT_EQ(f.focus.log, (std::vector<std::string>{"SetIsActive 0"}));
    EXPECT_EQ(f.window.textInputMethodBackend, nullptr);
    // The last call of the removal is still reached, although clearing the keyboard handler threw
    // well before it.
    EXPECT_EQ(f.backendCalls->back(), "SetDispatchObserver:clear");
    EXPECT_EQ(f.window.GetBackend(), nullptr);
    EXPECT_EQ(f.window.GetTextInputBackend(), nullptr);
    EXPECT_FALSE(f.session.IsCommitted());
}

TEST(WindowBackendSession, FrameTickRequestsAnswerWhyNoTickComes)
{
    // The answers are 0 when a tick is armed, 1 when there is no backend or it has no frame clock,
    // and 2 when the session is not committed. Any status the clock itself returns is passed
    // through unchanged, as the 3 in the last case shows.
    struct Case {
        const char* name;
        int backend; // 0 none, 1 bare, 2 with a frame clock
        bool commit;
        std::int32_t clockStatus;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"no backend", 0, false, 0, 1},
        {"not committed", 2, false, 0, 2},
        {"no frame clock", 1, true, 0, 1},
        {"armed", 2, true, 0, 0},
        {"the clock's own answer", 2, true, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        if (c.backend == 1)
            f.session.Attach(std::make_unique<BareFakeWindowBackend>(), nullptr, f.device, 0);
        // This backend has a working clock but is left uncommitted in one case, which separates
        // the answer 2 from the answer 1.
        if (c.backend == 2) {
            f.AttachFull();
            f.backend->frameTickStatus = c.clockStatus;
        }
        if (c.commit)
            f.session.Commit();
        EXPECT_EQ(f.session.RequestFrameTick(), c.expected);
    }

    SessionFixture f;
    std::string message;
    // Asking for a tick is bound to the owner thread even when nothing is attached: the call
    // throws here instead of answering 1.
    std::thread other([&] { message = ExceptionMessageOf<std::runtime_error>([&] { f.session.RequestFrameTick(); }); });
    other.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

} // namespace
} // namespace Tovalin
