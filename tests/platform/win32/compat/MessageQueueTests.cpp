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

const HWND ThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

std::vector<UINT> DrainMessages(HWND filter = nullptr, UINT filterMin = 0, UINT filterMax = 0)
{
    std::vector<UINT> messages;
    MSG message {};
    while (PeekMessageW(&message, filter, filterMin, filterMax, PM_REMOVE)) {
        messages.push_back(message.message);
        DispatchMessageW(&message);
    }
    return messages;
}

TEST(MessageQueue, DeliversSentThenPostedThenQuitThenTimerMessages)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        const DWORD self = GetCurrentThreadId();
        ASSERT_NE(SetTimer(window.Get(), 1, USER_TIMER_MINIMUM, nullptr), 0u);
        PostQuitMessage(3);
        PostMessageW(window.Get(), WM_USER + 1, 0, 0);
        PostThreadMessageW(self, WM_USER + 2, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // A send from another thread is served inside GetMessageW, never returned.
        std::thread sender([&] { SendMessageW(window.Get(), WM_USER + 9, 0, 0); });
        while (true) {
            MSG peeked {};
            if (PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE) == FALSE
                && !log.Between(WM_USER + 9, WM_USER + 9).empty())
                break;
        }
        sender.join();
        MSG message {};
        std::vector<UINT> order;
        std::vector<BOOL> results;
        for (int i = 0; i < 4; ++i) {
            results.push_back(GetMessageW(&message, nullptr, 0, 0));
            order.push_back(message.message);
        }
        const std::vector<UINT> expectedOrder { WM_USER + 1, WM_USER + 2, WM_QUIT, WM_TIMER };
        const std::vector<BOOL> expectedResults { TRUE, TRUE, FALSE, TRUE };
        EXPECT_EQ(order, expectedOrder);
        EXPECT_EQ(results, expectedResults);
        EXPECT_EQ(message.wParam, 1u);
        EXPECT_EQ(message.hwnd, window.Get());
        KillTimer(window.Get(), 1);
    });
}

TEST(MessageQueue, QuitCarriesItsExitCodeAndComesRegardlessOfTheFilter)
{
    OnFreshThread([] {
        PostQuitMessage(7);
        MSG message {};
        EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
        EXPECT_EQ(message.message, WM_QUIT);
        EXPECT_EQ(GetMessageW(&message, nullptr, WM_USER, WM_USER), FALSE);
        EXPECT_EQ(message.message, WM_QUIT);
        EXPECT_EQ(message.wParam, 7u);
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    });
}

TEST(MessageQueue, FiltersByRangeAndWindowAndKeepsWhatItSkips)
{
    OnFreshThread([] {
        TestWindowLog firstLog;
        TestWindowLog secondLog;
        ScopedWindow first(CreateLoggingWindow(firstLog));
        ScopedWindow second(CreateLoggingWindow(secondLog));
        PostMessageW(first.Get(), WM_USER + 1, 0, 0);
        PostMessageW(second.Get(), WM_USER + 2, 0, 0);
        PostMessageW(nullptr, WM_USER + 3, 0, 0);
        PostMessageW(first.Get(), WM_APP + 4, 0, 0);

        struct Case {
            const char* name;
            HWND filter;
            UINT filterMin;
            UINT filterMax;
            std::vector<UINT> expected;
        };
        const Case cases[] = {
            { "range", nullptr, WM_APP, WM_APP + 10, { WM_APP + 4 } },
            { "thread messages only", ThreadMessagesOnly, 0, 0, { WM_USER + 3 } },
            { "one window", second.Get(), 0, 0, { WM_USER + 2 } },
            { "the rest, in order", nullptr, 0, 0, { WM_USER + 1 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(DrainMessages(c.filter, c.filterMin, c.filterMax), c.expected);
        }
    });
}

TEST(MessageQueue, PeekWithoutRemovingLeavesTheMessage)
{
    OnFreshThread([] {
        MSG message {};
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
        PostThreadMessageW(GetCurrentThreadId(), WM_USER, 5, 6);
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD));
        EXPECT_EQ(message.message, WM_USER);
        EXPECT_EQ(message.wParam, 5u);
        EXPECT_EQ(message.lParam, 6);
        EXPECT_EQ(message.hwnd, nullptr);
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    });
}

TEST(MessageQueue, PeekForSentMessagesOnlyServesThemAndLeavesPostedOnes)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        PostMessageW(window.Get(), WM_USER + 1, 0, 0);
        std::atomic<bool> sent { false };
        std::thread sender([&] {
            SendMessageW(window.Get(), WM_USER + 2, 0, 0);
            sent = true;
        });
        MSG message {};
        while (!sent)
            EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE));
        sender.join();
        EXPECT_EQ(log.Between(WM_USER, WM_USER + 10).size(), 1u);
        EXPECT_EQ(DrainMessages(), std::vector<UINT> { WM_USER + 1 });
    });
}

