/*
 * Pins down the order in which the Win32 backend's event loop asks keepRunning, calls idle,
 * dispatches messages and reacts to wakes, activation and exceptions. A test queues messages or
 * starts a worker, and the loop tests then run the loop on the test thread and compare the
 * recorded log, counts or thread ids with the expected ones. The fixture holds the backend and the
 * log, and its destructor clears what a test left behind on the thread. Each test that runs the
 * loop has a watchdog alive meanwhile, so a lost wake ends the loop after the time-out instead of
 * hanging the run.
 */
#include "tests/win32/Win32EventLoopTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32PumpFrame.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tovalin::Platform::Win32::ApplicationActivationMessage;
using Tovalin::Platform::Win32::DispatcherWakeMessage;
using Tovalin::Platform::Win32::RethrowPendingException;
using Tovalin::Platform::Win32::StorePendingException;
using Tovalin::Platform::Win32::Win32PlatformBackend;
using Tovalin::Platform::Win32::Win32PumpFrame;
using Tovalin::Testing::EventLoopProbeWindow;
using Tovalin::Testing::EventLoopWatchdog;
using Tovalin::Testing::ExceptionMessageOf;

constexpr UINT ProbeA = EventLoopProbeWindow::FirstProbeMessage;
constexpr UINT ProbeB = EventLoopProbeWindow::FirstProbeMessage + 1;
constexpr UINT ProbeC = EventLoopProbeWindow::FirstProbeMessage + 2;

// Each test runs its loop on the test thread, as the UI thread would, and
// writes what the loop did into a log: 'K' for every keepRunning question,
// 'I' for every idle call.
class Win32EventLoopTest : public ::testing::Test {
protected:
    ~Win32EventLoopTest() override
    {
        // A test that failed midway may leave an exception parked; taking it out here keeps it
        // from surfacing in the next test on this thread.
        try {
            RethrowPendingException();
        } catch (...) {
        }
        // This body runs before the backend member is destroyed. The drain also takes a leftover
        // WM_QUIT, which would otherwise end the next test's loop early.
        DrainQueue();
        Win32Compat::Testing::ResetState();
    }

    // Runs the loop; from its idle call number `quietAfter` on, a worker lets
    // 200 ms pass, then stops and wakes it. Returns the idle calls made by
    // the end of that quiet spell.
    int IdleCallsDuringAQuietSpell(int quietAfter)
    {
        std::atomic<int> calls { 0 };
        // Stays -1 if the worker never took its reading, a value no real count can have.
        std::atomic<int> idleCallsBeforeWake { -1 };
        std::atomic<bool> stopped { false };
        std::thread worker;
        const EventLoopWatchdog watchdog;
        backend.RunEventLoop([&] { return !stopped.load(); },
            [&] {
                // fetch_add returns the old count, so adding 1 gives this call's number. Comparing
                // for equality starts the worker once only, although idle runs again later.
                if (calls.fetch_add(1) + 1 != quietAfter)
                    return;
                worker = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    // The count is read before the stop and the wake, because both lead to further
                    // idle calls that do not belong to the quiet spell.
                    idleCallsBeforeWake = calls.load();
                    stopped = true;
                    backend.WakeEventLoop();
                });
            });
        worker.join();
        EXPECT_FALSE(watchdog.Fired());
        return idleCallsBeforeWake.load();
    }

    std::function<bool()> LoggedKeepRunning()
    {
        // The question is logged even when the answer is no, so a loop that ends normally has such
        // a 'K' near the end of its log. A plain bool is enough for stop, since it is written and
        // read on the test thread.
        return [this] {
            log += 'K';
            return !stop;
        };
    }

    std::function<void()> LoggedIdle(std::function<void(int call)> onCall = {})
    {
        // The letter and the count are recorded before onCall runs, so a call that throws still
        // appears in the log. Calls are numbered from 1.
        return [this, onCall = std::move(onCall)] {
            log += 'I';
            ++idleCalls;
            if (onCall)
                onCall(idleCalls);
        };
    }

    // Removes the wakes it counts without dispatching them. The wake window never sees them, so
    // the backend goes on treating such a wake as queued.
    int CountQueuedWakes()
    {
        int wakes = 0;
        MSG message {};
        while (PeekMessageW(&message, backend.GetWakeWindow(), DispatcherWakeMessage, DispatcherWakeMessage, PM_REMOVE))
            ++wakes;
        return wakes;
    }

    static void DrainQueue()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    Win32PlatformBackend backend;
    std::string log;
    int idleCalls = 0;
    bool stop = false;
};

