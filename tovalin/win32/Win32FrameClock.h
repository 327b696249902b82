#pragma once

#include "tovalin/platform/win32/compat/Windows.h"

#include <cstdint>
#include <optional>

namespace Tovalin::Platform::Win32 {

// The framework window's frame messages and timers.
// A redraw request a window posts to itself (WM_APP + 452).
inline constexpr UINT RedrawRequestMessage = WM_APP + 452;
// The window message a frame clock's tick arrives as (WM_APP + 453).
inline constexpr UINT FrameTickMessage = WM_APP + 453;
// Paces redraws while the window is in a size or move loop.
inline constexpr UINT_PTR RedrawTimerId = 0xF17F;
inline constexpr UINT RedrawTimerIntervalMs = 16;
// Fires once a hidden window stayed hidden for the trim delay.
inline constexpr UINT_PTR TrimTimerId = 0xF17E;
// Fires once a shown window drew no frame for the trim delay.
inline constexpr UINT_PTR IdleReleaseTimerId = 0xF17D;

// When the next frame tick is due and how long a refresh lasts, both in
// 100-nanosecond units.
struct FrameTiming {
    std::int64_t dueTime = 0;
    std::int64_t refreshPeriod = 0;
};

// The arithmetic of the tick's due time: just past the next vertical blank
// after `now`, all in performance-counter ticks of `frequency` a second.
// None when the numbers cannot describe a clock.
std::optional<FrameTiming> FrameTimingFromClock(
    std::int64_t now, std::int64_t frequency, std::int64_t lastVerticalBlank, std::int64_t refreshPeriod);

// The same from the compositor's timing and the performance counter; none
// when composition or its timing is unavailable.
std::optional<FrameTiming> ComputeFrameTiming();

// Runs on the thread pool's wait thread when a tick's timer fires: only
// posts the tick message to the window given as context.
void FrameTickWaitCallback(PVOID context, BOOLEAN timedOut);

// One armed tick: a high-resolution waitable timer and the thread-pool wait
// on it. Owned and used on the window's UI thread.
class Win32FrameClock {
public:
    enum ArmStatus : std::int32_t {
        Armed = 0,
        TimerUnavailable = 3,
    };

    Win32FrameClock() = default;
    Win32FrameClock(const Win32FrameClock&) = delete;
    Win32FrameClock& operator=(const Win32FrameClock&) = delete;
    ~Win32FrameClock() { Disarm(true); }

    // Posts FrameTickMessage to the window once `dueTime` (100-nanosecond
    // units, at least 1 ms) has passed.
    std::int32_t Arm(HWND window, std::int64_t dueTime);
    // With `waitForCallback`, returns only once a running callback finished;
    // without, the caller knows the callback has already run.
    void Disarm(bool waitForCallback) noexcept;
    bool IsArmed() const noexcept { return m_timer != nullptr; }

private:
    HANDLE m_timer = nullptr;
    HANDLE m_wait = nullptr;
};

} // namespace Tovalin::Platform::Win32
