/*
 * Keeps the paint counters, the injected failures and the compositor clock in one process-wide
 * record. Painting code counts its calls and asks for failures through the Internal functions,
 * while tests set and read the same record through the Testing functions. The counters and
 * switches are independent relaxed atomics, but the clock has several fields that belong together
 * and so is copied under a mutex. A reset restores the clock and the switches and leaves the
 * counters running, so a test compares two readings.
 */
#include "tovalin/platform/win32/compat/PaintTesting.h"

#include "tovalin/platform/win32/compat/PaintState.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace Win32Compat::Internal {

namespace {

struct PaintInjection {
    std::atomic<int> getDcFailures { 0 };
    std::atomic<bool> setTimerFails { false };
    std::atomic<bool> postMessageFails { false };
    std::atomic<std::uint64_t> getDcCalls { 0 };
    std::atomic<std::uint64_t> windowPresents { 0 };
    std::atomic<std::uint64_t> paints { 0 };
    std::mutex clockMutex;
    CompositorClock clock;
};

CompositorClock DefaultCompositorClock()
{
    CompositorClock clock;
    clock.rateHz = 60.0;
    clock.period = PerformanceFrequency / 60;
    return clock;
}

PaintInjection& Injection()
{
    // Never destroyed: calls may come while statics go.
    static auto* injection = [] {
        auto* created = new PaintInjection();
        created->clock = DefaultCompositorClock();
        return created;
    }();
    return *injection;
}

} // namespace

void CountPaint()
{
    Injection().paints.fetch_add(1, std::memory_order_relaxed);
}

void CountGetDc()
{
    Injection().getDcCalls.fetch_add(1, std::memory_order_relaxed);
}

void CountWindowPresent()
{
    Injection().windowPresents.fetch_add(1, std::memory_order_relaxed);
}

// Uses up one injected failure. When the exchange fails it reloads `left`, so two threads never
// take the same failure and the count stops at zero.
bool TakeGetDcFailure()
{
    std::atomic<int>& failures = Injection().getDcFailures;
    int left = failures.load(std::memory_order_relaxed);
    while (left > 0) {
        if (failures.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

bool SetTimerFailsNow()
{
    return Injection().setTimerFails.load(std::memory_order_relaxed);
}

bool PostMessageFailsNow()
{
    return Injection().postMessageFails.load(std::memory_order_relaxed);
}

CompositorClock ReadCompositorClock()
{
    PaintInjection& injection = Injection();
    std::lock_guard lock(injection.clockMutex);
    return injection.clock;
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void SetDwmClock(double rateHz, std::int64_t phaseNanoseconds, bool enabled)
{
    Internal::PaintInjection& injection = Internal::Injection();
    std::lock_guard lock(injection.clockMutex);
    Internal::CompositorClock clock;
    clock.enabled = enabled;
    // A rate that is not finite or is below 1 falls back to 60, which also keeps the division
    // below away from zero.
    clock.rateHz = std::isfinite(rateHz) && rateHz >= 1.0 ? rateHz : 60.0;
    // Rounded to the nearest tick: 60 Hz gives 166,667 ticks and 144 Hz gives 69,444.
    clock.period = static_cast<std::int64_t>(std::llround(static_cast<double>(Internal::PerformanceFrequency) / clock.rateHz));
    // Nanoseconds to 100-nanosecond ticks, the rest dropped: 250 becomes 2.
    clock.phase = phaseNanoseconds / 100;
    injection.clock = clock;
}

void FailNextGetDc(int count)
{
    Internal::Injection().getDcFailures.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

void SetTimerFails(bool fails)
{
    Internal::Injection().setTimerFails.store(fails, std::memory_order_relaxed);
}

void SetPostMessageFails(bool fails)
{
    Internal::Injection().postMessageFails.store(fails, std::memory_order_relaxed);
}

PresentationCounts ReadPresentationCounts()
{
    Internal::PaintInjection& injection = Internal::Injection();
    // Three separate loads, so counts that change meanwhile may not belong to the same moment.
    return PresentationCounts { injection.getDcCalls.load(), injection.windowPresents.load(), injection.paints.load() };
}

void ResetPaintState()
{
    SetDwmClock(60.0, 0, true);
    FailNextGetDc(0);
    SetTimerFails(false);
    SetPostMessageFails(false);
}

} // namespace Win32Compat::Testing
