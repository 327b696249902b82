/*
 * Exercises low-level mouse and keyboard hooks by injecting input and checking what the hook
 * procedures saw, on which thread and in what order, and whether the input took effect. The
 * procedures write to one recorder, reached through a global pointer that the fixture sets and
 * clears, and then either answer through the test's function or pass the event on.
 * LowLevelHookThread supplies threads that install a hook and pump messages until they are
 * destroyed. Injection waits for the hooks, so tests can inspect the record straight after it,
 * under the recorder's mutex. A last test covers finding a module from a code address.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The record is copied by value because lParam points at data meant for the duration of the hook
// call. cursorDuringHook is sampled inside the hook, to compare with the position after it.
struct SeenMouseEvent {
    DWORD threadId = 0;
    WPARAM message = 0;
    MSLLHOOKSTRUCT record {};
    POINT cursorDuringHook {};
};

struct SeenKeyEvent {
    DWORD threadId = 0;
    WPARAM message = 0;
    KBDLLHOOKSTRUCT record {};
};

// What the hooks of one test saw and how they answer. Hook procedures are
// plain functions, so the current test's record is reached through a global.
struct LowLevelHookRecorder {
    // Guards the fields below, which hook threads write while the test thread reads or changes
    // them.
    std::mutex mutex;
    std::vector<SeenMouseEvent> mouse;
    std::vector<SeenKeyEvent> keys;
    // Names of the hooks in the order they were called, across threads.
    std::vector<std::string> order;
    // When empty, hooks pass the event on; a nonzero return swallows it.
    std::function<LRESULT(const char* name, int code, WPARAM, LPARAM)> answer;
};
// Must point at a live recorder for as long as a hook can run, since the procedures dereference it
// without a check.
LowLevelHookRecorder* lowLevelHookRecorder = nullptr;

LRESULT AnswerLowLevelHook(const char* name, int code, WPARAM wParam, LPARAM lParam)
{
    // The function is copied under the lock and called after it is released. It may call
    // CallNextHookEx, which can run another hook that takes the same mutex; holding the lock
    // across that call would deadlock.
    std::function<LRESULT(const char*, int, WPARAM, LPARAM)> answer;
    {
        std::lock_guard lock(lowLevelHookRecorder->mutex);
        lowLevelHookRecorder->order.push_back(name);
        answer = lowLevelHookRecorder->answer;
    }
    if (answer)
        return answer(name, code, wParam, lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Saves the event before asking for an answer, so swallowed events are recorded too. The lock is
// confined to its own block because AnswerLowLevelHook locks the same non-recursive mutex again.
LRESULT RecordingMouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    SeenMouseEvent seen;
    seen.threadId = GetCurrentThreadId();
    seen.message = wParam;
    seen.record = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    GetCursorPos(&seen.cursorDuringHook);
    {
        std::lock_guard lock(lowLevelHookRecorder->mutex);
        lowLevelHookRecorder->mouse.push_back(seen);
    }
    return AnswerLowLevelHook("mouse", code, wParam, lParam);
}

// Leaves a trace in order but not in mouse, so tests with two mouse hooks can tell them apart by
// name.
LRESULT SecondMouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    return AnswerLowLevelHook("second", code, wParam, lParam);
}

LRESULT RecordingKeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    SeenKeyEvent seen { GetCurrentThreadId(), wParam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam) };
    {
        std::lock_guard lock(lowLevelHookRecorder->mutex);
        lowLevelHookRecorder->keys.push_back(seen);
    }
    return AnswerLowLevelHook("key", code, wParam, lParam);
}

// A thread that installs hooks and pumps as a hook thread does: it sleeps in
// MsgWaitForMultipleObjectsEx with every input kind in the mask, and runs
// its hooks only while it looks at its queue.
class LowLevelHookThread {
public:
    // Returns once install has run on the new thread, so the hook is in place before a test
    // injects anything. With startPumping false the thread then stays parked with its hook
    // installed, which plays the part of a hook owner that does not respond.
    explicit LowLevelHookThread(std::function<void()> install, bool startPumping = true)
    {
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::promise<DWORD> started;
        auto ready = started.get_future();
        thread = std::thread([this, install = std::move(install), &started] {
            MSG message {};
            // On Windows the first look at the queue makes the system create one for the thread;
            // this one removes nothing.
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            install();
            started.set_value(GetCurrentThreadId());
            // Parks the thread until StartPumping is called; the hook is installed by now but
            // cannot run yet.
            pumping.get_future().wait();
            for (;;) {
                // MWMO_INPUTAVAILABLE makes the wait return for input that is already queued and
                // was seen before, which it would otherwise sleep on.
                const DWORD result = MsgWaitForMultipleObjectsEx(
                    1, &stopEvent, INFINITE, QS_ALLINPUT | QS_TOUCH | QS_POINTER, MWMO_INPUTAVAILABLE);
                // With one handle in the wait, WAIT_OBJECT_0 is the stop event and WAIT_OBJECT_0 +
                // 1 means input. The loop ends on the stop event and also on a failed wait.
                if (result != WAIT_OBJECT_0 + 1)
                    break;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
            }
            // Runs on the thread that installed the hook. It is read after the loop ends, so the
            // owner can still set it once the constructor has returned.
            if (uninstall)
                uninstall();
        });
        threadId = ready.get();
        if (startPumping)
            StartPumping();
    }
    ~LowLevelHookThread()
    {
        // A parked thread must be let go first, or it would not reach the wait that sees the stop
        // event and join would hang. The handle is closed after the join because the thread waits
        // on it until then.
        StartPumping();
        SetEvent(stopEvent);
        thread.join();
        CloseHandle(stopEvent);
    }
    // Copying is ruled out because the running thread holds this object's address.
    LowLevelHookThread(const LowLevelHookThread&) = delete;
    LowLevelHookThread& operator=(const LowLevelHookThread&) = delete;

    void StartPumping()
    {
        // A second set_value on the same promise would throw, and the destructor calls this even
        // when the constructor or a test already has. The exchange lets the first caller through
        // and no other.
        if (!pumpingStarted.exchange(true))
            pumping.set_value();
    }

    DWORD threadId = 0;
    std::function<void()> uninstall;

private:
    HANDLE stopEvent = nullptr;
    std::promise<void> pumping;
    std::atomic<bool> pumpingStarted { false };
    std::thread thread;
};

HINSTANCE HookModule()
{
    return GetModuleHandleW(nullptr);
}

class LowLevelHooksTest : public ::testing::Test {
protected:
    LowLevelHooksTest()
    {
        Win32Compat::Testing::ResetState();
        lowLevelHookRecorder = &hooks;
    }
    ~LowLevelHooksTest() override
    {
        // The hook threads are locals of the test bodies, so they are joined before this runs. A
        // hook called after this point would dereference a null recorder.
        lowLevelHookRecorder = nullptr;
        Win32Compat::Testing::ResetState();
    }

    // Installs a hook on its own thread; removed when the test ends.
    std::unique_ptr<LowLevelHookThread> HookOnThread(int type, HOOKPROC procedure, bool startPumping = true)
    {
        // Shared between the two lambdas: the hook thread stores the handle during install and
        // reads it again in uninstall, long after this function has returned.
        auto handle = std::make_shared<HHOOK>(nullptr);
        auto thread = std::make_unique<LowLevelHookThread>(
            [=] { *handle = SetWindowsHookExW(type, procedure, HookModule(), 0); }, startPumping);
        // Can be read here because the LowLevelHookThread constructor waits until install has
        // finished.
        EXPECT_NE(*handle, nullptr);
        thread->uninstall = [handle] { UnhookWindowsHookEx(*handle); };
        return thread;
    }

    LowLevelHookRecorder hooks;
};

TEST_F(LowLevelHooksTest, SetWindowsHookExRefusesWhatWindowsRefuses)
{
    struct Case {
        const char* name;
        int hookId;
        HOOKPROC procedure;
        bool withModule;
        DWORD threadId;
        DWORD error;
    };
    // Apart from the last, each row breaks one rule and names the error for it. The last asks for
    // a hook type that Windows has but this layer does not offer, so it expects a different error
    // from the unknown type 99.
    const Case cases[] = {
        { "unknown hook type", 99, &RecordingMouseHook, true, 0, ERROR_INVALID_HOOK_FILTER },
        { "no procedure", WH_MOUSE_LL, nullptr, true, 0, ERROR_INVALID_FILTER_PROC },
        { "low-level hook on one thread", WH_MOUSE_LL, &RecordingMouseHook, true, GetCurrentThreadId(),
            ERROR_GLOBAL_ONLY_HOOK },
        { "global hook without module", WH_KEYBOARD_LL, &RecordingKeyHook, false, 0, ERROR_HOOK_NEEDS_HMOD },
        { "hook type not offered", 3 /* WH_GETMESSAGE */, &RecordingMouseHook, true, 0, ERROR_CALL_NOT_IMPLEMENTED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(SetWindowsHookExW(c.hookId, c.procedure, c.withModule ? HookModule() : nullptr, c.threadId), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &RecordingMouseHook, HookModule(), 0);
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    // Clears the error so that the value checked below must come from the second removal, which
    // fails because the handle is already used up.
    SetLastError(0);
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
}

