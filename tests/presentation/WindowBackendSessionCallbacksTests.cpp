/*
 * Sends native reports through a fake backend and a fake text input method, and checks which of
 * them a WindowBackendSession passes to its window. The fixture attaches both fakes; Commit then
 * installs the callbacks, Publish opens the input reports and ClearCommitted closes those that
 * need a live commit. The fake window writes the name of each operation that reaches it to a log,
 * which the tests compare. Its onOperation hook lets a test act in the middle of such an
 * operation, even while Commit is still running. Further tests cover fallback answers, pointer
 * activation, dispatch brackets and the path to the input manager.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/FakeWindowSessionHost.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/WindowBackendSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::FakeInputRoot;
using Testing::FakeTextInputMethodBackend;
using Testing::FakeWindowBackend;
using Testing::FakeWindowRenderDevice;
using Testing::FakeWindowSessionHost;

// Where a session stands when a report arrives.
enum class SessionStage {
    Committing,  // sent while Commit installs the callbacks
    Committed,   // between commit and publication
    Published,
    Uncommitted, // published, then the native resources were released
};

const char* StageName(SessionStage stage)
{
    switch (stage) {
    case SessionStage::Committing:
        return "committing";
    case SessionStage::Committed:
        return "committed";
    case SessionStage::Published:
        return "published";
    case SessionStage::Uncommitted:
        return "uncommitted";
    }
    // Reached only for a value outside the enumeration, since each named stage returns above.
    return "?";
}

// Members are built in the order they are declared, and that order is needed: the window takes the
// dispatcher, and the session takes the window.
struct CallbackFixture {
    Dispatcher dispatcher;
    FakeWindowSessionHost window{dispatcher};
    WindowBackendSession session{window};
    FakeWindowRenderDevice device;
    // Both fakes belong to the session once it is attached. These plain pointers are kept so that
    // a test can go on sending reports through them.
    FakeWindowBackend* backend = nullptr;
    FakeTextInputMethodBackend* textInput = nullptr;

    CallbackFixture()
    {
        auto madeBackend = std::make_unique<FakeWindowBackend>();
        auto madeText = std::make_unique<FakeTextInputMethodBackend>();
        // The addresses must be taken before the moves below, which leave the two unique pointers
        // null.
        backend = madeBackend.get();
        textInput = madeText.get();
        session.Attach(std::move(madeBackend), std::move(madeText), device, 0);
    }

    // Brings the session to the stage and sends the report there; answers
    // what reached the window.
    std::vector<std::string> SendAt(SessionStage stage, const std::function<void(CallbackFixture&)>& send)
    {
        // This stage exists only inside Commit, so it cannot be reached between two calls. The
        // report is sent from a hook that runs when the window is asked to apply its outside-press
        // handler.
        if (stage == SessionStage::Committing) {
            std::vector<std::string> reached;
            bool sent = false;
            window.onOperation = [&](const std::string& operation) {
                if (operation != "ApplyOutsidePointerPressHandler" || sent)
                    return;
                // Set before sending, because the report may itself cause window operations that
                // call this hook again.
                sent = true;
                // Clearing just before the send and copying just after it isolates the report's
                // own effects from what Commit logs before and afterwards.
                window.log.clear();
                send(*this);
                reached = window.log;
            };
            session.Commit();
            // The hook captures locals of this block by reference, so it must be removed before
            // they go out of scope.
            window.onOperation = nullptr;
            return reached;
        }
        // The later stages build on each other: Uncommitted runs Commit, Publish and
        // ClearCommitted in turn, so it stands for a session that was once published.
        session.Commit();
        if (stage != SessionStage::Committed)
            session.Publish();
        if (stage == SessionStage::Uncommitted)
            session.ClearCommitted();
        // Drops what the stage changes themselves logged, so the result holds only what the report
        // caused.
        window.log.clear();
        send(*this);
        return window.log;
    }
};

TEST(WindowBackendSessionCallbacks, EachReportPassesOnlyThroughItsGate)
{
    // PublishedGate opens at publication and stays open after the commit is cleared. CommittedGate
    // is open only between a finished Commit and ClearCommitted. NoGate lets the report through at
    // every stage.
    enum Gate { PublishedGate, CommittedGate, NoGate };
    struct Case {
        const char* name;
        std::function<void(CallbackFixture&)> send;
        // The exact log entry expected, including any argument the fake window writes after the
        // name, as in the user resizing case.
        const char* operation;
        Gate gate;
    };
    // Most events are left at their defaults, because only their arrival matters here and not
    // their content. Two different sources, the backend's device change and the input method's
    // change, are expected to end in the same window operation.
    const Case cases[] = {
        {"pointer", [](CallbackFixture& f) { f.backend->SendPointerFrame({}); }, "OnPlatformPointerInput",
            PublishedGate},
        {"scroll", [](CallbackFixture& f) { f.backend->SendScroll({}); }, "OnPlatformScrollInput", PublishedGate},
        {"native gesture", [](CallbackFixture& f) { f.backend->SendNativeGesture({}); },
            "OnPlatformNativeGestureInput", PublishedGate},
        {"input devices", [](CallbackFixture& f) { f.backend->SendInputDevicesChanged(); },
            "OnPlatformInputDevicesChanged", PublishedGate},
        {"drag",
            [](CallbackFixture& f) {
                DragInputEvent drag;
                f.backend->SendDrag(drag);
            },
            "OnPlatformDragInput", PublishedGate},
        {"key", [](CallbackFixture& f) { f.backend->SendKey({}); }, "OnPlatformKeyboardInput", PublishedGate},
        {"user resizing", [](CallbackFixture& f) { f.backend->SendUserResizing(); }, "SetFitToContent 0",
            PublishedGate},
        {"dpi", [](CallbackFixture& f) { f.backend->SendDpiChanged({2, 2}); }, "OnPlatformDpiChanged",
            PublishedGate},
        {"input state", [](CallbackFixture& f) { f.backend->SendInputState({1, 0}); },
            "OnPlatformInputStateChanged", PublishedGate},
        {"input method changed", [](CallbackFixture& f) { f.textInput->SendChanged(); },
            "OnPlatformInputDevicesChanged", PublishedGate},
        {"text", [](CallbackFixture& f) { f.textInput->SendTextInput({}); }, "OnPlatformTextInput", PublishedGate},
        {"composition", [](CallbackFixture& f) { f.textInput->SendComposition({}); }, "OnPlatformTextComposition",
            PublishedGate},
        {"transaction", [](CallbackFixture& f) { f.textInput->SendTransaction({}); },
            "OnPlatformTextInputTransaction", PublishedGate},
        {"candidates", [](CallbackFixture& f) { f.textInput->SendCandidates({}); }, "OnPlatformTextCandidate",
            PublishedGate},
        {"close request", [](CallbackFixture& f) { f.backend->SendCloseRequest(); }, "OnPlatformCloseRequested",
            CommittedGate},
        {"window state", [](CallbackFixture& f) { f.backend->SendWindowState(WindowState::Minimized); },
            "OnPlatformWindowStateChanged", CommittedGate},
        {"window state failure", [](CallbackFixture& f) { f.backend->SendWindowStateRequestFailed({}); },
            "OnPlatformWindowStateRequestFailed", CommittedGate},
        {"exposure", [](CallbackFixture& f) { f.backend->SendExposureChanged(false); }, "OnPlatformExposureChanged",
            CommittedGate},
        {"display", [](CallbackFixture& f) { f.backend->SendDisplayChanged("display-3"); },
            "OnPlatformDisplayChanged", CommittedGate},
        {"position", [](CallbackFixture& f) { f.backend->SendPositionChanged({"display-3", 4, 5}); },
            "OnPlatformPositionChanged", CommittedGate},
        {"non-client press", [](CallbackFixture& f) { f.backend->SendNonClientPointerPress(); },
            "OnPlatformNonClientPointerPress", CommittedGate},
        {"non-client hit test", [](CallbackFixture& f) { f.backend->SendNonClientHitTest({1, 1}); },
            "HitTestNonClient", CommittedGate},
        {"frame tick", [](CallbackFixture& f) { f.backend->SendFrameTick({}); }, "OnFrameTick", CommittedGate},
        {"transparency",
            [](CallbackFixture& f) { f.backend->SendTransparencyChanged(static_cast<WindowTransparencyLevel>(1)); },
            "OnPlatformTransparencyChanged", CommittedGate},
        {"decoration", [](CallbackFixture& f) { f.backend->SendDecorationState({}); },
            "OnPlatformDecorationStateChanged", CommittedGate},
        {"prepare", [](CallbackFixture& f) { f.backend->SendPrepare({}); }, "PrepareRenderFrame", CommittedGate},
        {"native window destroyed", [](CallbackFixture& f) { f.backend->SendNativeWindowDestroyed(); },
            "OnPlatformWindowDestroyed", NoGate},
    };
    const SessionStage stages[] = {
        SessionStage::Committing, SessionStage::Committed, SessionStage::Published, SessionStage::Uncommitted};
    for (const Case& c : cases) {
        for (SessionStage stage : stages) {
            SCOPED_TRACE(std::string(c.name) + " while " + StageName(stage));
            // A session moves through its stages once, so each pair of report and stage gets a
            // fresh fixture.
            CallbackFixture f;
            const std::vector<std::string> reached = f.SendAt(stage, c.send);
            bool open = true;
            // Clearing the commit does not undo publication. A key report therefore still reaches
            // the window in the last stage, while a frame tick does not.
            if (c.gate == PublishedGate)
                open = stage == SessionStage::Published || stage == SessionStage::Uncommitted;
            // While Commit is still running the session does not yet count as committed, so a
            // close request sent from the hook is dropped although its callback is already in
            // place.
            if (c.gate == CommittedGate)
                open = stage == SessionStage::Committed || stage == SessionStage::Published;
            // The render handler and the input method are installed after
            // the point where the committing stage sends.
            if (stage == SessionStage::Committing && (std::string(c.name) == "prepare"))
                open = false;
            // Comparing the whole log means that a report delivered twice, or one with a side
            // effect on the window, fails as well as one that is lost.
            EXPECT_EQ(reached, open ? std::vector<std::string>{c.operation} : std::vector<std::string>{});
        }
    }
}

TEST(WindowBackendSessionCallbacks, GatedAnswersFallBackToThePlatformDefault)
{
    CallbackFixture f;
    // Both answers differ from the fallbacks, which are Client and a result of two false values,
    // so each check can tell the window's answer from the session's own.
    f.window.keyResult = InputDispatchResult{true, true};
    f.window.hitTestAnswer = WindowChromeHitTest::CloseButton;
    // Starts with a value that is neither the fallback nor the window's answer, so the test fails
    // if the hook never ran.
    WindowChromeHitTest duringCommit = WindowChromeHitTest::Caption;
    InputDispatchResult keyBeforePublication{true, true};
    f.window.onOperation = [&](const std::string& operation) {
        if (operation == "ApplyOutsidePointerPressHandler")
            duringCommit = f.backend->SendNonClientHitTest({2, 2});
    };
    f.session.Commit();
    // Taken between Commit and Publish: the key still gets the fallback here, while the hit test
    // on the next line already reaches the window, because the two reports wait for different
    // gates.
    keyBeforePublication = f.backend->SendKey({});
    const WindowChromeHitTest committed = f.backend->SendNonClientHitTest({2, 2});
    f.session.Publish();
    const InputDispatchResult published = f.backend->SendKey({});
    f.session.ClearCommitted();

    EXPECT_EQ(duringCommit, WindowChromeHitTest::Client);
    EXPECT_EQ(committed, WindowChromeHitTest::CloseButton);
    // After ClearCommitted the hit test returns to its fallback, and the prepare request below
    // yields a frame that is not live.
    EXPECT_EQ(f.backend->SendNonClientHitTest({2, 2}), WindowChromeHitTest::Client);
    EXPECT_EQ(keyBeforePublication, (InputDispatchResult{false, false}));
    EXPECT_EQ(published, (InputDispatchResult{true, true}));
    EXPECT_FALSE(f.backend->SendPrepare({}).IsLive());
}

TEST(WindowBackendSessionCallbacks, PointerActivationAsksWhetherTheWindowMayBeActivated)
{
    struct Case {
        const char* name;
        std::function<void(FakeWindowSessionHost&)> change;
        // Gives both the expected answer and whether subscribers are called, since a refused
        // window must not reach them.
        bool activates;
    };
    // Each refusing case changes one condition on an otherwise ordinary window, which shows that
    // any of them is enough by itself.
    const Case cases[] = {
        {"an ordinary window", [](FakeWindowSessionHost&) {}, true},
        {"input passthrough", [](FakeWindowSessionHost& w) { w.platformState.inputPassthrough = true; }, false},
        {"not activatable", [](FakeWindowSessionHost& w) { w.platformState.activatable = false; }, false},
        {"disabled", [](FakeWindowSessionHost& w) { w.enabled = false; }, false},
        {"hidden", [](FakeWindowSessionHost& w) { w.platformVisible = false; }, false},
        {"close pending", [](FakeWindowSessionHost& w) { w.closePending = true; }, false},
        {"closed", [](FakeWindowSessionHost& w) { w.closed = true; }, false},
        {"disposed", [](FakeWindowSessionHost& w) { w.disposed = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallbackFixture f;
        f.session.Commit();
        // The change is made after Commit, so the session has to read the window's state when it
        // is asked; values remembered from Commit would give the wrong answer.
        c.change(f.window);
        int subscribersCalled = 0;
        Subscription subscription = f.window.pointerActivation.Connect([&](IWindowSessionHost&) { ++subscribersCalled; });
        EXPECT_EQ(f.backend->AskPointerActivation(), c.activates);
        EXPECT_EQ(subscribersCalled, c.activates ? 1 : 0);
    }

    // An ordinary window is refused as well when its session has never been committed.
    CallbackFixture uncommitted;
    EXPECT_FALSE(uncommitted.backend->AskPointerActivation());
}

TEST(WindowBackendSessionCallbacks, PointerActivationStopsAskingOnceTheWindowNoLongerQualifies)
{
    CallbackFixture f;
    f.session.Commit();
    std::vector<std::string> called;
    // The first subscriber makes the window unfit in the middle of the round. The conditions must
    // therefore be tested again before the next subscriber and before the final answer, or the
    // second would be called and the result would be true.
    Subscription first = f.window.pointerActivation.Connect([&](IWindowSessionHost&) {
        called.push_back("first");
        f.window.closePending = true;
    });
    Subscription second = f.window.pointerActivation.Connect([&](IWindowSessionHost&) { called.push_back("second"); });

    EXPECT_FALSE(f.backend->AskPointerActivation());
    EXPECT_EQ(called, (std::vector<std::string>{"first"}));
}

// Counts the dispatch brackets and checks the window is held across each call.
class RecordingDispatchObserver final : public IWindowDispatchObserver {
public:
    // Returns a shared pointer to the same object, so whoever keeps it raises the use count by
    // one. That is how the test sees the window being held.
    std::shared_ptr<void> GetOwner() override { return owner; }
    // The depth is raised before the comparison, so the maximum includes the call being entered.
    void EnterDispatch() override { maxDepth = std::max(maxDepth, ++depth); }
    void LeaveDispatch() noexcept override { --depth; }

    // The number itself is never read; only the reference count matters, and it is 1 while nothing
    // but the observer holds the object.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    int depth = 0;
    int maxDepth = 0;
};

TEST(WindowBackendSessionCallbacks, CallbacksRunInsideADispatchScopeThatHoldsTheWindow)
{
    CallbackFixture f;
    RecordingDispatchObserver observer;
    f.window.dispatchObserver = &observer;
    f.session.Commit();
    f.session.Publish();
    f.backend->dispatchObserver = nullptr; // only the session's own bracket counts
    long heldDuringCall = 0;
    int depthDuringCall = 0;
    // Samples the count and the depth from inside the window's operation, while the session's
    // bracket is still open. The sampling comes before the throw, so it also happens for the
    // failing scroll.
    f.window.onOperation = [&](const std::string& operation) {
        heldDuringCall = observer.owner.use_count();
        depthDuringCall = observer.depth;
        if (operation == "OnPlatformScrollInput")
            throw std::runtime_error("handler failed");
    };

    f.backend->SendPointerFrame({});
    EXPECT_EQ(depthDuringCall, 1);
    // One reference is the observer's own and the other is held by the running dispatch.
    EXPECT_EQ(heldDuringCall, 2);

    // The handler's exception travels through the callback to the sender. The bracket must still
    // be closed on the way out, so the depth returns to 0 and the use count to 1.
    EXPECT_EQ(ExceptionMessageOf([&] { f.backend->SendScroll({}); }), "handler failed");
    EXPECT_EQ(observer.depth, 0);
    EXPECT_EQ(observer.owner.use_count(), 1);

    // The hook cannot produce -1 here, so reading 0 afterwards proves two things: the prepare
    // request reached the window, and it ran outside any dispatch bracket.
    depthDuringCall = -1;
    f.backend->SendPrepare({});
    EXPECT_EQ(depthDuringCall, 0);
}

// The input manager's dispatch of one kind of input, as the window's
// presentation domain runs it.
class RecordingInputManager final : public InputManager {
public:
    std::vector<std::string> dispatched;
    // Differs from the session's fallback of two false values, so a key result that comes back
    // unchanged must have come from this manager.
    InputDispatchResult keyResult{true, false};

protected:
    void DispatchPointerFrame(IInputRoot*, const PointerInputFrame& frame) override
    {
        // Records the number of points as well, so the log shows that the frame arrived with its
        // content.
        dispatched.push_back("pointer " + std::to_string(frame.count));
    }
    InputDispatchResult DispatchKeyboardInput(IInputRoot*, const KeyboardInputEvent&) override
    {
        dispatched.push_back("key");
        return keyResult;
    }
};

TEST(WindowBackendSessionCallbacks, PublishedInputReachesTheInputManager)
{
    CallbackFixture f;
    RecordingInputManager input;
    auto root = FakeInputRoot::Create("window");
    // The manager and the root are given as raw pointers, so the test keeps both objects itself
    // while reports are being sent.
    f.window.inputManager = &input;
    f.window.inputRoot = root.get();
    PointerInputPoint point;
    point.action = PointerAction::Press;
    point.changedButton = PointerButton::Left;
    point.isPrimary = true;
    PointerInputFrame frame;
    // The frame refers to the point by address and does not copy it, so the point must stay alive
    // until the last send.
    frame.points = &point;
    frame.count = 1;

    f.session.Commit();
    f.backend->SendPointerFrame(frame);
    // Committed is not enough for input: the frame is dropped before it reaches the manager.
    EXPECT_TRUE(input.dispatched.empty());

    f.session.Publish();
    f.backend->SendPointerFrame(frame);
    const InputDispatchResult key = f.backend->SendKey({});

    // The log holds a single pointer entry, so the frame sent before publication was discarded and
    // not queued for later delivery.
    EXPECT_EQ(input.dispatched, (std::vector<std::string>{"pointer 1", "key"}));
    // The manager's answer travels back through the window and the session to the backend that
    // sent the key.
    EXPECT_EQ(key, (InputDispatchResult{true, false}));
}

} // namespace
} // namespace Tovalin
