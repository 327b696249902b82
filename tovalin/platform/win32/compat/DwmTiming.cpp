#include "tovalin/platform/win32/compat/Dwmapi.h"

#include "tovalin/platform/win32/compat/PaintState.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace Win32Compat::Internal {

namespace {

// The last blank at or before `now`, and how many blanks came before it.
std::int64_t LastVerticalBlank(const CompositorClock& clock, std::int64_t now, std::int64_t& count)
{
    const std::int64_t since = now - clock.phase;
    std::int64_t blanks = since / clock.period;
    if (since % clock.period < 0)
        --blanks;
    count = blanks;
    return clock.phase + blanks * clock.period;
}

} // namespace

} // namespace Win32Compat::Internal

HRESULT DwmIsCompositionEnabled(BOOL* enabled)
{
    if (enabled == nullptr)
        return E_INVALIDARG;
    *enabled = Win32Compat::Internal::ReadCompositorClock().enabled ? TRUE : FALSE;
    return S_OK;
}

HRESULT DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* timingInfo)
{
    namespace Internal = Win32Compat::Internal;
    if (window != nullptr || timingInfo == nullptr || timingInfo->cbSize != sizeof(DWM_TIMING_INFO))
        return E_INVALIDARG;
    const Internal::CompositorClock clock = Internal::ReadCompositorClock();
    if (!clock.enabled)
        return DWM_E_COMPOSITIONDISABLED;
    std::memset(reinterpret_cast<std::uint8_t*>(timingInfo) + sizeof(timingInfo->cbSize), 0,
        sizeof(DWM_TIMING_INFO) - sizeof(timingInfo->cbSize));
    std::int64_t count = 0;
    const std::int64_t blank = Internal::LastVerticalBlank(clock, Internal::PerformanceCounterNow(), count);
    const auto rate = static_cast<std::uint32_t>(std::llround(clock.rateHz * 1000.0));
    timingInfo->rateRefresh = UNSIGNED_RATIO { rate, 1000 };
    timingInfo->rateCompose = timingInfo->rateRefresh;
    timingInfo->qpcRefreshPeriod = static_cast<QPC_TIME>(clock.period);
    timingInfo->qpcVBlank = static_cast<QPC_TIME>(blank);
    timingInfo->cRefresh = static_cast<DWM_FRAME_COUNT>(count);
    timingInfo->qpcCompose = static_cast<QPC_TIME>(blank);
    return S_OK;
}

HRESULT DwmFlush()
{
    namespace Internal = Win32Compat::Internal;
    const Internal::CompositorClock clock = Internal::ReadCompositorClock();
    if (!clock.enabled)
        return DWM_E_COMPOSITIONDISABLED;
    std::int64_t count = 0;
    const std::int64_t now = Internal::PerformanceCounterNow();
    const std::int64_t next = Internal::LastVerticalBlank(clock, now, count) + clock.period;
    std::this_thread::sleep_for(std::chrono::nanoseconds((next - now) * 100));
    return S_OK;
}
