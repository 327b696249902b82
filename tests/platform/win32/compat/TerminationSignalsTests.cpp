#include "TestWindows.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ProcessSignals.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::OnFreshThread;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

class TerminationSignalsTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

// Sends the signal to the process from another thread once the test thread
// has had time to fall asleep in its message wait.
std::thread SignalProcessSoon(int signal)
{
    return std::thread([signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), signal);
    });
}

enum class WaitKind { GetMessage, MsgWait };

// Blocks in the given kind of wait until a message arrives, then takes it.
MSG WaitForOneMessage(WaitKind kind)
{
    MSG message {};
    if (kind == WaitKind::GetMessage) {
        GetMessageW(&message, nullptr, 0, 0);
        return message;
    }
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    return message;
}

TEST_F(TerminationSignalsTest, SignalPostsCloseToEachVisibleTopLevelWindowAndWakesTheIdleWait)
{
    struct Case {
        const char* name;
        int signal;
        WaitKind wait;
    };
    const Case cases[] = {
        { "SIGTERM in GetMessageW", SIGTERM, WaitKind::GetMessage },
        { "SIGINT in GetMessageW", SIGINT, WaitKind::GetMessage },
        { "SIGTERM in MsgWaitForMultipleObjectsEx", SIGTERM, WaitKind::MsgWait },
        { "SIGINT in MsgWaitForMultipleObjectsEx", SIGINT, WaitKind::MsgWait },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        OnFreshThread([&row] {
            TestWindowLog firstLog;
            TestWindowLog secondLog;
            TestWindowLog hiddenLog;
            // Closing is the program's choice: these windows stay.
            firstLog.handler = secondLog.handler = hiddenLog.handler
                = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message == WM_CLOSE)
                    return 0;
                return std::nullopt;
            };
            ScopedWindow first(CreateLoggingWindow(firstLog, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
            ScopedWindow second(CreateLoggingWindow(secondLog, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
            ScopedWindow hidden(CreateLoggingWindow(hiddenLog, nullptr, u"", WS_OVERLAPPEDWINDOW));
            MSG drained {};
            while (PeekMessageW(&drained, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&drained);
            ASSERT_TRUE(Win32Compat::CloseWindowsOnTerminationSignals());

            std::thread sender = SignalProcessSoon(row.signal);
            std::vector<HWND> closed;
            const MSG firstMessage = WaitForOneMessage(row.wait);
            sender.join();
            if (firstMessage.message == WM_CLOSE)
                closed.push_back(firstMessage.hwnd);
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_CLOSE)
                    closed.push_back(message.hwnd);
                DispatchMessageW(&message);
            }
            EXPECT_EQ(firstMessage.message, static_cast<UINT>(WM_CLOSE));
            ASSERT_EQ(closed.size(), 2u);
            EXPECT_NE(std::find(closed.begin(), closed.end(), first.Get()), closed.end());
            EXPECT_NE(std::find(closed.begin(), closed.end(), second.Get()), closed.end());
            EXPECT_TRUE(hiddenLog.Between(WM_CLOSE, WM_CLOSE).empty());
        });
    }
}

TEST_F(TerminationSignalsTest, SignalWithoutVisibleWindowsQuitsTheWatchingThreadWithExitCodeZero)
{
    OnFreshThread([] {
        ASSERT_TRUE(Win32Compat::CloseWindowsOnTerminationSignals());
        std::thread sender = SignalProcessSoon(SIGTERM);
        MSG message {};
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        sender.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(message.wParam, 0u);
    });
}

TEST_F(TerminationSignalsTest, AQuittingWatchEndsTheLoopWhateverTheWindowsDo)
{
    OnFreshThread([] {
        TestWindowLog log;
        log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            return message == WM_CLOSE ? std::optional<LRESULT>(0) : std::nullopt;
        };
        ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        MSG drained {};
        while (PeekMessageW(&drained, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&drained);
        ASSERT_TRUE(Win32Compat::QuitOnTerminationSignals());
        std::thread sender = SignalProcessSoon(SIGTERM);
        MSG message {};
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        sender.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(message.wParam, 0u);
        EXPECT_TRUE(log.Between(WM_CLOSE, WM_CLOSE).empty());

        // Watching to close windows again puts the windows' choice back.
        ASSERT_TRUE(Win32Compat::CloseWindowsOnTerminationSignals());
        ASSERT_EQ(::raise(SIGINT), 0);
        bool sawClose = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            sawClose = sawClose || (message.message == WM_CLOSE && message.hwnd == window.Get());
        EXPECT_TRUE(sawClose);
    });
}

TEST_F(TerminationSignalsTest, SignalBeforeTheLoopWaitsIsDeliveredByTheNextLook)
{
    OnFreshThread([] {
        TestWindowLog log;
        log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            return message == WM_CLOSE ? std::optional<LRESULT>(0) : std::nullopt;
        };
        ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        ASSERT_TRUE(Win32Compat::CloseWindowsOnTerminationSignals());
        ASSERT_EQ(::raise(SIGINT), 0);
        MSG message {};
        bool sawClose = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            sawClose = sawClose || (message.message == WM_CLOSE && message.hwnd == window.Get());
        EXPECT_TRUE(sawClose);
    });
}

TEST_F(TerminationSignalsTest, ResetPutsBackTheDispositionsThatWereThereBefore)
{
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    OnFreshThread([] { ASSERT_TRUE(Win32Compat::CloseWindowsOnTerminationSignals()); });
    struct sigaction during {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &during), 0);
    EXPECT_NE(during.sa_handler, before.sa_handler);

    Win32Compat::Testing::ResetState();
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
