#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::OnFreshThread;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

TEST(MsgWaitForMultipleObjectsEx, ReturnsCountWhenInputOfTheMaskIsQueued)
{
    OnFreshThread([] {
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
        PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_SENDMESSAGE | QS_TIMER, MWMO_INPUTAVAILABLE),
            WAIT_TIMEOUT);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLPOSTMESSAGE), WAIT_OBJECT_0);
    });
}

TEST(MsgWaitForMultipleObjectsEx, WithoutInputAvailableWaitsForInputThatArrivedSinceTheQueueWasLookedAt)
{
    OnFreshThread([] {
        MSG message {};
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
        ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_NOREMOVE) == FALSE);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0), WAIT_TIMEOUT);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
        PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0), WAIT_OBJECT_0);
        const DWORD status = GetQueueStatus(QS_ALLINPUT);
        EXPECT_EQ(status >> 16, QS_POSTMESSAGE);
        EXPECT_EQ(status & 0xFFFF, QS_POSTMESSAGE);
        EXPECT_EQ(GetQueueStatus(QS_ALLINPUT) & 0xFFFF, 0u);
    });
}

TEST(MsgWaitForMultipleObjectsEx, WakesForAPostOrASendFromAnotherThread)
{
    struct Case {
        const char* name;
        DWORD mask;
        bool send;
    };
    const Case cases[] = {
        { "posted", QS_POSTMESSAGE, false },
        { "sent", QS_SENDMESSAGE, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnFreshThread([&] {
            TestWindowLog log;
            ScopedWindow window(CreateLoggingWindow(log));
            std::thread other([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                if (c.send)
                    SendMessageW(window.Get(), WM_USER, 0, 0);
                else
                    PostMessageW(window.Get(), WM_USER, 0, 0);
            });
            EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, c.mask, MWMO_INPUTAVAILABLE | MWMO_ALERTABLE),
                WAIT_OBJECT_0);
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            other.join();
            EXPECT_EQ(log.Between(WM_USER, WM_USER).size(), 1u);
        });
    }
}

TEST(MsgWaitForMultipleObjectsEx, TellsASignalledHandleFromQueuedInput)
{
    OnFreshThread([] {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        MSG message {};
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_TIMEOUT);
        std::thread signaller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SetEvent(event);
        });
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
        signaller.join();
        ResetEvent(event);
        const DWORD self = GetCurrentThreadId();
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PostThreadMessageW(self, WM_USER, 0, 0);
        });
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
            WAIT_OBJECT_0 + 1);
        poster.join();
        CloseHandle(event);
    });
}

TEST(MsgWaitForMultipleObjectsEx, RefusesWhatItCannotWaitFor)
{
    OnFreshThread([] {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS] {};
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(MAXIMUM_WAIT_OBJECTS, handles, 0, QS_ALLINPUT, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, nullptr, 0, QS_ALLINPUT, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    });
}

long VoluntarySwitches(DWORD threadId)
{
    std::ifstream status("/proc/self/task/" + std::to_string(threadId) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST(MessageQueue, AnIdleWaitNeverWakes)
{
    struct Case {
        const char* name;
        bool messageWait;
    };
    for (const Case& c : { Case { "GetMessageW", false }, Case { "MsgWaitForMultipleObjectsEx", true } }) {
        SCOPED_TRACE(c.name);
        std::promise<DWORD> started;
        auto threadId = started.get_future();
        std::thread idle([&] {
            MSG message {};
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            started.set_value(GetCurrentThreadId());
            if (c.messageWait)
                MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            else
                GetMessageW(&message, nullptr, 0, 0);
        });
        const DWORD id = threadId.get();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long before = VoluntarySwitches(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long after = VoluntarySwitches(id);
        PostThreadMessageW(id, WM_QUIT, 0, 0);
        idle.join();
        ASSERT_GE(before, 0);
        EXPECT_EQ(after, before);
    }
}

} // namespace