TEST_F(LowLevelHooksTest, MouseHookRunsOnItsInstallingThreadBeforeTheCursorMoves)
{
    Win32Compat::Testing::SetCursorPosition(POINT { 5, 6 });
    // Fixes the input clock, so the time in the record can be compared exactly.
    Win32Compat::Testing::SetInputClock(4242);
    auto thread = HookOnThread(WH_MOUSE_LL, &RecordingMouseHook);

    EXPECT_TRUE(Win32Compat::Testing::InjectMouseMove(300, 200));
    // The X button's number travels in the high word of mouseData, so the check below shifts it
    // back by 16.
    EXPECT_TRUE(Win32Compat::Testing::InjectMouseButton(WM_XBUTTONDOWN, static_cast<DWORD>(XBUTTON2) << 16));

    // The input waited for the hook: what it saw is there already.
    std::lock_guard lock(hooks.mutex);
    ASSERT_EQ(hooks.mouse.size(), 2u);
    const SeenMouseEvent& move = hooks.mouse[0];
    EXPECT_EQ(move.threadId, thread->threadId);
    EXPECT_EQ(move.message, WM_MOUSEMOVE);
    EXPECT_EQ(move.record.pt.x, 300);
    EXPECT_EQ(move.record.pt.y, 200);
    EXPECT_EQ(move.record.time, 4242u);
    EXPECT_EQ(move.record.flags, 0u) << "hardware input is not injected";
    EXPECT_EQ(move.cursorDuringHook.x, 5) << "the cursor moves only once the hooks let the move pass";
    const SeenMouseEvent& press = hooks.mouse[1];
    EXPECT_EQ(press.message, WM_XBUTTONDOWN);
    EXPECT_EQ(press.record.mouseData >> 16, XBUTTON2);
    // The press has no position of its own and reports the cursor where the earlier move left it.
    EXPECT_EQ(press.record.pt.x, 300);
    POINT cursor {};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 300);
    EXPECT_EQ(cursor.y, 200);
    EXPECT_NE(GetAsyncKeyState(0x06 /* VK_XBUTTON2 */) & 0x8000, 0);
}