TEST(GetMessageW, ReturnsMinusOneForAWindowThatIsNotThere)
{
    OnFreshThread([] {
        MSG message {};
        const HWND bogus = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x4242));
        EXPECT_EQ(GetMessageW(&message, bogus, 0, 0), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_FALSE(PeekMessageW(&message, bogus, 0, 0, PM_REMOVE));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    });
}

TEST(PostMessageW, ReportsTheDocumentedErrors)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        const HWND bogus = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x4242));
        EXPECT_FALSE(PostMessageW(bogus, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        // Its lParam points at text the caller owns: it can only be sent.
        EXPECT_FALSE(PostMessageW(window.Get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
        EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    });
    DWORD exitedThread = 0;
    std::thread([&] {
        MSG message {};
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        exitedThread = GetCurrentThreadId();
    }).join();
    EXPECT_FALSE(PostThreadMessageW(exitedThread, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(PostMessageW, RefusesMoreThanTenThousandQueuedMessages)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        for (int i = 0; i < 10000; ++i)
            ASSERT_TRUE(PostMessageW(window.Get(), WM_USER, static_cast<WPARAM>(i), 0)) << i;
        EXPECT_FALSE(PostMessageW(window.Get(), WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
        EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
        MSG message {};
        ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
        EXPECT_EQ(message.wParam, 0u);
        EXPECT_TRUE(PostMessageW(window.Get(), WM_USER, 0, 0));
    });
}

TEST(PostMessageW, MessagesForADestroyedWindowAreDropped)
{
    OnFreshThread([] {
        TestWindowLog log;
        HWND window = CreateLoggingWindow(log);
        PostMessageW(window, WM_USER, 0, 0);
        PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
        DestroyWindow(window);
        EXPECT_EQ(DrainMessages(), std::vector<UINT> { WM_USER + 1 });
    });
}

TEST(DispatchMessageW, CallsTheWindowProcedureOnItsOwnThreadOnly)
{
    TestWindowLog log;
    log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            return 99;
        return std::nullopt;
    };
    ScopedWindow window(CreateLoggingWindow(log));
    const MSG message { window.Get(), WM_USER, 1, 2, 0, {}, 0 };
    EXPECT_EQ(DispatchMessageW(&message), 99);
    LRESULT fromOtherThread = -1;
    DWORD otherError = 0;
    std::thread([&] {
        fromOtherThread = DispatchMessageW(&message);
        otherError = GetLastError();
    }).join();
    EXPECT_EQ(fromOtherThread, 0);
    EXPECT_EQ(otherError, ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_FALSE(TranslateMessage(&message));
}

std::atomic<int> forgedTimerCalls { 0 };

void ForgedTimerProcedure(HWND, UINT, UINT_PTR, DWORD)
{
    ++forgedTimerCalls;
}

TEST(DispatchMessageW, NeverCallsATimerProcedureThatNoTimerWasSetWith)
{
    OnFreshThread([] {
        TestWindowLog log;
        ScopedWindow window(CreateLoggingWindow(log));
        const auto forged = reinterpret_cast<LPARAM>(&ForgedTimerProcedure);
        EXPECT_TRUE(PostMessageW(window.Get(), WM_TIMER, 5, forged));
        EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 5, forged));
        EXPECT_EQ(DrainMessages(), (std::vector<UINT> { WM_TIMER, WM_TIMER }));
        EXPECT_EQ(forgedTimerCalls.load(), 0);
    });
}

TEST(Broadcasts, ReachEveryTopLevelWindowButNeverMessageOnlyOnes)
{
    // On the test's main thread: a broadcast send waits for every top-level
    // window's thread, and this one is the thread that owns them.
    TestWindowLog hiddenLog;
    TestWindowLog messageOnlyLog;
    ScopedWindow hidden(CreateLoggingWindow(hiddenLog, nullptr, u"", WS_POPUP));
    ScopedWindow messageOnly(CreateLoggingWindow(messageOnlyLog, HWND_MESSAGE));
    const UINT posted = RegisterWindowMessageW(u"Tovalin.Tests.Broadcast.Posted");
    const UINT sent = RegisterWindowMessageW(u"Tovalin.Tests.Broadcast.Sent");
    const UINT timed = RegisterWindowMessageW(u"Tovalin.Tests.Broadcast.Timed");
    EXPECT_TRUE(PostMessageW(HWND_BROADCAST, posted, 1, 2));
    DrainMessages(nullptr, posted, posted);
    SendMessageW(HWND_BROADCAST, sent, 3, 4);
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(HWND_BROADCAST, timed, 5, 6, SMTO_ABORTIFHUNG, 1000, &result));
    for (UINT message : { posted, sent, timed }) {
        EXPECT_EQ(hiddenLog.Between(message, message).size(), 1u);
        EXPECT_TRUE(messageOnlyLog.Between(message, message).empty());
    }
}

} // namespace
