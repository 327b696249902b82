#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

// A thread that owns one logging window and pumps its queue until told to stop.
class PumpingThread {
public:
    explicit PumpingThread(TestWindowLog& log, bool pump = true)
    {
        std::promise<std::pair<HWND, DWORD>> created;
        auto ready = created.get_future();
        thread = std::thread([this, &log, &created, pump] {
            HWND window = CreateLoggingWindow(log);
            created.set_value({ window, GetCurrentThreadId() });
            if (pump) {
                MSG message {};
                while (GetMessageW(&message, nullptr, 0, 0) > 0)
                    DispatchMessageW(&message);
            } else {
                release.get_future().wait();
            }
            DestroyWindow(window);
        });
        std::tie(window, threadId) = ready.get();
    }
    ~PumpingThread() { Stop(); }
    PumpingThread(const PumpingThread&) = delete;
    PumpingThread& operator=(const PumpingThread&) = delete;

    void Stop()
    {
        if (!thread.joinable())
            return;
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        if (!released) {
            released = true;
            release.set_value();
        }
        thread.join();
    }

    HWND window = nullptr;
    DWORD threadId = 0;

private:
    std::thread thread;
    std::promise<void> release;
    bool released = false;
};

TEST(SendMessageW, RunsOnTheOwningThreadAndReturnsItsResult)
{
    TestWindowLog log;
    std::atomic<DWORD> handlingThread { 0 };
    std::atomic<BOOL> inSend { FALSE };
    log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        handlingThread = GetCurrentThreadId();
        inSend = InSendMessage();
        return static_cast<LRESULT>(wParam * 2);
    };
    PumpingThread owner(log);
    EXPECT_EQ(SendMessageW(owner.window, WM_USER, 21, 0), 42);
    EXPECT_EQ(handlingThread.load(), owner.threadId);
    EXPECT_TRUE(inSend.load());
    EXPECT_FALSE(InSendMessage());
}

TEST(SendMessageW, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    TestWindowLog logA;
    TestWindowLog logB;
    HWND windowA = nullptr;
    HWND windowB = nullptr;
    std::promise<void> bothCreated;
    std::shared_future<void> created = bothCreated.get_future().share();
    // Each answers a message by sending one to the other, which is served while it waits.
    logA.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            return SendMessageW(windowB, WM_USER + 1, 0, 0) + 1;
        if (message == WM_USER + 2)
            return 200;
        return std::nullopt;
    };
    logB.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 1)
            return SendMessageW(windowA, WM_USER + 2, 0, 0) + 10;
        return std::nullopt;
    };
    PumpingThread threadB(logB);
    windowB = threadB.window;
    LRESULT result = 0;
    std::thread threadA([&] {
        windowA = CreateLoggingWindow(logA);
        result = SendMessageW(windowA, WM_USER, 0, 0);
        DestroyWindow(windowA);
    });
    threadA.join();
    EXPECT_EQ(result, 211);
}