TEST_F(LowLevelHooksTest, NewestHookDecidesAndCallNextHookExRunsTheRest)
{
    // Installation order matters: the hook installed last is asked first.
    auto older = HookOnThread(WH_MOUSE_LL, &RecordingMouseHook);
    auto newer = HookOnThread(WH_MOUSE_LL, &SecondMouseHook);
    Win32Compat::Testing::SetCursorPosition(POINT { 1, 1 });

    // Passing on: both run, newest first, and the move happens.
    EXPECT_TRUE(Win32Compat::Testing::InjectMouseMove(10, 10));
    {
        std::lock_guard lock(hooks.mutex);
        EXPECT_EQ(hooks.order, (std::vector<std::string> { "second", "mouse" }));
        hooks.order.clear();
        // The newest swallows without calling on: the older one never hears of it.
        hooks.answer = [](const char* name, int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // A nonzero return swallows the event. Because this hook does not call CallNextHookEx,
            // order holds "second" alone.
            if (std::string(name) == "second")
                return 1;
            return CallNextHookEx(nullptr, code, wParam, lParam);
        };
    }
    EXPECT_FALSE(Win32Compat::Testing::InjectMouseMove(20, 20));
    {
        std::lock_guard lock(hooks.mutex);
        EXPECT_EQ(hooks.order, (std::vector<std::string> { "second" }));
        hooks.order.clear();
        // The older one swallows what the newer passes on: the answer comes back through CallNextHookEx.
        hooks.answer = [](const char* name, int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // Here the newer hook passes the event on and returns what CallNextHookEx gives it, so
            // the older hook's 1 reaches the injector and the press is dropped.
            if (std::string(name) == "mouse")
                return 1;
            return CallNextHookEx(nullptr, code, wParam, lParam);
        };
    }
    EXPECT_FALSE(Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN));
    EXPECT_EQ(GetAsyncKeyState(0x01 /* VK_LBUTTON */), 0) << "a swallowed press leaves the button up";
    POINT cursor {};
    GetCursorPos(&cursor);
    // The move to 10 passed and the one to 20 was swallowed, so 10 remains.
    EXPECT_EQ(cursor.x, 10) << "a swallowed move leaves the cursor";
}

