// Window and thread timers: WM_TIMER's low priority, one pending WM_TIMER per
// timer, timer procedures, KillTimer, and waking an idle wait.

#include "Conformance.h"

#include <chrono>
#include <thread>

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformanceTimers");
int procedureTimerCalls = 0;
UINT_PTR procedureTimerId = 0;
HWND procedureTimerWindow = nullptr;

void CALLBACK CountingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD)
{
    if (message != WM_TIMER)
        return;
    ++procedureTimerCalls;
    procedureTimerId = id;
    procedureTimerWindow = window;
}

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void DrainQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// Takes the next message, waiting at most `milliseconds`; false when none came.
bool NextMessage(MSG& message, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return true;
        Pause(1);
    }
    return false;
}

int CountTimerMessages(HWND window, UINT_PTR id)
{
    int count = 0;
    MSG message;
    while (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        if (message.wParam == id)
            ++count;
    }
    return count;
}

void CheckWindowTimer(HWND window)
{
    DrainQueue();
    // For a window timer only a nonzero result is documented, not the id.
    Check("set_timer_for_window_succeeds", SetTimer(window, 17, 20, nullptr) != 0, "SetTimer returned 0");
    MSG message {};
    bool got = false;
    for (int attempt = 0; attempt < 100 && !got; ++attempt)
        got = NextMessage(message, 50) && message.message == WM_TIMER;
    Check("window_timer_posts_wm_timer", got && message.hwnd == window && message.wParam == 17,
        "no WM_TIMER for the window and id arrived");

    // Let the timer fall due several times over, then post: the posted
    // message comes first and the timer has only one WM_TIMER pending.
    Pause(150);
    PostMessageW(window, WM_APP, 0, 0);
    got = NextMessage(message, 1000);
    Check("posted_message_comes_before_wm_timer", got && message.message == WM_APP,
        "WM_TIMER came before a posted message");
    CheckEqual("elapsed_timer_has_one_wm_timer_pending", static_cast<unsigned long long>(CountTimerMessages(window, 17)), 1);

    Check("set_timer_again_for_same_id_succeeds", SetTimer(window, 17, 10000, nullptr) != 0, "SetTimer returned 0");
    DrainQueue();
    Pause(100);
    CheckEqual("replaced_timer_uses_new_interval", static_cast<unsigned long long>(CountTimerMessages(window, 17)), 0);

    Check("kill_timer_succeeds", KillTimer(window, 17) != FALSE, "KillTimer returned FALSE");
    Check("kill_timer_twice_fails", KillTimer(window, 17) == FALSE, "KillTimer of a killed timer returned TRUE");
}

void CheckKilledTimerStops(HWND window)
{
    DrainQueue();
    // Killed well before it falls due: KillTimer leaves a WM_TIMER already
    // posted in the queue, so the timer must not have elapsed yet.
    SetTimer(window, 18, 200, nullptr);
    Pause(10);
    KillTimer(window, 18);
    Pause(300);
    CheckEqual("killed_timer_posts_no_wm_timer", static_cast<unsigned long long>(CountTimerMessages(window, 18)), 0);
}

void CheckTimerProcedure(HWND window)
{
    DrainQueue();
    procedureTimerCalls = 0;
    Check("set_timer_with_procedure_succeeds", SetTimer(window, 19, 20, CountingTimerProc) != 0, "SetTimer returned 0");
    for (int attempt = 0; attempt < 100 && procedureTimerCalls == 0; ++attempt) {
        MSG message;
        if (NextMessage(message, 50))
            DispatchMessageW(&message);
    }
    Check("dispatch_calls_timer_procedure", procedureTimerCalls > 0 && procedureTimerId == 19 && procedureTimerWindow == window,
        "the timer procedure was not called with the window and id");
    KillTimer(window, 19);
    DrainQueue();
}

void CheckThreadTimer()
{
    DrainQueue();
    UINT_PTR id = SetTimer(nullptr, 0, 20, nullptr);
    Check("thread_timer_gets_new_id", id != 0, "SetTimer(nullptr) returned 0");
    UINT_PTR second = SetTimer(nullptr, 0, 20, nullptr);
    Check("thread_timers_get_distinct_ids", second != 0 && second != id, "a second thread timer reused the id");
    KillTimer(nullptr, second);
    MSG message {};
    bool got = false;
    for (int attempt = 0; attempt < 100 && !got; ++attempt)
        got = NextMessage(message, 50) && message.message == WM_TIMER;
    Check("thread_timer_posts_wm_timer_without_window", got && message.hwnd == nullptr && message.wParam == id,
        "no WM_TIMER with a null window and the id arrived");
    Check("kill_thread_timer_succeeds", KillTimer(nullptr, id) != FALSE, "KillTimer returned FALSE");
    DrainQueue();
}

void CheckIdleWaitWakes(HWND window)
{
    DrainQueue();
    SetTimer(window, 20, 50, nullptr);
    auto started = std::chrono::steady_clock::now();
    DWORD result = MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_TIMER, 0);
    auto elapsed = std::chrono::steady_clock::now() - started;
    CheckEqual("msg_wait_wakes_for_timer", result, WAIT_OBJECT_0);
    Check("msg_wait_wakes_when_timer_falls_due", elapsed >= std::chrono::milliseconds(30) && elapsed < std::chrono::seconds(2),
        "woke much earlier or later than the timer's interval");

    MSG message {};
    auto waitStarted = std::chrono::steady_clock::now();
    BOOL result2 = GetMessageW(&message, window, WM_TIMER, WM_TIMER);
    Check("get_message_returns_due_timer", result2 > 0 && message.wParam == 20 &&
            std::chrono::steady_clock::now() - waitStarted < std::chrono::seconds(2),
        "GetMessageW did not return the timer's WM_TIMER");
    KillTimer(window, 20);
    DrainQueue();
}

} // namespace

int main()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = className;
    HWND window = nullptr;
    if (RegisterClassExW(&windowClass) != 0)
        window = CreateWindowExW(0, className, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        Fail("set_up", "could not register the class or create the window");
        return Finish();
    }
    CheckWindowTimer(window);
    CheckKilledTimerStops(window);
    CheckTimerProcedure(window);
    CheckThreadTimer();
    CheckIdleWaitWakes(window);
    DestroyWindow(window);
    return Finish();
}
