#pragma once

#include "tovalin/runtime/DispatcherTimer.h"

#include <functional>
#include <memory>

namespace Tovalin {

class Visual;

// A 50 ms repeat timer on the owner's UI thread that scrolls while the
// pointer drags a selection outside the text.
class AutoScrollTimer {
public:
    static constexpr std::int64_t IntervalMs = 50;

    AutoScrollTimer() = default;
    // Tests drive the ticks through a scheduler of their own.
    explicit AutoScrollTimer(DispatcherTimer::DelayedCallbackScheduler scheduler);
    AutoScrollTimer(const AutoScrollTimer&) = delete;
    AutoScrollTimer& operator=(const AutoScrollTimer&) = delete;
    ~AutoScrollTimer();

    // Replaces the callback; a running timer keeps its phase. Does nothing
    // when the owner has no dispatcher.
    void Start(const Visual& owner, std::function<void()> callback);
    // Stops and drops the callback; destroy also drops the timer.
    void Stop(bool destroy);

    bool IsRunning() const;

private:
    DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    // Made on the dispatcher of the owner's root; another dispatcher gets a new one.
    std::unique_ptr<DispatcherTimer> m_timer;
    std::shared_ptr<std::function<void()>> m_callback;
};

} // namespace Tovalin