TEST_F(LowLevelHooksTest, HookThatDoesNotAnswerInTimeIsPassedOverAndNeverRunsLate)
{
    // Set before any input, to 50 milliseconds, so that the wait for the stuck hook stays short.
    Win32Compat::Testing::SetRegistryDword(u"Control Panel\\Desktop", u"LowLevelHooksTimeout", 50);
    auto answering = HookOnThread(WH_MOUSE_LL, &RecordingMouseHook);
    // Installed last and not pumping, so it is asked first and lets its time run out.
    auto stuck = HookOnThread(WH_MOUSE_LL, &SecondMouseHook, false);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Win32Compat::Testing::InjectMouseMove(40, 50));
    // Far above the 50 milliseconds, to leave room for a slow machine while still catching a wait
    // without end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    {
        std::lock_guard lock(hooks.mutex);
        EXPECT_EQ(hooks.order, (std::vector<std::string> { "mouse" })) << "the next hook still gets the event";
    }
    // The stuck thread comes back: the event it missed is not handed to it after the fact.
    stuck->StartPumping();
    EXPECT_TRUE(Win32Compat::Testing::InjectMouseMove(41, 50));
    std::lock_guard lock(hooks.mutex);
    // The first "mouse" belongs to the first move, and "second", "mouse" to the next one. A late
    // run of the missed event would add another "second".
    EXPECT_EQ(hooks.order, (std::vector<std::string> { "mouse", "second", "mouse" }));
}