TEST_F(Win32EventLoopTest, AWakeFromAWorkerRunsIdleFromTheWakeWindowAndAgainAtTheNextRound)
{
    std::thread worker;
    const EventLoopWatchdog watchdog;
    // Call 1 belongs to the first round, call 2 to the wake window and call 3 to the next round.
    // Call 3 sets stop, the question after it answers no, and the pass on leaving makes call 4.
    const int result = backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle([&](int call) {
        if (call == 1) {
            worker = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the loop block first
                backend.WakeEventLoop();
            });
        }
        if (call == 3)
            stop = true;
    }));
    worker.join();

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(result, 0);
    // The second idle call follows the second question with no question in
    // between: the wake window ran it, not a new round.
    EXPECT_EQ(log, "KIKIKKIKI");
}

TEST_F(Win32EventLoopTest, AThousandWakesQueueOneMessageAndTheNextWakeAfterItIsHandledQueuesAnother)
{
    std::thread worker([this] {
        for (int i = 0; i < 1000; ++i)
            backend.WakeEventLoop();
    });
    worker.join();

    MSG wake {};
    // Taking the message out without dispatching it separates leaving the queue from being
    // handled, which the next two steps tell apart.
    ASSERT_TRUE(PeekMessageW(&wake, backend.GetWakeWindow(), DispatcherWakeMessage, DispatcherWakeMessage, PM_REMOVE));
    EXPECT_EQ(CountQueuedWakes(), 0) << "the thousand wakes collapse into one message";

    backend.WakeEventLoop();
    EXPECT_EQ(CountQueuedWakes(), 0) << "a wake is still marked as queued until the wake window handles it";

    // Only now does the wake window handle the wake and clear its mark, so the following wake can
    // post again.
    DispatchMessageW(&wake);
    backend.WakeEventLoop();
    EXPECT_EQ(CountQueuedWakes(), 1);
}

TEST_F(Win32EventLoopTest, AWakeThatCouldNotBePostedDoesNotBlockLaterWakes)
{
    // Fill the thread's queue to its quota, so that posting the wake fails.
    EventLoopProbeWindow probe([](UINT) {});
    int posted = 0;
    while (PostMessageW(probe.Handle(), ProbeA, 0, 0))
        ++posted;
    // The error code must be read straight after the failed post, before another call can
    // overwrite it.
    ASSERT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    ASSERT_GT(posted, 0);

    backend.WakeEventLoop();
    EXPECT_FALSE(backend.GetWakeState()->wakePosted) << "a failed post leaves no wake marked as queued";
    // Besides checking that no probe message was lost, this empties the queue, which gives the
    // second wake room to be posted.
    EXPECT_EQ(probe.TakeQueued().size(), static_cast<std::size_t>(posted));

    backend.WakeEventLoop();
    EXPECT_EQ(CountQueuedWakes(), 1);
}

TEST_F(Win32EventLoopTest, AWakeFromIdleThatTheWakeWindowRanIsNotLost)
{
    const EventLoopWatchdog watchdog;
    backend.WakeEventLoop();
    backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle([&](int call) {
        // Call 2 runs while the wake window is handling the first wake. Its own wake gets a
        // message only if the mark is cleared before idle runs; cleared afterwards, the wake would
        // post nothing and call 3 would never come.
        if (call == 2)
            backend.WakeEventLoop();
        if (call == 3)
            stop = true;
    }));

    EXPECT_FALSE(watchdog.Fired()) << "the wake posted from idle was swallowed";
    EXPECT_EQ(log, "KIKIKIKKI");
}

TEST_F(Win32EventLoopTest, WakeWindowRunsTheInnermostLoopsIdleWithNoIdleSetAndWithNoLoopAtAll)
{
    // No loop: the wake is consumed and nothing runs.
    backend.WakeEventLoop();
    MSG wake {};
    ASSERT_TRUE(PeekMessageW(&wake, backend.GetWakeWindow(), DispatcherWakeMessage, DispatcherWakeMessage, PM_REMOVE));
    DispatchMessageW(&wake);
    // Would throw here, and so fail the test, if handling the wake without a loop had parked an
    // exception.
    RethrowPendingException();

    // A loop without idle: the wake is handled and nothing breaks.
    const EventLoopWatchdog watchdog;
    backend.WakeEventLoop();
    int questions = 0;
    // The first three questions answer yes and the fourth no. That leaves room for one round that
    // takes the wake: one question before idle's turn, one before the wait, one after the message,
    // and the last at the next round.
    backend.RunEventLoop([&] { return ++questions < 4; }, {});
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(CountQueuedWakes(), 0);
}

