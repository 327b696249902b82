#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/PaintTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

namespace Simulated = Win32Compat::Testing;

class FramePacingTest : public ::testing::Test {
protected:
    FramePacingTest() { Simulated::ResetState(); }
    ~FramePacingTest() override { Simulated::ResetState(); }
};

std::int64_t Counter()
{
    LARGE_INTEGER now {};
    EXPECT_TRUE(QueryPerformanceCounter(&now));
    return now.QuadPart;
}

LARGE_INTEGER RelativeMilliseconds(int milliseconds)
{
    LARGE_INTEGER due {};
    due.QuadPart = -static_cast<std::int64_t>(milliseconds) * 10'000;
    return due;
}

TEST_F(FramePacingTest, ThePerformanceCounterRunsAtTenMegahertzAndNeverGoesBack)
{
    LARGE_INTEGER frequency {};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    const std::int64_t first = Counter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t second = Counter();
    EXPECT_GE(second - first, 200'000);
    EXPECT_LT(second - first, 10'000'000);
}

TEST_F(FramePacingTest, CompositionTimingDescribesTheVirtualVerticalBlankAtEachRate)
{
    struct Case {
        double rate;
        std::int64_t phaseNanoseconds;
        std::uint64_t period;
    };
    const Case cases[] { { 60.0, 0, 166'667 }, { 144.0, 0, 69'444 }, { 60.0, 5'000'000, 166'667 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Simulated::SetDwmClock(c.rate, c.phaseNanoseconds, true);
        BOOL enabled = FALSE;
        ASSERT_EQ(DwmIsCompositionEnabled(&enabled), S_OK);
        EXPECT_TRUE(enabled);
        DWM_TIMING_INFO info {};
        info.cbSize = sizeof(info);
        const std::int64_t before = Counter();
        ASSERT_EQ(DwmGetCompositionTimingInfo(nullptr, &info), S_OK);
        // Copied out first: the structure is packed.
        const std::uint64_t refreshPeriod = info.qpcRefreshPeriod;
        const std::uint32_t numerator = info.rateRefresh.uiNumerator;
        const std::uint32_t denominator = info.rateRefresh.uiDenominator;
        EXPECT_EQ(refreshPeriod, c.period);
        EXPECT_EQ(static_cast<double>(numerator) / denominator, c.rate);
        // The last blank lies within one period before the call, on the phase's grid.
        EXPECT_LE(static_cast<std::int64_t>(info.qpcVBlank), Counter());
        EXPECT_GT(static_cast<std::int64_t>(info.qpcVBlank) + static_cast<std::int64_t>(c.period), before);
        EXPECT_EQ((static_cast<std::int64_t>(info.qpcVBlank) - c.phaseNanoseconds / 100) % static_cast<std::int64_t>(c.period), 0);
    }
}

TEST_F(FramePacingTest, CompositionTimingRefusesBadArgumentsAndAClockThatIsOff)
{
    DWM_TIMING_INFO info {};
    info.cbSize = sizeof(info) - 1;
    EXPECT_EQ(DwmGetCompositionTimingInfo(nullptr, &info), E_INVALIDARG);
    info.cbSize = sizeof(info);
    EXPECT_EQ(DwmGetCompositionTimingInfo(reinterpret_cast<HWND>(0x1234), &info), E_INVALIDARG);
    EXPECT_EQ(sizeof(DWM_TIMING_INFO), 292u);
    Simulated::SetDwmClock(60.0, 0, false);
    BOOL enabled = TRUE;
    ASSERT_EQ(DwmIsCompositionEnabled(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(DwmGetCompositionTimingInfo(nullptr, &info), DWM_E_COMPOSITIONDISABLED);
}

TEST_F(FramePacingTest, DwmFlushReturnsJustAfterTheNextVerticalBlank)
{
    Simulated::SetDwmClock(20.0, 0, true);
    DWM_TIMING_INFO info {};
    info.cbSize = sizeof(info);
    ASSERT_EQ(DwmGetCompositionTimingInfo(nullptr, &info), S_OK);
    ASSERT_EQ(DwmFlush(), S_OK);
    const std::int64_t after = Counter();
    const auto nextBlank = static_cast<std::int64_t>(info.qpcVBlank + info.qpcRefreshPeriod);
    EXPECT_GE(after, nextBlank);
    EXPECT_LT(after, nextBlank + static_cast<std::int64_t>(info.qpcRefreshPeriod));
}

TEST_F(FramePacingTest, WaitableTimersSignalWhenDueAndResetAsTheirKindSays)
{
    struct Case {
        const char* name;
        HANDLE (*create)();
        bool staysSignalled;
    };
    const Case cases[] {
        { "synchronization, high resolution",
            [] { return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS); },
            false },
        { "synchronization", [] { return CreateWaitableTimerW(nullptr, FALSE, nullptr); }, false },
        { "notification", [] { return CreateWaitableTimerW(nullptr, TRUE, nullptr); }, true },
        { "notification by flag",
            [] { return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET, TIMER_ALL_ACCESS); },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE timer = c.create();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(WaitForSingleObject(timer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        const LARGE_INTEGER due = RelativeMilliseconds(15);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
        EXPECT_EQ(WaitForSingleObject(timer, 1000), WAIT_OBJECT_0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(14));
        EXPECT_EQ(WaitForSingleObject(timer, 0), c.staysSignalled ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT));
        // Setting it again makes it unsignalled until the new due time.
        const LARGE_INTEGER later = RelativeMilliseconds(5000);
        ASSERT_TRUE(SetWaitableTimer(timer, &later, 0, nullptr, nullptr, FALSE));
        EXPECT_EQ(WaitForSingleObject(timer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(CloseHandle(timer));
    }
}

TEST_F(FramePacingTest, ACancelledTimerNeverFiresWhileOneThatFiredStaysSignalled)
{
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    ASSERT_NE(timer, nullptr);
    LARGE_INTEGER due = RelativeMilliseconds(20);
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    ASSERT_TRUE(CancelWaitableTimer(timer));
    EXPECT_EQ(WaitForSingleObject(timer, 60), static_cast<DWORD>(WAIT_TIMEOUT));
    due = RelativeMilliseconds(1);
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(CancelWaitableTimer(timer));
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    CloseHandle(timer);
}

TEST_F(FramePacingTest, PeriodicAndAbsoluteDueTimesFire)
{
    HANDLE periodic = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    const LARGE_INTEGER due = RelativeMilliseconds(5);
    ASSERT_TRUE(SetWaitableTimer(periodic, &due, 5, nullptr, nullptr, FALSE));
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(WaitForSingleObject(periodic, 1000), WAIT_OBJECT_0);
    CloseHandle(periodic);

    // An absolute FILETIME in the past is due at once.
    HANDLE absolute = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    LARGE_INTEGER past {};
    past.QuadPart = 116'444'736'000'000'000LL;
    ASSERT_TRUE(SetWaitableTimer(absolute, &past, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(absolute, 1000), WAIT_OBJECT_0);
    CloseHandle(absolute);
}

TEST_F(FramePacingTest, WaitableTimersRefuseNamesBadHandlesAndCompletionRoutines)
{
    SetLastError(0);
    EXPECT_EQ(CreateWaitableTimerW(nullptr, FALSE, u"Local\\Tick"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const LARGE_INTEGER due = RelativeMilliseconds(1);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetWaitableTimer(event, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetWaitableTimer(timer, &due, 0, [](LPVOID, DWORD, DWORD) {}, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    CloseHandle(timer);
}

// What a registered wait's callbacks saw.
struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    int timeouts = 0;
    std::thread::id thread;
    // While set, a callback waits for `released`.
    bool hold = false;
    bool running = false;
    bool released = false;

    static void Callback(PVOID context, BOOLEAN timedOut)
    {
        auto* log = static_cast<CallbackLog*>(context);
        std::unique_lock lock(log->mutex);
        ++log->calls;
        log->timeouts += timedOut ? 1 : 0;
        log->thread = std::this_thread::get_id();
        log->running = true;
        log->changed.notify_all();
        log->changed.wait(lock, [&] { return !log->hold || log->released; });
        log->running = false;
    }

    bool WaitForCalls(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls >= count; });
    }
};

TEST_F(FramePacingTest, ARegisteredOneShotWaitCallsBackOnceOnTheWaitThreadEvenAfterTheHandleCloses)
{
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    CallbackLog log;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(
        &wait, timer, &CallbackLog::Callback, &log, INFINITE, WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD));
    const LARGE_INTEGER due = RelativeMilliseconds(5);
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    // The wait keeps the timer alive on its own.
    CloseHandle(timer);
    ASSERT_TRUE(log.WaitForCalls(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.calls, 1);
        EXPECT_EQ(log.timeouts, 0);
        EXPECT_NE(log.thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
}

TEST_F(FramePacingTest, ARegisteredWaitTimesOutAndRepeatsUntilUnregistered)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CallbackLog log;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, &CallbackLog::Callback, &log, 10, WT_EXECUTEDEFAULT));
    ASSERT_TRUE(log.WaitForCalls(2));
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    int calls = 0;
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.timeouts, log.calls);
        calls = log.calls;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.calls, calls);
    CloseHandle(event);
}

TEST_F(FramePacingTest, UnregisteringWaitsForARunningCallbackOnlyWhenAsked)
{
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CallbackLog log;
    log.hold = true;
    HANDLE first = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&first, event, &CallbackLog::Callback, &log, INFINITE, WT_EXECUTEONLYONCE));
    ASSERT_TRUE(log.WaitForCalls(1));
    // Without waiting: the callback still runs, so the call reports it as pending.
    SetLastError(0);
    EXPECT_FALSE(UnregisterWaitEx(first, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    {
        std::lock_guard lock(log.mutex);
        log.released = true;
    }
    log.changed.notify_all();

    CallbackLog second;
    second.hold = true;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, &CallbackLog::Callback, &second, INFINITE, WT_EXECUTEONLYONCE));
    ASSERT_TRUE(second.WaitForCalls(1));
    std::atomic<bool> unregistered { false };
    std::thread unregistering([&] {
        EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
        unregistered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(unregistered.load());
    {
        std::lock_guard lock(second.mutex);
        second.released = true;
    }
    second.changed.notify_all();
    unregistering.join();
    EXPECT_TRUE(unregistered.load());
    std::lock_guard lock(second.mutex);
    EXPECT_FALSE(second.running);
    CloseHandle(event);
}

TEST_F(FramePacingTest, RegisteringRefusesWhatCannotBeWaitedOn)
{
    HANDLE wait = nullptr;
    SetLastError(0);
    EXPECT_FALSE(RegisterWaitForSingleObject(
        &wait, reinterpret_cast<HANDLE>(0x4321), &CallbackLog::Callback, nullptr, INFINITE, WT_EXECUTEONLYONCE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(UnregisterWaitEx(reinterpret_cast<HANDLE>(0x4321), INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