TEST(SendMessageW, ReturnsZeroWhenTheWindowIsDestroyedBeforeItsThreadServesTheMessage)
{
    TestWindowLog log;
    std::atomic<bool> served { false };
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            served = true;
        return message == WM_USER ? std::optional<LRESULT>(5) : std::nullopt;
    };
    PumpingThread owner(log, false);
    std::atomic<bool> returned { false };
    LRESULT result = -1;
    std::thread sender([&] {
        result = SendMessageW(owner.window, WM_USER, 0, 0);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    owner.Stop();
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(served.load());
}

TEST(SendMessageTimeoutW, TimesOutOnAThreadThatDoesNotPumpAndWithdrawsTheMessage)
{
    TestWindowLog log;
    std::atomic<int> served { 0 };
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            ++served;
        return std::nullopt;
    };
    PumpingThread owner(log, false);
    DWORD_PTR result = 123;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutW(owner.window, WM_USER, 0, 0, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(result, 123u);
    owner.Stop();
    EXPECT_EQ(served.load(), 0);
}

TEST(SendMessageTimeoutW, ReturnsTheResultWhenAnsweredInTime)
{
    TestWindowLog log;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return message == WM_USER ? std::optional<LRESULT>(17) : std::nullopt;
    };
    PumpingThread owner(log);
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(owner.window, WM_USER, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, &result), 0);
    EXPECT_EQ(result, 17u);
    const HWND bogus = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x4242));
    EXPECT_EQ(SendMessageTimeoutW(bogus, WM_USER, 0, 0, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SendMessageTimeoutW, NoTimeoutIfNotHungWaitsForASlowButResponsiveThread)
{
    TestWindowLog log;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return 31;
    };
    PumpingThread owner(log);
    struct Case {
        UINT flags;
        BOOL succeeds;
    };
    for (const Case& c : { Case { SMTO_NOTIMEOUTIFNOTHUNG, TRUE }, Case { SMTO_NORMAL, FALSE } }) {
        DWORD_PTR result = 0;
        const BOOL outcome = SendMessageTimeoutW(owner.window, WM_USER, 0, 0, c.flags, 20, &result) != 0;
        EXPECT_EQ(outcome, c.succeeds) << c.flags;
        EXPECT_EQ(result, c.succeeds ? 31u : 0u);
        if (!c.succeeds) {
            EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        }
    }
}

TEST(SendMessageTimeoutW, BlockDoesNotServeMessagesSentToTheWaitingThread)
{
    // B answers A's message only after A has answered B's; with SMTO_BLOCK
    // A does not answer while it waits, so its send times out.
    TestWindowLog logA;
    TestWindowLog logB;
    HWND windowA = nullptr;
    logB.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER)
            return SendMessageW(windowA, WM_USER + 1, 0, 0);
        return std::nullopt;
    };
    logA.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return message == WM_USER + 1 ? std::optional<LRESULT>(8) : std::nullopt;
    };
    PumpingThread threadB(logB);
    struct Case {
        UINT flags;
        BOOL succeeds;
    };
    for (const Case& c : { Case { SMTO_BLOCK, FALSE }, Case { SMTO_NORMAL, TRUE } }) {
        BOOL outcome = FALSE;
        DWORD_PTR result = 0;
        std::thread threadA([&] {
            windowA = CreateLoggingWindow(logA);
            outcome = SendMessageTimeoutW(threadB.window, WM_USER, 0, 0, c.flags, 200, &result) != 0;
            // Lets B's pending send finish before the window goes.
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            DestroyWindow(windowA);
        });
        threadA.join();
        EXPECT_EQ(outcome, c.succeeds) << c.flags;
        if (c.succeeds) {
            EXPECT_EQ(result, 8u);
        }
    }
}

TEST(ReplyMessage, LetsTheSenderGoOnBeforeTheProcedureReturns)
{
    TestWindowLog log;
    std::promise<void> senderReturned;
    auto returned = senderReturned.get_future();
    std::atomic<bool> senderWasFirst { false };
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        EXPECT_TRUE(ReplyMessage(64));
        EXPECT_FALSE(ReplyMessage(65));
        senderWasFirst = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        return 1;
    };
    PumpingThread owner(log);
    EXPECT_EQ(SendMessageW(owner.window, WM_USER, 0, 0), 64);
    senderReturned.set_value();
    owner.Stop();
    EXPECT_TRUE(senderWasFirst.load());
    EXPECT_FALSE(ReplyMessage(1));
}

TEST(SendMessageW, SameThreadCallsTheProcedureDirectly)
{
    TestWindowLog log;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        EXPECT_FALSE(InSendMessage());
        return 3;
    };
    ScopedWindow window(CreateLoggingWindow(log));
    EXPECT_EQ(SendMessageW(window.Get(), WM_USER, 0, 0), 3);
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window.Get(), WM_USER, 0, 0, SMTO_NORMAL, 0, &result));
    EXPECT_EQ(result, 3u);
}

} // namespace
