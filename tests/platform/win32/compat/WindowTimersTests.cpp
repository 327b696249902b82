#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::OnFreshThread;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

std::vector<MSG> TakeAllMessages()
{
    std::vector<MSG> messages;
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        messages.push_back(message);
        DispatchMessageW(&message);
    }
    return messages;
}

TEST(SetTimer, ElapsesThatPassUnnoticedFoldIntoOneMessagePerTimer)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        // Several elapses pass while the thread sleeps; the drain below takes
        // far less than one interval.
        EXPECT_EQ(SetTimer(window.Get(), 7, 40, nullptr), 7u);
        EXPECT_NE(SetTimer(window.Get(), 8, 40, nullptr), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const std::vector<MSG> messages = TakeAllMessages();
        ASSERT_EQ(messages.size(), 2u);
        std::vector<WPARAM> ids { messages[0].wParam, messages[1].wParam };
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<WPARAM> { 7, 8 }));
        for (const MSG& message : messages) {
            EXPECT_EQ(message.message, WM_TIMER);
            EXPECT_EQ(message.hwnd, window.Get());
            EXPECT_EQ(message.lParam, 0);
        }
        EXPECT_EQ(log.Between(WM_TIMER, WM_TIMER).size(), 2u);
        EXPECT_TRUE(KillTimer(window.Get(), 7));
        EXPECT_FALSE(KillTimer(window.Get(), 7));
        EXPECT_TRUE(KillTimer(window.Get(), 8));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_TRUE(TakeAllMessages().empty());
    });
}

std::atomic<int> threadTimerCalls { 0 };
std::atomic<UINT_PTR> threadTimerSeenId { 0 };

void CountingTimerProcedure(HWND window, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(message, WM_TIMER);
    threadTimerSeenId = id;
    ++threadTimerCalls;
}

TEST(SetTimer, AThreadTimerGetsANewIdAndItsProcedureRunsThroughDispatch)
{
    threadTimerCalls = 0;
    OnFreshThread([] {
        const UINT_PTR id = SetTimer(nullptr, 0, 15, &CountingTimerProcedure);
        ASSERT_NE(id, 0u);
        const UINT_PTR other = SetTimer(nullptr, 12345, 1000, nullptr);
        EXPECT_NE(other, 0u);
        EXPECT_NE(other, id);
        MSG message {};
        // GetMessageW blocks until the timer is due.
        ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
        EXPECT_EQ(message.message, WM_TIMER);
        EXPECT_EQ(message.hwnd, nullptr);
        EXPECT_EQ(message.wParam, id);
        EXPECT_EQ(message.lParam, reinterpret_cast<LPARAM>(&CountingTimerProcedure));
        DispatchMessageW(&message);
        EXPECT_EQ(threadTimerCalls.load(), 1);
        EXPECT_EQ(threadTimerSeenId.load(), id);
        // The same id resets that thread timer instead of making another.
        EXPECT_EQ(SetTimer(nullptr, id, 20, &CountingTimerProcedure), id);
        EXPECT_TRUE(KillTimer(nullptr, id));
        EXPECT_TRUE(KillTimer(nullptr, other));
    });
}

TEST(SetTimer, TimersOfADestroyedWindowStop)
{
    OnFreshThread([] {
        TestWindowLog log;
        HWND window = CreateLoggingWindow(log);
        SetTimer(window, 1, USER_TIMER_MINIMUM, nullptr);
        DestroyWindow(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(TakeAllMessages().empty());
        EXPECT_EQ(SetTimer(window, 1, USER_TIMER_MINIMUM, nullptr), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    });
}

TEST(SetTimer, AWindowFilterSkipsOtherTimersWithoutSpinning)
{
    OnFreshThread([] {
        TestWindowLog firstLog;
        TestWindowLog secondLog;
        ScopedWindow first(CreateLoggingWindow(firstLog));
        ScopedWindow second(CreateLoggingWindow(secondLog));
        SetTimer(first.Get(), 1, USER_TIMER_MINIMUM, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetTimer(second.Get(), 2, 40, nullptr);
        MSG message {};
        ASSERT_TRUE(GetMessageW(&message, second.Get(), 0, 0));
        EXPECT_EQ(message.hwnd, second.Get());
        EXPECT_EQ(message.wParam, 2u);
        KillTimer(first.Get(), 1);
        KillTimer(second.Get(), 2);
    });
}

} // namespace