TEST_F(Win32EventLoopTest, QuitInsideABurstEndsTheLoopWithoutDispatchingTheMessagesBehindIt)
{
    const EventLoopWatchdog watchdog;
    EventLoopProbeWindow probe([&](UINT message) {
        log += message == ProbeA ? 'A' : 'B';
        if (message != ProbeA)
            return;
        // The exit code is not the loop's result.
        PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
        // Posted after the quit, so it lies behind it in the queue and must still be there when
        // the loop has returned.
        probe.Post(ProbeB);
    });
    probe.Post(ProbeA);

    const int result = backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle());

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, "KIKAKI") << "idle runs once more after the quit";
    EXPECT_EQ(probe.TakeQueued(), std::vector<UINT> { ProbeB });
}

TEST_F(Win32EventLoopTest, KeepRunningIsAskedBeforeTheFirstWaitAndBeforeEveryMessageOfABurst)
{
    struct Case {
        const char* name;
        // Selects when keepRunning turns false; the positive value also fixes what stays queued,
        // as 5 posted less 3 dispatched leaves 2.
        int dispatchesBeforeStop; // -1: stop before the first idle call, 0: after it
        const char* expectedLog;
        int expectedQueued;
    };
    const Case cases[] = {
        { "stop at once", -1, "KI", 5 },
        { "stop after the first idle", 0, "KIKI", 5 },
        { "stop after three messages", 3, "KIKMKMKMKKI", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        int dispatched = 0;
        EventLoopProbeWindow probe([&](UINT) {
            log += 'M';
            ++dispatched;
        });
        for (int i = 0; i < 5; ++i)
            probe.Post(ProbeA);

        const EventLoopWatchdog watchdog;
        backend.RunEventLoop(
            [&] {
                log += 'K';
                if (c.dispatchesBeforeStop < 0)
                    return false;
                // The log already holds the current 'K'. With 0, the count matches from the start,
                // so the size decides: the first question sees "K", size 1, and answers yes; the
                // second sees "KIK", size 3, and answers no. With 3, the size is ignored and the
                // answer turns to no once the third message has run.
                return !(dispatched == c.dispatchesBeforeStop && (c.dispatchesBeforeStop > 0 || log.size() > 2));
            },
            [&] { log += 'I'; });

        EXPECT_FALSE(watchdog.Fired());
        EXPECT_EQ(log, c.expectedLog);
        EXPECT_EQ(static_cast<int>(probe.TakeQueued().size()), c.expectedQueued);
    }
}

TEST_F(Win32EventLoopTest, IdleGetsATurnAfterEvery128Messages)
{
    constexpr int posted = 300;
    std::vector<int> idleCallsSeen;
    // Each message notes how many idle calls came before it, so the index in the vector is the
    // message's number, counted from 0.
    EventLoopProbeWindow probe([&](UINT) { idleCallsSeen.push_back(idleCalls); });
    for (int i = 0; i < posted; ++i)
        probe.Post(ProbeA);

    const EventLoopWatchdog watchdog;
    backend.RunEventLoop([&] { return static_cast<int>(idleCallsSeen.size()) < posted; }, LoggedIdle());

    ASSERT_EQ(static_cast<int>(idleCallsSeen.size()), posted);
    struct Case {
        int message;
        int idleCallsBefore;
    };
    // The 300 messages split into runs of 128, 128 and 44. Message 127 is the last of the first
    // run and has seen one idle call; message 128 opens the second run and has seen two. The cases
    // sit on both sides of each border.
    const Case cases[] = { { 0, 1 }, { 127, 1 }, { 128, 2 }, { 255, 2 }, { 256, 3 }, { 299, 3 } };
    for (const Case& c : cases)
        EXPECT_EQ(idleCallsSeen[c.message], c.idleCallsBefore) << "message " << c.message;
}

TEST_F(Win32EventLoopTest, NestedLoopsRunTheirOwnIdleOnWakesAndTheOuterFrameIsCurrentAgainAfterwards)
{
    const auto wakeState = backend.GetWakeState();
    const DWORD thread = GetCurrentThreadId();
    std::string order;
    bool outerStop = false;
    std::vector<std::int32_t> depths;
    std::vector<DWORD> owners;

    const EventLoopWatchdog watchdog;
    backend.RunEventLoop([&] { return !outerStop; },
        [&] {
            order += 'O';
            // The letter just added makes the size 1 on the first outer call only. Later calls
            // must not start another inner loop, so they just stop the outer one.
            if (order.size() != 1) {
                outerStop = true;
                return;
            }
            bool innerStop = false;
            int innerCalls = 0;
            // Posted before the inner loop starts, so the wake is handled while that loop is the
            // innermost and has to run its idle, not the outer one.
            backend.WakeEventLoop();
            backend.RunEventLoop([&] { return !innerStop; },
                [&] {
                    order += 'N';
                    depths.push_back(wakeState->loopDepth.load());
                    owners.push_back(wakeState->ownerThread.load());
                    if (++innerCalls == 2)
                        innerStop = true;
                });
            // Read after the inner loop has returned but still inside the outer idle call, hence a
            // depth of 1 and the same owner thread.
            depths.push_back(wakeState->loopDepth.load());
            owners.push_back(wakeState->ownerThread.load());
            backend.WakeEventLoop();
        });

    EXPECT_FALSE(watchdog.Fired());
    // The inner loop: its first round, the wake, the pass on leaving; then
    // the outer loop's wake and its pass on leaving.
    EXPECT_EQ(order, "ONNNOO");
    // Three inner idle calls at depth 2, then the reading taken between the loops.
    EXPECT_EQ(depths, (std::vector<std::int32_t> { 2, 2, 2, 1 }));
    EXPECT_EQ(owners, (std::vector<DWORD> { thread, thread, thread, thread }));
    EXPECT_EQ(wakeState->loopDepth.load(), 0);
    EXPECT_EQ(wakeState->ownerThread.load(), 0u);
    EXPECT_FALSE(Win32PumpFrame::RunInnermost()) << "every pump frame is popped";
}

TEST_F(Win32EventLoopTest, TheActivationMessageRunsTheActivationHandlerOnTheUiThread)
{
    const auto wakeState = backend.GetWakeState();
    std::vector<DWORD> handlerThreads;
    wakeState->activationHandler = [&] {
        handlerThreads.push_back(GetCurrentThreadId());
        stop = true;
    };
    // Posted from another thread to stand in for a second instance. The join makes sure the
    // message is queued before the loop starts, yet the handler must still run on the loop's
    // thread.
    std::thread secondInstance([&] { PostMessageW(backend.GetWakeWindow(), ApplicationActivationMessage, 0, 0); });
    secondInstance.join();

    const EventLoopWatchdog watchdog;
    backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle());

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(handlerThreads, std::vector<DWORD> { GetCurrentThreadId() });
    // The handler refers to locals of this test, so it is removed before they go out of scope.
    wakeState->activationHandler = nullptr;
}