TEST_F(LowLevelHooksTest, HookOfTheInjectingThreadRunsWhileItWaits)
{
    // Installed on the test thread itself, which does not pump. The injection has to run the hook
    // while it waits, or the thread would be waiting for itself.
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &RecordingKeyHook, HookModule(), 0);
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(Win32Compat::Testing::InjectKey(0x41, true));
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    std::lock_guard lock(hooks.mutex);
    ASSERT_EQ(hooks.keys.size(), 1u);
    EXPECT_EQ(hooks.keys[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(hooks.keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(hooks.keys[0].record.vkCode, 0x41u);
}

TEST_F(LowLevelHooksTest, HookOfAThreadBlockedInGetMessageWakesIt)
{
    std::promise<DWORD> started;
    std::thread thread([&] {
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &RecordingKeyHook, HookModule(), 0);
        // Signalled after the hook is installed, so the injection cannot come too early.
        started.set_value(GetCurrentThreadId());
        MSG message {};
        // No message is posted before WM_QUIT, so the hook has to run from inside the blocked
        // GetMessageW. WM_QUIT makes it return 0 and ends the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        UnhookWindowsHookEx(hook);
    });
    const DWORD threadId = started.get_future().get();
    EXPECT_TRUE(Win32Compat::Testing::InjectKey(0x42, true));
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    thread.join();
    std::lock_guard lock(hooks.mutex);
    ASSERT_EQ(hooks.keys.size(), 1u);
    EXPECT_EQ(hooks.keys[0].threadId, threadId);
}

TEST_F(LowLevelHooksTest, KeyRecordsCarryTheFlagsOfTheirMoment)
{
    auto thread = HookOnThread(WH_KEYBOARD_LL, &RecordingKeyHook);
    Win32Compat::Testing::InjectKey(0xA4 /* VK_LMENU */, true);
    Win32Compat::Testing::InjectKey(0x46, true);
    Win32Compat::Testing::InjectKey(0x46, false);
    Win32Compat::Testing::InjectKey(0xA4, false);
    INPUT injected {};
    injected.type = INPUT_KEYBOARD;
    injected.ki.wVk = 0x2E; // VK_DELETE
    injected.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    injected.ki.dwExtraInfo = 77;
    EXPECT_EQ(SendInput(1, &injected, sizeof(INPUT)), 1u);

    struct Case {
        WPARAM message;
        DWORD vkCode;
        DWORD flags;
    };
    // ALTDOWN tells whether Alt was down before the event: the press of Alt itself has flags 0,
    // while its release still carries the flag. Delete comes after that release, so it is a plain
    // WM_KEYDOWN, and SendInput marks it as injected where InjectKey does not.
    const Case expected[] = {
        { WM_SYSKEYDOWN, 0xA4, 0 },
        { WM_SYSKEYDOWN, 0x46, LLKHF_ALTDOWN },
        { WM_SYSKEYUP, 0x46, LLKHF_ALTDOWN | LLKHF_UP },
        { WM_SYSKEYUP, 0xA4, LLKHF_ALTDOWN | LLKHF_UP },
        { WM_KEYDOWN, 0x2E, LLKHF_INJECTED | LLKHF_EXTENDED },
    };
    std::lock_guard lock(hooks.mutex);
    // Stops the test on a wrong count, since the loop and the check of entry 4 index into keys.
    ASSERT_EQ(hooks.keys.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hooks.keys[i].message, expected[i].message);
        EXPECT_EQ(hooks.keys[i].record.vkCode, expected[i].vkCode);
        EXPECT_EQ(hooks.keys[i].record.flags, expected[i].flags);
    }
    EXPECT_EQ(hooks.keys[4].record.dwExtraInfo, 77u);
}

