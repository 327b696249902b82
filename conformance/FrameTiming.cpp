// Frame timing: the performance counter, the compositor's timing, waitable
// timers and registered waits on the thread pool.

#include "Conformance.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace Conformance;

namespace {

LARGE_INTEGER Relative(int milliseconds)
{
    LARGE_INTEGER due {};
    due.QuadPart = -static_cast<long long>(milliseconds) * 10000;
    return due;
}

void CheckPerformanceCounter()
{
    LARGE_INTEGER frequency {};
    LARGE_INTEGER first {};
    LARGE_INTEGER second {};
    const BOOL read = QueryPerformanceFrequency(&frequency) && QueryPerformanceCounter(&first);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QueryPerformanceCounter(&second);
    Check("performance_frequency_positive", read != FALSE && frequency.QuadPart > 0, "no frequency");
    Check("performance_counter_advances", second.QuadPart - first.QuadPart >= frequency.QuadPart / 200,
        "the counter advanced less than 5 ms over a 10 ms sleep");
}

void CheckCompositionTiming()
{
    BOOL enabled = FALSE;
    Check("composition_enabled", DwmIsCompositionEnabled(&enabled) == S_OK && enabled != FALSE,
        "DwmIsCompositionEnabled did not report composition");
    DWM_TIMING_INFO info {};
    info.cbSize = sizeof(info) - 4;
    CheckEqual("timing_info_wrong_size_invalid", static_cast<unsigned long long>(DwmGetCompositionTimingInfo(nullptr, &info)),
        static_cast<unsigned long long>(static_cast<unsigned long>(E_INVALIDARG)));
    info.cbSize = sizeof(info);
    HWND desktop = GetDesktopWindow();
    CheckEqual("timing_info_for_a_window_invalid",
        static_cast<unsigned long long>(DwmGetCompositionTimingInfo(desktop, &info)),
        static_cast<unsigned long long>(static_cast<unsigned long>(E_INVALIDARG)));
    LARGE_INTEGER now {};
    const HRESULT result = DwmGetCompositionTimingInfo(nullptr, &info);
    QueryPerformanceCounter(&now);
    Check("timing_info_succeeds", result == S_OK, "DwmGetCompositionTimingInfo failed");
    Check("timing_info_has_a_refresh_period", info.qpcRefreshPeriod > 0, "the refresh period is 0");
    Check("timing_info_last_blank_is_past",
        info.qpcVBlank <= static_cast<unsigned long long>(now.QuadPart), "the vertical blank lies in the future");
    Check("dwm_flush_succeeds", DwmFlush() == S_OK, "DwmFlush failed");
}

void CheckWaitableTimers()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    Check("create_timer", timer != nullptr, "no waitable timer");
    LARGE_INTEGER due = Relative(10);
    Check("unset_timer_unsignalled", WaitForSingleObject(timer, 0) == WAIT_TIMEOUT, "a new timer is signalled");
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    Check("timer_signals_when_due", WaitForSingleObject(timer, 2000) == WAIT_OBJECT_0, "the timer never fired");
    Check("synchronization_timer_resets", WaitForSingleObject(timer, 0) == WAIT_TIMEOUT,
        "a synchronization timer stayed signalled");
    due = Relative(30);
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    CancelWaitableTimer(timer);
    Check("cancelled_timer_never_fires", WaitForSingleObject(timer, 80) == WAIT_TIMEOUT, "a cancelled timer fired");
    CloseHandle(timer);

    HANDLE notification = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    due = Relative(5);
    SetWaitableTimer(notification, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(notification, 2000);
    Check("notification_timer_stays_signalled", WaitForSingleObject(notification, 0) == WAIT_OBJECT_0,
        "a notification timer reset itself");
    CloseHandle(notification);
}

std::atomic<int> callbacks { 0 };
std::atomic<int> timeouts { 0 };

void CALLBACK CountCallback(PVOID context, BOOLEAN timedOut)
{
    if (context != nullptr)
        ++callbacks;
    if (timedOut)
        ++timeouts;
}

void CheckRegisteredWaits()
{
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    HANDLE wait = nullptr;
    int context = 1;
    BOOL registered = RegisterWaitForSingleObject(
        &wait, timer, CountCallback, &context, INFINITE, WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD);
    Check("register_wait", registered != FALSE, "RegisterWaitForSingleObject failed");
    LARGE_INTEGER due = Relative(5);
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    for (int i = 0; i < 200 && callbacks.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CheckEqual("one_shot_wait_calls_back_once", static_cast<unsigned long long>(callbacks.load()), 1);
    Check("unregister_wait_after_callback", UnregisterWaitEx(wait, INVALID_HANDLE_VALUE) != FALSE,
        "UnregisterWaitEx failed");
    CloseHandle(timer);

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    registered = RegisterWaitForSingleObject(&wait, event, CountCallback, nullptr, 10, WT_EXECUTEONLYONCE);
    for (int i = 0; i < 200 && timeouts.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CheckEqual("wait_times_out", static_cast<unsigned long long>(timeouts.load()), 1);
    UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
    CloseHandle(event);
}

} // namespace

int main()
{
    CheckPerformanceCounter();
    CheckCompositionTiming();
    CheckWaitableTimers();
    CheckRegisteredWaits();
    return Finish();
}
