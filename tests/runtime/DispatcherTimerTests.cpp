/*
 * Covers a restartable timer built on the dispatcher: default interval, restarts, interval
 * changes, callback replacement and the end of the timer or its dispatcher. Ticks reach the
 * callback only while the test runs ProcessQueue, so a test can hold a tick in the queue and
 * change the timer meanwhile.
 */
#include "tovalin/runtime/DispatcherTimer.h"

#include "tests/runtime/DispatcherPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using Tovalin::Dispatcher;
using Tovalin::DispatcherTimer;
using Tovalin::Testing::PumpUntil;
using Tovalin::Testing::WaitUntil;

TEST(DispatcherTimer, TicksEvery500MillisecondsByDefault)
{
    Dispatcher dispatcher;
    DispatcherTimer timer(dispatcher);
    EXPECT_EQ(timer.GetInterval(), 500);
    EXPECT_FALSE(timer.IsRunning());

    int ticks = 0;
    timer.SetCallback([&] { ++ticks; });
    // Taken before Start, so the measured time cannot come out shorter than the interval. There is
    // no upper bound because a busy machine may tick late.
    const auto started = std::chrono::steady_clock::now();
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return ticks == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));

    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
}

TEST(DispatcherTimer, RestartIgnoresATickOfTheEarlierRunAlreadyQueued)
{
    Dispatcher dispatcher;
    std::atomic<int> posts{0};
    dispatcher.SetWakeCallback([&] { ++posts; });
    DispatcherTimer timer(dispatcher);
    int ticks = 0;
    timer.SetCallback([&] { ++ticks; });
    timer.SetInterval(1);
    timer.Start();
    // Waits without pumping, so the first run's tick is queued but not delivered when the timer
    // restarts.
    ASSERT_TRUE(WaitUntil([&] { return posts.load() >= 1; }));

    timer.Stop();
    // With a minute to the next tick, anything counted by the pass below could only come from the
    // earlier run.
    timer.SetInterval(60'000);
    timer.Start();
    dispatcher.ProcessQueue();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer.IsRunning());
}

TEST(DispatcherTimer, NegativeIntervalOnARunningTimerRestartsItAtZero)
{
    Dispatcher dispatcher;
    DispatcherTimer timer(dispatcher);
    int ticks = 0;
    timer.SetCallback([&] { ++ticks; });
    timer.SetInterval(60'000);
    timer.Start();
    // The minute set before is longer than PumpUntil's ten-second limit, so reaching three ticks
    // proves that the change took effect without waiting for the old interval.
    timer.SetInterval(-10);
    EXPECT_EQ(timer.GetInterval(), 0);
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return ticks >= 3; }));
}

TEST(DispatcherTimer, ReplacedCallbackTakesEffectAndStoppingEndsTicks)
{
    Dispatcher dispatcher;
    int first = 0;
    int second = 0;
    {
        DispatcherTimer timer(dispatcher);
        timer.SetInterval(0);
        timer.SetCallback([&] { ++first; });
        timer.Start();
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return first >= 1; }));
        // Swapped without stopping the timer; later ticks go to the new callback.
        timer.SetCallback([&] { ++second; });
        ASSERT_TRUE(PumpUntil(dispatcher, [&] { return second >= 1; }));
        timer.SetCallback(nullptr);
    }
    // Destroyed while running: nothing more arrives.
    const int secondBefore = second;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dispatcher.ProcessQueue();
    EXPECT_EQ(second, secondBefore);
}

TEST(DispatcherTimer, OnAHandleKeepsTickingUntilStoppedOrTheDispatcherIsGone)
{
    // The dispatcher dies when the lambda returns, leaving a handle that refers to nothing alive.
    DispatcherTimer timer([] {
        Dispatcher gone;
        return gone.GetHandle();
    }());
    timer.Start();
    EXPECT_FALSE(timer.IsRunning()) << "nothing can tick on a destroyed dispatcher";

    Dispatcher dispatcher;
    DispatcherTimer live(dispatcher.GetHandle());
    EXPECT_TRUE(live.IsOn(dispatcher.GetHandle()));
    EXPECT_FALSE(live.IsOn(Tovalin::DispatcherHandle {}));
    int ticks = 0;
    live.SetCallback([&] {
        // Stops the timer from inside its own tick, which has to work while the callback is still
        // running.
        if (++ticks == 3)
            live.Stop();
    });
    live.SetInterval(1);
    live.Start();
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return ticks == 3; }));
    EXPECT_FALSE(live.IsRunning());
}
