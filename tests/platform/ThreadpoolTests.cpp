#include "tovalin/platform/win32/compat/Threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void CountFiring(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER)
{
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

FILETIME RelativeDue(std::int64_t milliseconds)
{
    const auto ticks = static_cast<std::uint64_t>(-milliseconds * 10000);
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

TEST(ThreadpoolTimer, FiresOnceUnlessCancelledFirst)
{
    std::atomic<int> fired{0};
    PTP_TIMER timer = CreateThreadpoolTimer(CountFiring, &fired, nullptr);
    ASSERT_NE(timer, nullptr);
    FILETIME soon = RelativeDue(10);
    SetThreadpoolTimer(timer, &soon, 0, 0);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (fired.load() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WaitForThreadpoolTimerCallbacks(timer, FALSE);
    EXPECT_EQ(fired.load(), 1);

    FILETIME later = RelativeDue(50);
    SetThreadpoolTimer(timer, &later, 0, 0);
    WaitForThreadpoolTimerCallbacks(timer, TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fired.load(), 1);
    CloseThreadpoolTimer(timer);
}

} // namespace
