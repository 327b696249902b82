#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/WinEventDelivery.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct DeliveredWinEvent {
    HWINEVENTHOOK hook = nullptr;
    DWORD event = 0;
    HWND window = nullptr;
    LONG objectId = -1;
    LONG childId = -1;
    DWORD eventThread = 0;
    DWORD callingThread = 0;
};

std::mutex winEventLogMutex;
std::vector<DeliveredWinEvent> winEventLog;

void LogWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId, DWORD eventThread, DWORD)
{
    std::lock_guard lock(winEventLogMutex);
    winEventLog.push_back({ hook, event, window, objectId, childId, eventThread, GetCurrentThreadId() });
}

std::vector<DeliveredWinEvent> TakeWinEvents()
{
    std::lock_guard lock(winEventLogMutex);
    return std::exchange(winEventLog, {});
}

// Runs what was queued to the calling thread.
void PumpPending()
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

class WinEventHooksTest : public ::testing::Test {
protected:
    WinEventHooksTest()
    {
        Win32Compat::Testing::ResetState();
        TakeWinEvents();
    }
    ~WinEventHooksTest() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(WinEventHooksTest, DesktopSwitchReachesTheHookThroughItsThreadsLoop)
{
    std::promise<std::pair<DWORD, HWINEVENTHOOK>> installed;
    std::promise<void> raised;
    std::promise<std::vector<DeliveredWinEvent>> seen;
    std::thread hookThread([&] {
        HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
            &LogWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
        installed.set_value({ GetCurrentThreadId(), hook });
        raised.get_future().wait();
        // Queued, not run: nothing is delivered until the thread looks at its queue.
        const std::size_t beforePumping = TakeWinEvents().size();
        const DWORD wake = MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        EXPECT_EQ(wake, WAIT_OBJECT_0);
        PumpPending();
        EXPECT_EQ(beforePumping, 0u);
        seen.set_value(TakeWinEvents());
        UnhookWinEvent(hook);
    });
    const auto [threadId, hook] = installed.get_future().get();
    ASSERT_NE(hook, nullptr);
    Win32Compat::Testing::SwitchDesktop();
    Win32Compat::Internal::RaiseWinEvent(EVENT_SYSTEM_FOREGROUND, nullptr, OBJID_WINDOW, CHILDID_SELF);
    raised.set_value();
    const std::vector<DeliveredWinEvent> events = seen.get_future().get();
    hookThread.join();
    ASSERT_EQ(events.size(), 1u) << "only the hooked range arrives";
    EXPECT_EQ(events[0].hook, hook);
    EXPECT_EQ(events[0].event, EVENT_SYSTEM_DESKTOPSWITCH);
    EXPECT_EQ(events[0].window, nullptr);
    EXPECT_EQ(events[0].callingThread, threadId);
    EXPECT_EQ(events[0].eventThread, GetCurrentThreadId());
}

TEST_F(WinEventHooksTest, FiltersByProcessAndThreadAsDocumented)
{
    const DWORD ownProcess = GetCurrentProcessId();
    const DWORD ownThread = GetCurrentThreadId();
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow ownWindow(TestWindows::CreateLoggingWindow(log));
    TestWindows::ScopedWindow foreignWindow(TestWindows::CreateLoggingWindow(log));
    constexpr DWORD foreignProcess = 0x7FFF0001;
    Win32Compat::Testing::SetWindowProcessId(foreignWindow.Get(), foreignProcess);

    struct Case {
        const char* name;
        DWORD processFilter;
        DWORD threadFilter;
        DWORD flags;
        bool foreign;
        bool delivered;
    };
    const Case cases[] = {
        { "no filter", 0, 0, WINEVENT_OUTOFCONTEXT, false, true },
        { "own process", ownProcess, 0, WINEVENT_OUTOFCONTEXT, false, true },
        { "other process filtered out", ownProcess, 0, WINEVENT_OUTOFCONTEXT, true, false },
        { "the other process", foreignProcess, 0, WINEVENT_OUTOFCONTEXT, true, true },
        { "own thread", 0, ownThread, WINEVENT_OUTOFCONTEXT, false, true },
        { "another thread", 0, ownThread + 1, WINEVENT_OUTOFCONTEXT, false, false },
        { "skip own process", 0, 0, WINEVENT_SKIPOWNPROCESS, false, false },
        { "skip own process, other process", 0, 0, WINEVENT_SKIPOWNPROCESS, true, true },
        { "skip own thread", 0, 0, WINEVENT_SKIPOWNTHREAD, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWINEVENTHOOK hook = SetWinEventHook(
            EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &LogWinEvent, c.processFilter, c.threadFilter, c.flags);
        ASSERT_NE(hook, nullptr);
        HWND window = c.foreign ? foreignWindow.Get() : ownWindow.Get();
        Win32Compat::Internal::RaiseWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
        PumpPending();
        const std::vector<DeliveredWinEvent> events = TakeWinEvents();
        EXPECT_EQ(events.size(), c.delivered ? 1u : 0u);
        if (!events.empty()) {
            EXPECT_EQ(events[0].window, window);
            EXPECT_EQ(events[0].eventThread, ownThread);
        }
        EXPECT_TRUE(UnhookWinEvent(hook));
    }
}

TEST_F(WinEventHooksTest, DestroyedWindowIsReportedToTheHookOfItsProcessAndThread)
{
    TestWindows::TestWindowLog log;
    std::promise<std::pair<HWND, DWORD>> created;
    std::promise<void> destroy;
    std::thread owner([&] {
        HWND window = TestWindows::CreateLoggingWindow(log);
        created.set_value({ window, GetCurrentThreadId() });
        destroy.get_future().wait();
        DestroyWindow(window);
    });
    const auto [window, ownerThread] = created.get_future().get();
    constexpr DWORD foreignProcess = 0x7FFF0002;
    Win32Compat::Testing::SetWindowProcessId(window, foreignProcess);
    HWINEVENTHOOK watching = SetWinEventHook(
        EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, &LogWinEvent, foreignProcess, ownerThread, WINEVENT_OUTOFCONTEXT);
    HWINEVENTHOOK otherThread = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, &LogWinEvent,
        foreignProcess, ownerThread + 1, WINEVENT_OUTOFCONTEXT);
    HWINEVENTHOOK removedFirst = SetWinEventHook(
        EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, &LogWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    destroy.set_value();
    owner.join();
    // Removed while its event waits in the queue: never delivered.
    EXPECT_TRUE(UnhookWinEvent(removedFirst));
    PumpPending();
    const std::vector<DeliveredWinEvent> events = TakeWinEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].hook, watching);
    EXPECT_EQ(events[0].window, window);
    EXPECT_EQ(events[0].objectId, OBJID_WINDOW);
    EXPECT_EQ(events[0].childId, CHILDID_SELF);
    EXPECT_EQ(events[0].eventThread, ownerThread);
    UnhookWinEvent(watching);
    UnhookWinEvent(otherThread);
}

TEST_F(WinEventHooksTest, SetWinEventHookRefusesWhatWindowsRefuses)
{
    struct Case {
        const char* name;
        DWORD eventMin;
        DWORD eventMax;
        WINEVENTPROC procedure;
        DWORD flags;
        DWORD error;
    };
    const Case cases[] = {
        { "no procedure", EVENT_MIN, EVENT_MAX, nullptr, WINEVENT_OUTOFCONTEXT, ERROR_INVALID_FILTER_PROC },
        { "reversed range", EVENT_OBJECT_DESTROY, EVENT_SYSTEM_FOREGROUND, &LogWinEvent, WINEVENT_OUTOFCONTEXT,
            ERROR_INVALID_HOOK_FILTER },
        { "in context without module", EVENT_MIN, EVENT_MAX, &LogWinEvent, WINEVENT_INCONTEXT, ERROR_HOOK_NEEDS_HMOD },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(SetWinEventHook(c.eventMin, c.eventMax, nullptr, c.procedure, 0, 0, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &LogWinEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(UnhookWinEvent(hook));
    EXPECT_FALSE(UnhookWinEvent(hook));
}

} // namespace