TEST_F(Win32EventLoopTest, SignallingTheWakeHandleRunsTheActivationHandlerOnTheUiThreadWithoutAMessage)
{
    const auto wakeState = backend.GetWakeState();
    // A manual-reset event: it stays signalled until the handler resets it, and without that reset
    // the next wait would find the same signal again.
    const HANDLE pipeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(pipeEvent, nullptr);
    std::vector<DWORD> handlerThreads;
    wakeState->wakeHandle = pipeEvent;
    wakeState->activationHandler = [&] {
        handlerThreads.push_back(GetCurrentThreadId());
        log += 'H';
        ResetEvent(pipeEvent);
        stop = handlerThreads.size() == 2;
    };

    std::thread worker;
    const EventLoopWatchdog watchdog;
    backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle([&](int call) {
        if (call != 1)
            return;
        // The first signal is set from idle, before the loop waits; the second comes from the
        // worker while the loop is meant to be blocked. Together they cover both moments.
        SetEvent(pipeEvent);
        worker = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the loop block first
            SetEvent(pipeEvent);
        });
    }));
    worker.join();

    EXPECT_FALSE(watchdog.Fired());
    // Each signal: the handler, then a new round without any message.
    EXPECT_EQ(log, "KIKHKIKHKI");
    EXPECT_EQ(handlerThreads, (std::vector<DWORD> { GetCurrentThreadId(), GetCurrentThreadId() }));
    wakeState->activationHandler = nullptr;
    // The state lets go of the handle before it is closed, so it does not keep a stale one.
    wakeState->wakeHandle = nullptr;
    CloseHandle(pipeEvent);
}

TEST_F(Win32EventLoopTest, WithAWakeHandleMessagesAndWakesStillRunAndAnIdleLoopStillBlocks)
{
    const auto wakeState = backend.GetWakeState();
    const HANDLE pipeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(pipeEvent, nullptr);
    wakeState->wakeHandle = pipeEvent;
    EventLoopProbeWindow probe([&](UINT) { log += 'M'; });
    probe.Post(ProbeA);

    // The worker starts at call 2, after the message has been dispatched. The helper's callbacks
    // do not write to the log, so the single 'M' comes from the probe.
    EXPECT_EQ(IdleCallsDuringAQuietSpell(2), 2) << "one round before the message, one after it, then nothing";
    EXPECT_EQ(log, "M");
    wakeState->wakeHandle = nullptr;
    CloseHandle(pipeEvent);
}