TEST_F(LowLevelHooksTest, KeyStateFollowsTheInputThatGotPast)
{
    struct Step {
        UINT key;
        bool down;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int query;
        SHORT asyncState;
        SHORT threadState;
    };
    // Bit 0x8000 means the key is down, and bit 1 of the thread state is the toggle, which flips
    // on a press but not on a repeat. Two full presses of 0x14 therefore end at 0, while down
    // twice without a release gives 0x8001. 0x141 shares its low byte with the held key 0x41 and
    // must still read 0, so the code is not cut to a byte.
    const Case cases[] = {
        { "nothing pressed", {}, 0x41, 0, 0 },
        { "held key", { { 0x41, true } }, 0x41, SHORT(0x8000), SHORT(0x8001) },
        { "released key stays toggled", { { 0x41, true }, { 0x41, false } }, 0x41, 0, 1 },
        { "second press untoggles", { { 0x14, true }, { 0x14, false }, { 0x14, true }, { 0x14, false } }, 0x14, 0, 0 },
        { "repeat does not toggle", { { 0x14, true }, { 0x14, true } }, 0x14, SHORT(0x8000), SHORT(0x8001) },
        { "right shift holds shift", { { 0xA1, true } }, 0x10, SHORT(0x8000), SHORT(0x8001) },
        { "generic control holds left control", { { 0x11, true } }, 0xA2, SHORT(0x8000), SHORT(0x8001) },
        { "left shift does not hold right shift", { { 0xA0, true } }, 0xA1, 0, 0 },
        { "out of range key", { { 0x41, true } }, 0x141, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held and toggled keys would otherwise carry over into the next row.
        Win32Compat::Testing::ResetInput();
        for (const Step& step : c.steps)
            Win32Compat::Testing::InjectKey(step.key, step.down);
        EXPECT_EQ(GetAsyncKeyState(c.query), c.asyncState);
        EXPECT_EQ(GetKeyState(c.query), c.threadState);
    }

    // A swallowed key changes nothing.
    Win32Compat::Testing::ResetInput();
    // Set before the hook thread exists, so the mutex is not needed.
    hooks.answer = [](const char*, int, WPARAM, LPARAM) -> LRESULT { return 1; };
    auto thread = HookOnThread(WH_KEYBOARD_LL, &RecordingKeyHook);
    EXPECT_FALSE(Win32Compat::Testing::InjectKey(0x41, true));
    EXPECT_EQ(GetAsyncKeyState(0x41), 0);
}

TEST_F(LowLevelHooksTest, SendInputMovesInNormalisedAndRelativeCoordinates)
{
    Win32Compat::Testing::SimulatedDisplay primary;
    primary.deviceName = u"\\\\.\\DISPLAY1";
    primary.monitorRect = RECT { 0, 0, 1920, 1080 };
    primary.workRect = primary.monitorRect;
    primary.primary = true;
    Win32Compat::Testing::SetDisplays({ primary });
    auto thread = HookOnThread(WH_MOUSE_LL, &RecordingMouseHook);

    INPUT inputs[2] {};
    inputs[0].type = INPUT_MOUSE;
    // Absolute coordinates span the display in 65536 steps: 32768 * 1920 / 65536 = 960, and 65535
    // * 1080 / 65536 = 1079.98, cut to 1079.
    inputs[0].mi.dx = 32768;
    inputs[0].mi.dy = 65535;
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    inputs[0].mi.dwExtraInfo = 9;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dx = -10;
    inputs[1].mi.dy = 5;
    inputs[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
    EXPECT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);

    SetLastError(0);
    // The size argument must match INPUT exactly. The call is refused as a whole, and the count of
    // four records below confirms that it sent nothing.
    EXPECT_EQ(SendInput(1, inputs, sizeof(INPUT) - 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    struct Case {
        WPARAM message;
        LONG x;
        LONG y;
    };
    // An input that holds both a move and a button gives two records, the move first. The relative
    // step adds to the last position: 960 - 10 = 950 and 1079 + 5 = 1084. That lies below the
    // display's last row, so the hook sees the position before any clipping.
    const Case expected[] = {
        { WM_MOUSEMOVE, 960, 1079 },
        { WM_LBUTTONDOWN, 960, 1079 },
        { WM_MOUSEMOVE, 950, 1084 },
        { WM_LBUTTONUP, 950, 1084 },
    };
    std::lock_guard lock(hooks.mutex);
    ASSERT_EQ(hooks.mouse.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hooks.mouse[i].message, expected[i].message);
        EXPECT_EQ(hooks.mouse[i].record.pt.x, expected[i].x);
        EXPECT_EQ(hooks.mouse[i].record.pt.y, expected[i].y);
        EXPECT_EQ(hooks.mouse[i].record.flags, LLMHF_INJECTED);
    }
    EXPECT_EQ(hooks.mouse[0].record.dwExtraInfo, 9u);
}

TEST(GetModuleHandleExW, FindsTheProgramFromAnAddressOfItsCode)
{
    // Starts as a value that is no module, so the comparison shows that the call wrote the result.
    HMODULE module = reinterpret_cast<HMODULE>(1);
    // With the FROM_ADDRESS flag the name parameter is taken as an address inside the module,
    // hence the cast from a function pointer.
    const auto* address = reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&RecordingMouseHook));
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, address, &module));
    EXPECT_EQ(module, GetModuleHandleW(nullptr));

    // Heap memory belongs to no module, so the lookup has to fail, and it must also clear the
    // valid handle left in module by the first call.
    const auto heap = std::make_unique<char16_t[]>(64);
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, heap.get(), &module));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(module, nullptr);

    SetLastError(0);
    // Pinning a module and leaving its reference count unchanged contradict each other, so the
    // pair is refused.
    EXPECT_FALSE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetModuleHandleExW(0, nullptr, nullptr));
}

} // namespace
