#pragma once

#include "tovalin/runtime/DispatcherTimer.h"

#include <functional>
#include <memory>

namespace Tovalin {

class IVisualRoot;
class Visual;

// A 50 ms repeat timer on the owner's UI thread that scrolls while the
// pointer drags a selection outside the text.
class AutoScrollTimer {
public:
    static constexpr std::int64_t IntervalMs = 50;

    AutoScrollTimer() = default;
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
    std::unique_ptr<DispatcherTimer> m_timer;
    // The root whose dispatcher the timer runs on.
    const IVisualRoot* m_timerRoot = nullptr;
    std::shared_ptr<std::function<void()>> m_callback;
};

} // namespace Tovalin