TEST_F(Win32EventLoopTest, AFailedWaitLeavesTheLoopWithItsSentenceAndEndsTheLoopsHoldOnTheThread)
{
    const auto wakeState = backend.GetWakeState();
    const HANDLE closedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Closing the event first gives the loop an invalid handle, which makes its wait fail without
    // depending on timing.
    CloseHandle(closedEvent);
    wakeState->wakeHandle = closedEvent;

    const EventLoopWatchdog watchdog;
    const std::string thrown = ExceptionMessageOf<std::runtime_error>(
        [&] { backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle()); });
    wakeState->wakeHandle = nullptr;

    EXPECT_EQ(thrown, "The Win32 application event loop wait failed.");
    EXPECT_EQ(wakeState->loopDepth.load(), 0);
    EXPECT_EQ(wakeState->ownerThread.load(), 0u);
    EXPECT_FALSE(Win32PumpFrame::RunInnermost());
}

TEST_F(Win32EventLoopTest, AnExceptionFromAWindowProcedureLeavesTheLoopRightAfterThatMessage)
{
    EventLoopProbeWindow probe([&](UINT message) {
        if (message == ProbeA)
            throw std::runtime_error("click handler failed");
        log += 'B';
    });
    probe.Post(ProbeA);
    probe.Post(ProbeB);

    const EventLoopWatchdog watchdog;
    const std::string thrown = ExceptionMessageOf<std::runtime_error>(
        [&] { backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle()); });

    EXPECT_EQ(thrown, "click handler failed");
    // The log ends at the question before the failed message. Unlike a loop ended by stop or
    // WM_QUIT, this one makes no further idle call on its way out.
    EXPECT_EQ(log, "KIK") << "nothing ran after the failed message";
    EXPECT_EQ(probe.TakeQueued(), std::vector<UINT> { ProbeB });
    EXPECT_EQ(backend.GetWakeState()->loopDepth.load(), 0);
    EXPECT_EQ(backend.GetWakeState()->ownerThread.load(), 0u);
    EXPECT_FALSE(Win32PumpFrame::RunInnermost());
}

TEST_F(Win32EventLoopTest, TheFirstOfTwoExceptionsInOneMessageWinsAndTheSecondIsDropped)
{
    EventLoopProbeWindow probe([&](UINT message) {
        if (message == ProbeC)
            throw std::runtime_error("first");
        // A nested callback fails first; this handler then fails too.
        SendMessageW(probe.Handle(), ProbeC, 0, 0);
        throw std::logic_error("second");
    });
    probe.Post(ProbeA);

    const EventLoopWatchdog watchdog;
    EXPECT_EQ(ExceptionMessageOf([&] { backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle()); }), "first");
    // The loop emptied the slot when it threw, and the second exception did not move up into it.
    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "<no exception>");
}

TEST_F(Win32EventLoopTest, AnExceptionFromIdleCalledByTheWakeWindowLeavesTheLoopAfterTheWakeMessage)
{
    // Queued before the loop starts, so call 1 is the first round's and call 2, the one that
    // throws, is made while this wake is being handled.
    backend.WakeEventLoop();
    const EventLoopWatchdog watchdog;
    const std::string thrown = ExceptionMessageOf<std::runtime_error>([&] {
        backend.RunEventLoop(LoggedKeepRunning(), LoggedIdle([](int call) {
            if (call == 2)
                throw std::runtime_error("dispatcher work failed");
        }));
    });

    EXPECT_EQ(thrown, "dispatcher work failed");
    EXPECT_EQ(log, "KIKI");
    EXPECT_EQ(backend.GetWakeState()->loopDepth.load(), 0);
    // The wake was handled, so the next one queues a message again.
    backend.WakeEventLoop();
    EXPECT_EQ(CountQueuedWakes(), 1);
}

TEST_F(Win32EventLoopTest, AnIdleLoopDoesNotWakeUntilWoken)
{
    // The worker starts in the very first idle call and then waits 200 ms. A loop that polled
    // instead of blocking would push the count above 1 in that time.
    EXPECT_EQ(IdleCallsDuringAQuietSpell(1), 1) << "the loop ran idle work while nothing happened";
}

} // namespace
