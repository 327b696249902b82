/*
 * Works out when the next frame tick is due and delivers it as a window message.
 * ComputeFrameTiming gathers the compositor's and the counter's readings, and FrameTimingFromClock
 * turns them into a due time that suits Arm. Arm starts a one-shot timer with a thread-pool wait,
 * whose callback posts FrameTickMessage. Every tick needs a fresh Arm, and the clock still reports
 * itself armed after firing until Disarm frees the handles.
 */
#include "tovalin/win32/Win32FrameClock.h"

#include <algorithm>
#include <cmath>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr std::int64_t HundredNanosecondsPerSecond = 10'000'000;
// The due time stays between 3 ms (the ceiling of 2.0833 ms, an eighth of
// a 60 Hz refresh past the blank) and 33 ms (two 60 Hz refreshes).
constexpr double MinimumDueMilliseconds = 2.0833333333333335;
constexpr std::int64_t MaximumDueTime = 330'000;
// The timer is never set for less than a millisecond.
constexpr std::int64_t MinimumTimerDueTime = 10'000;

std::int64_t ToHundredNanoseconds(std::int64_t ticks, std::int64_t frequency)
{
    // The product is formed in 128 bits because a large tick count times ten million would
    // overflow 64. The division drops any fraction.
    const __int128 value = static_cast<__int128>(ticks) * HundredNanosecondsPerSecond / frequency;
    return value > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(value);
}

bool IsPositiveMilliseconds(std::int64_t ticks, std::int64_t frequency)
{
    const double milliseconds = static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency);
    return std::isfinite(milliseconds) && milliseconds > 0.0;
}

} // namespace

std::optional<FrameTiming> FrameTimingFromClock(
    std::int64_t now, std::int64_t frequency, std::int64_t lastVerticalBlank, std::int64_t refreshPeriod)
{
    // Rejecting zero and negative values here protects the divisions and the remainder below.
    if (now < 0 || frequency <= 0 || refreshPeriod <= 0 || !IsPositiveMilliseconds(refreshPeriod, frequency))
        return std::nullopt;
    std::int64_t delay = refreshPeriod;
    // A blank more than two seconds old says nothing of the next one.
    if (now >= lastVerticalBlank && now - lastVerticalBlank <= 2 * frequency) {
        // At 10,000,000 ticks a second with a period of 166,667, a blank 400,000 ticks ago is
        // 66,666 into the current refresh, so 100,001 ticks remain.
        delay = refreshPeriod - (now - lastVerticalBlank) % refreshPeriod;
        // A blank less than half a millisecond away is skipped for the one after it: 1,667 ticks
        // left becomes 168,334.
        if (delay < std::max<std::int64_t>(1, frequency / 2000))
            delay += refreshPeriod;
    }
    if (!IsPositiveMilliseconds(delay, frequency))
        return std::nullopt;
    const std::int64_t floor = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(MinimumDueMilliseconds)))
        * 10'000;
    FrameTiming timing;
    // Only the due time is clamped. A 416,667-tick wait at that frequency is cut to 330,000, while
    // refreshPeriod still reports the true length.
    timing.dueTime = std::clamp(ToHundredNanoseconds(delay, frequency), floor, MaximumDueTime);
    timing.refreshPeriod = ToHundredNanoseconds(refreshPeriod, frequency);
    return timing;
}

std::optional<FrameTiming> ComputeFrameTiming()
{
    BOOL enabled = FALSE;
    if (FAILED(DwmIsCompositionEnabled(&enabled)) || !enabled)
        return std::nullopt;
    DWM_TIMING_INFO info {};
    // The size must be filled in before the call, as the compositor uses it to check the
    // structure.
    info.cbSize = sizeof(DWM_TIMING_INFO);
    if (FAILED(DwmGetCompositionTimingInfo(nullptr, &info)))
        return std::nullopt;
    LARGE_INTEGER now {};
    LARGE_INTEGER frequency {};
    if (!QueryPerformanceCounter(&now) || !QueryPerformanceFrequency(&frequency))
        return std::nullopt;
    // These counters are unsigned; a larger value would turn negative in the casts below.
    if (info.qpcRefreshPeriod > static_cast<QPC_TIME>(INT64_MAX) || info.qpcVBlank > static_cast<QPC_TIME>(INT64_MAX))
        return std::nullopt;
    return FrameTimingFromClock(now.QuadPart, frequency.QuadPart, static_cast<std::int64_t>(info.qpcVBlank),
        static_cast<std::int64_t>(info.qpcRefreshPeriod));
}

void FrameTickWaitCallback(PVOID context, BOOLEAN)
{
    // Posting returns without waiting for the UI thread. A blocking send could deadlock with
    // Disarm(true), which waits there for this callback.
    if (context != nullptr)
        PostMessageW(static_cast<HWND>(context), FrameTickMessage, 0, 0);
}

std::int32_t Win32FrameClock::Arm(HWND window, std::int64_t dueTime)
{
    // The earlier tick is dropped first, so a failed Arm leaves the clock disarmed.
    Disarm(true);
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // Systems without high-resolution timers take a standard one.
    if (timer == nullptr)
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (timer == nullptr)
        return TimerUnavailable;
    LARGE_INTEGER due {};
    // A negative due time is relative to now; a positive one would be an absolute date. A dueTime
    // of 0 becomes -10,000, one millisecond.
    due.QuadPart = -std::max(dueTime, MinimumTimerDueTime);
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        CloseHandle(timer);
        return TimerUnavailable;
    }
    HANDLE wait = nullptr;
    if (!RegisterWaitForSingleObject(
            &wait, timer, &FrameTickWaitCallback, window, INFINITE, WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD)) {
        CancelWaitableTimer(timer);
        CloseHandle(timer);
        return TimerUnavailable;
    }
    // The members are set only once every step has succeeded; the failure paths above close the
    // timer themselves.
    m_timer = timer;
    m_wait = wait;
    return Armed;
}

void Win32FrameClock::Disarm(bool waitForCallback) noexcept
{
    // The wait must be gone before its timer handle is closed below, because closing a handle that
    // is still being waited on is undefined.
    if (m_wait != nullptr)
        UnregisterWaitEx(m_wait, waitForCallback ? INVALID_HANDLE_VALUE : nullptr);
    m_wait = nullptr;
    if (m_timer != nullptr) {
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
    }
    m_timer = nullptr;
}

} // namespace Tovalin::Platform::Win32
