/*
 * Drives the close logic of window families against a fake host that writes each step to a shared
 * log. RequestClose asks through Closing, owned windows before their owner, and once nobody
 * cancels it marks the windows pending and leaves the closing to the dispatcher. ExecuteClose asks
 * nobody and closes at once, unless a callback dispatch scope is open, in which case it also waits
 * for the dispatcher. The tests therefore look at the log and the flags before and after
 * ProcessQueue, and often clear the log to separate the two phases.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeWindowLifecycleHost.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::FakeWindowLifecycleHost;
using LifecycleWindow = FakeWindowLifecycleHost;
using CloseReason = WindowCloseReason;

// All windows made here write to one log, so the order of events can be compared across windows
// and not just within one.
class WindowLifecycleCoordinatorTest : public ::testing::Test {
protected:
    std::shared_ptr<LifecycleWindow> MakeWindow(const std::string& name, LifecycleWindow* owner = nullptr)
    {
        auto window = LifecycleWindow::Create(name, log, dispatcher.GetHandle());
        if (owner != nullptr)
            window->SetOwner(*owner);
        // The reason is logged as its number: Programmatic appears as 0, CloseRequested as 1 and a
        // destroyed native window as 2. Windows closed along with their owner show 0, even when
        // the owner itself shows 1.
        subscriptions.push_back(window->closing.Connect([this, name](WindowClosingEventArgs& args) {
            log.push_back(name + " closing " + std::to_string(static_cast<int>(args.Reason)));
        }));
        subscriptions.push_back(window->closed.Connect([this, name](const WindowClosedEventArgs& args) {
            log.push_back(name + " closed " + std::to_string(static_cast<int>(args.Reason)));
        }));
        return window;
    }

    // Only the Closing and Closed lines of the log.
    std::vector<std::string> Notifications() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log) {
            // The trailing space matters: it keeps "A closed 0" but drops the step "A application
            // closed", where the word ends the line.
            if (line.find(" closing ") != std::string::npos || line.find(" closed ") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    Dispatcher dispatcher;
    std::vector<std::string> log;
    std::vector<Subscription> subscriptions;
};

TEST_F(WindowLifecycleCoordinatorTest, AsksOwnedWindowsDepthFirstAndClosesThemFromTheDispatcher)
{
    // A owns B and C, and B owns D. Depth first with owners last gives D, B, C, A.
    auto a = MakeWindow("A");
    auto b = MakeWindow("B", a.get());
    auto c = MakeWindow("C", a.get());
    auto d = MakeWindow("D", b.get());

    EXPECT_TRUE(a->coordinator.RequestClose(CloseReason::CloseRequested));
    EXPECT_EQ(Notifications(), (std::vector<std::string> { "D closing 0", "B closing 0", "C closing 0", "A closing 1" }));
    // An accepted request has only marked the family; no window is closed until the queue runs.
    for (const auto& window : { a, b, c, d }) {
        EXPECT_TRUE(window->coordinator.IsClosePending()) << window->name;
        EXPECT_FALSE(window->coordinator.IsPlanning()) << window->name;
        EXPECT_FALSE(window->coordinator.IsClosed()) << window->name;
    }
    // A second request while the close is pending changes nothing.
    EXPECT_FALSE(a->coordinator.RequestClose(CloseReason::Programmatic));

    log.clear();
    dispatcher.ProcessQueue();
    EXPECT_EQ(Notifications(), (std::vector<std::string> { "D closed 0", "B closed 0", "C closed 0", "A closed 1" }));
    for (const auto& window : { a, b, c, d })
        EXPECT_TRUE(window->coordinator.IsClosed()) << window->name;
}

TEST_F(WindowLifecycleCoordinatorTest, CancelInAnyWindowKeepsTheWholeFamilyOpen)
{
    struct Case {
        const char* canceller;
        std::vector<std::string> closingRaised;
    };
    // The first cancel ends the asking. If B cancels, C and A never hear of the close; if A
    // cancels, both owned windows have already agreed and still stay open.
    const Case cases[] = {
        { "B", { "B closing 0" } },
        { "C", { "B closing 0", "C closing 0" } },
        { "A", { "B closing 0", "C closing 0", "A closing 0" } },
    };
    for (const Case& item : cases) {
        log.clear();
        auto a = MakeWindow("A");
        auto b = MakeWindow("B", a.get());
        auto c = MakeWindow("C", a.get());
        const std::string canceller = item.canceller;
        for (const auto& window : { a, b, c }) {
            if (window->name == canceller)
                subscriptions.push_back(window->closing.Connect([](WindowClosingEventArgs& args) { args.Cancel = true; }));
        }

        EXPECT_FALSE(a->coordinator.RequestClose(CloseReason::Programmatic)) << item.canceller;
        EXPECT_EQ(Notifications(), item.closingRaised) << item.canceller;
        for (const auto& window : { a, b, c }) {
            EXPECT_FALSE(window->coordinator.IsPlanning()) << item.canceller << window->name;
            EXPECT_FALSE(window->coordinator.IsClosePending()) << item.canceller << window->name;
        }
        // Runs the queue to show that the cancelled request left no close behind in it.
        dispatcher.ProcessQueue();
        EXPECT_FALSE(a->coordinator.IsClosed()) << item.canceller;
    }
}

TEST_F(WindowLifecycleCoordinatorTest, RequestFromAClosingHandlerIsRetriedOnceWithItsOwnReason)
{
    struct Case {
        const char* name;
        int cancels;       // how many Closing rounds cancel
        int reRequests;    // how many Closing rounds ask again, with reason 1
        bool expected;
        std::vector<std::string> notifications;
    };
    // In the second row, round 1 runs with reason 0, asks again with reason 1 and cancels; the
    // retry then runs with reason 1 and goes through. In the third row the retry also asks again
    // and cancels, but no third round follows. In the first row nothing is cancelled, so the new
    // request is dropped and reason 0 stays.
    const Case cases[] = {
        { "re-request of a plan that goes on", 0, 1, true, { "A closing 0", "A closed 0" } },
        { "cancelled, then retried", 1, 1, true, { "A closing 0", "A closing 1", "A closed 1" } },
        { "the retry asks again but is not retried", 2, 2, false, { "A closing 0", "A closing 1" } },
        { "cancelled without a re-request", 1, 0, false, { "A closing 0" } },
    };
    for (const Case& item : cases) {
        log.clear();
        auto a = MakeWindow("A");
        int round = 0;
        bool inner = false;
        subscriptions.push_back(a->closing.Connect([&](WindowClosingEventArgs& args) {
            ++round;
            // The nested call returns false even when it leads to a retry; only the outer call
            // reports the final outcome.
            if (round <= item.reRequests)
                inner = a->coordinator.RequestClose(CloseReason::CloseRequested);
            if (round <= item.cancels)
                args.Cancel = true;
        }));
        EXPECT_EQ(a->coordinator.RequestClose(CloseReason::Programmatic), item.expected) << item.name;
        EXPECT_FALSE(inner) << item.name;
        dispatcher.ProcessQueue();
        EXPECT_EQ(Notifications(), item.notifications) << item.name;
        EXPECT_FALSE(a->coordinator.IsPlanning()) << item.name;
    }
}

TEST_F(WindowLifecycleCoordinatorTest, RefusedPlanReportsThatNothingWillClose)
{
    std::vector<std::shared_ptr<LifecycleWindow>> windows;
    {
        // This dispatcher is gone when the block ends, while the windows still hold its handle, so
        // the plan has nowhere to run. MakeWindow is not used because it would tie them to the
        // fixture's live dispatcher.
        Dispatcher shutDown;
        auto a = LifecycleWindow::Create("A", log, shutDown.GetHandle());
        auto b = LifecycleWindow::Create("B", log, shutDown.GetHandle());
        b->SetOwner(*a);
        windows = { a, b };
    }
    auto& a = windows[0];

    EXPECT_FALSE(a->coordinator.RequestClose(CloseReason::Programmatic));
    for (const auto& window : windows) {
        EXPECT_FALSE(window->coordinator.IsClosePending()) << window->name;
        EXPECT_FALSE(window->coordinator.IsPlanning()) << window->name;
        EXPECT_FALSE(window->coordinator.IsClosed()) << window->name;
    }
    // Nothing is stuck: the window can still be closed directly.
    a->coordinator.ExecuteClose(CloseReason::Programmatic);
    // Only A was told to close; B follows as its owned window. A direct close needs no dispatcher
    // outside callback dispatch.
    EXPECT_TRUE(windows[1]->coordinator.IsClosed());
    EXPECT_TRUE(a->coordinator.IsClosed());
}

TEST_F(WindowLifecycleCoordinatorTest, ClosesStepByStepInOrderWithOrWithoutItsOwnDomain)
{
    struct Case {
        bool ownsDomain;
        std::vector<std::string> steps;
    };
    // A window with its own domain also clears focus, detaches the text input client and backend,
    // and closes all popups. Without one it closes just its own popups and leaves the rest alone.
    // In both lists Closed is the last step, and there is no Closing line.
    const Case cases[] = {
        { true,
            { "A detach from owner", "A clear focus", "A reset input", "A dismiss text popups", "A close all popups",
                "A detach text input client", "A detach text input backend", "A discard cursor override",
                "A reset cursor", "A clear content", "A detach decoration", "A end modal scope",
                "A release backend handlers", "A release backend observer", "A hide", "A application closed",
                "A closed 0" } },
        { false,
            { "A detach from owner", "A reset input", "A dismiss text popups", "A close own popups",
                "A discard cursor override", "A reset cursor", "A clear content", "A detach decoration",
                "A end modal scope", "A release backend handlers", "A release backend observer", "A hide",
                "A application closed", "A closed 0" } },
    };
    for (const Case& item : cases) {
        log.clear();
        auto a = MakeWindow("A");
        a->ownsDomain = item.ownsDomain;
        // Set so that the check after the close can see that the flag was cleared.
        a->shownAsDialog = true;
        a->coordinator.ExecuteClose(CloseReason::Programmatic);
        EXPECT_EQ(log, item.steps) << item.ownsDomain;
        EXPECT_FALSE(a->shownAsDialog);
        // A closed window is not closed again.
        log.clear();
        a->coordinator.ExecuteClose(CloseReason::Programmatic);
        EXPECT_TRUE(log.empty());
    }
}

// Owned windows close here in reverse order of creation, C before B, unlike a requested close,
// which closes them in the order they were asked. X is already closed and must not appear again.
TEST_F(WindowLifecycleCoordinatorTest, ExecuteCloseClosesOwnedWindowsNewestFirstBeforeItsOwnSteps)
{
    auto a = MakeWindow("A");
    auto b = MakeWindow("B", a.get());
    auto c = MakeWindow("C", a.get());
    auto closedB = MakeWindow("X", a.get());
    closedB->coordinator.ExecuteClose(CloseReason::Programmatic);
    log.clear();

    a->coordinator.ExecuteClose(CloseReason::CloseRequested);
    std::vector<std::string> order;
    for (const std::string& line : log) {
        // "A detach from owner" is the first of A's own steps, so its place in the filtered list
        // shows that the owned windows were finished before A began.
        if (line.ends_with(" closed 0") || line.ends_with(" closed 1") || line == "A detach from owner")
            order.push_back(line);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "C closed 0", "B closed 0", "A detach from owner", "A closed 1" }));
    EXPECT_TRUE(a->ownedWindows.empty());
}

TEST_F(WindowLifecycleCoordinatorTest, FailingStepsDoNotStopTheCloseAndTheFirstIsRethrown)
{
    auto a = MakeWindow("A");
    // Both steps throw, "reset input" first. The close still runs to its end, the first error is
    // thrown afterwards and the second is not reported.
    a->failingSteps = { "reset input", "end modal scope" };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { a->coordinator.ExecuteClose(CloseReason::Programmatic); }),
        "A reset input failed");
    EXPECT_EQ(log.back(), "A closed 0");
    EXPECT_TRUE(a->coordinator.IsClosed());
}

TEST_F(WindowLifecycleCoordinatorTest, WindowDestroyedDuringTheCloseEndsIt)
{
    struct Case {
        const char* destroyedAt;
        const char* failingStep;
        const char* lastStep;
        std::string expected;
    };
    // Destroying the window ends the step list but does not lose an error: one from an earlier
    // step, or from the very step that destroyed the window, still reaches the caller.
    const Case cases[] = {
        { "end modal scope", nullptr, "A end modal scope", "<no exception>" },
        { "end modal scope", "reset input", "A end modal scope", "A reset input failed" },
        { "release backend handlers", nullptr, "A release backend handlers", "<no exception>" },
        { "release backend handlers", "release backend handlers", "A release backend handlers",
            "A release backend handlers failed" },
    };
    for (const Case& item : cases) {
        log.clear();
        auto a = MakeWindow("A");
        // The hook runs inside the named step, after that step's line was logged, so this line
        // must be the last one in the log.
        a->hooks[item.destroyedAt] = [&a] { a->Destroy(); };
        if (item.failingStep != nullptr)
            a->failingSteps = { item.failingStep };
        EXPECT_EQ(ExceptionMessageOf([&] { a->coordinator.ExecuteClose(CloseReason::Programmatic); }), item.expected)
            << item.destroyedAt;
        EXPECT_EQ(log.back(), item.lastStep) << item.destroyedAt;
    }
}

TEST_F(WindowLifecycleCoordinatorTest, ClosedHandlerThatDestroysTheWindowStopsTheOthers)
{
    auto a = MakeWindow("A");
    bool laterHandlerRan = false;
    subscriptions.push_back(a->closed.Connect([&](const WindowClosedEventArgs&) { a->Destroy(); }));
    // Connected after the destroying handler, so it would run next if the remaining handlers were
    // still called.
    subscriptions.push_back(a->closed.Connect([&](const WindowClosedEventArgs&) { laterHandlerRan = true; }));
    EXPECT_NO_THROW(a->coordinator.ExecuteClose(CloseReason::Programmatic));
    EXPECT_FALSE(laterHandlerRan);
}

TEST_F(WindowLifecycleCoordinatorTest, CloseDuringCallbackDispatchWaitsForTheDispatcher)
{
    auto a = MakeWindow("A");
    {
        WindowDispatchScope outer(&a->coordinator);
        {
            WindowDispatchScope inner(&a->coordinator);
            a->coordinator.ExecuteClose(CloseReason::CloseRequested);
        }
        // Leaving the inner scope lowers the depth only to 1, so dispatch is still going on.
        // Running the queue now must neither close the window nor lose the pending close.
        EXPECT_EQ(a->coordinator.GetDispatchDepth(), 1u);
        dispatcher.ProcessQueue();
        EXPECT_TRUE(a->coordinator.IsClosePending());
    }
    // Leaving the outer scope does not close the window by itself; the next queue run does.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(a->coordinator.IsClosed());

    dispatcher.ProcessQueue();
    EXPECT_TRUE(a->coordinator.IsClosed());
    EXPECT_EQ(log.back(), "A closed 1");
}

// Both a close and a release are waiting when the scope ends, and the release wins: the log gets
// its single line and none of the close steps. The immediate variant cannot wait, so it throws
// during dispatch.
TEST_F(WindowLifecycleCoordinatorTest, DisposeDuringDispatchDropsThePendingCloseAndReleasesLater)
{
    auto a = MakeWindow("A");
    {
        WindowDispatchScope scope(&a->coordinator);
        a->coordinator.ExecuteClose(CloseReason::Programmatic);
        a->coordinator.DisposeNativeResources();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { a->coordinator.DisposeNativeResourcesNow(); }),
            "Window native resources cannot be disposed during callback dispatch.");
        EXPECT_TRUE(a->coordinator.IsDisposePending());
        // The session flag is already down although the release itself is still waiting.
        EXPECT_FALSE(a->sessionCommitted);
    }
    EXPECT_TRUE(log.empty());
    dispatcher.ProcessQueue();
    EXPECT_EQ(log, (std::vector<std::string> { "A release native resources" }));
    EXPECT_TRUE(a->coordinator.IsDisposed());
    EXPECT_FALSE(a->coordinator.IsClosePending());

    // Released once, and never closed afterwards.
    a->coordinator.DisposeNativeResources();
    a->coordinator.ExecuteClose(CloseReason::Programmatic);
    EXPECT_FALSE(a->coordinator.RequestClose(CloseReason::Programmatic));
    EXPECT_EQ(log.size(), 1u);
}

// The session flag ends up false in both rows, but a close with reason 2 follows only where it was
// true when the native window went away.
TEST_F(WindowLifecycleCoordinatorTest, DestroyedNativeWindowClosesOnlyACommittedSession)
{
    struct Case {
        bool committed;
        bool expectClosed;
    };
    for (const Case item : { Case { true, true }, Case { false, false } }) {
        log.clear();
        auto a = MakeWindow("A");
        a->sessionCommitted = item.committed;
        {
            WindowDispatchScope scope(&a->coordinator);
            a->coordinator.OnPlatformWindowDestroyed();
        }
        EXPECT_FALSE(a->sessionCommitted);
        dispatcher.ProcessQueue();
        EXPECT_EQ(a->coordinator.IsClosed(), item.expectClosed);
        if (item.expectClosed) {
            EXPECT_EQ(log.back(), "A closed 2");
        }
    }
}

TEST_F(WindowLifecycleCoordinatorTest, DeferredWorkOfAGoneWindowDoesNothing)
{
    auto a = MakeWindow("A");
    {
        WindowDispatchScope scope(&a->coordinator);
        // Compared as void pointers through the interface type, since the address of the host part
        // may differ from that of the fake itself.
        EXPECT_EQ(a->coordinator.GetOwner().get(), static_cast<void*>(static_cast<IWindowLifecycleHost*>(a.get())));
        a->coordinator.ExecuteClose(CloseReason::Programmatic);
    }
    // The close is already queued at this point. When the queue runs it finds the window gone and
    // does nothing, while the test can still read the coordinator through its own pointer.
    a->Destroy();
    dispatcher.ProcessQueue();
    EXPECT_FALSE(a->coordinator.IsClosed());
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowLifecycleCoordinatorTest, PlanSkipsAWindowClosedBeforeItRuns)
{
    auto a = MakeWindow("A");
    auto b = MakeWindow("B", a.get());
    ASSERT_TRUE(a->coordinator.RequestClose(CloseReason::Programmatic));
    // A pending close carries a non-zero token.
    const std::uint64_t token = b->coordinator.GetCloseToken();
    EXPECT_NE(token, 0u);

    // Closes B directly between the accepted request and its execution. The plan still lists B,
    // but the queue run closes only A, so B gets no second Closed.
    b->coordinator.ExecuteClose(CloseReason::CloseRequested);
    log.clear();
    dispatcher.ProcessQueue();
    EXPECT_EQ(Notifications(), (std::vector<std::string> { "A closed 0" }));
}

} // namespace
} // namespace Tovalin
