#pragma once

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Tovalin {

// A repeating timer whose callback runs on the dispatcher's owner thread. Used
// on that thread; a dispatcher given by reference must outlive the timer, one
// given by handle may go first (the timer then stops ticking).
class DispatcherTimer {
public:
    static constexpr std::int64_t DefaultIntervalMs = 500;

    // Arms one tick: runs the callback once on the dispatcher's thread after
    // the delay unless the returned token ends first.
    using DelayedCallbackScheduler = std::function<Subscription(
        const DispatcherHandle& dispatcher, std::int64_t delayMs, std::function<void()> callback)>;

    explicit DispatcherTimer(Dispatcher& dispatcher);
    // On the dispatcher behind a handle, which is what visual roots give.
    // Each tick arms the next through the scheduler; the default posts to the
    // dispatcher, tests pass one driven by a manual clock.
    explicit DispatcherTimer(DispatcherHandle dispatcher, DelayedCallbackScheduler scheduler = {});
    DispatcherTimer(const DispatcherTimer&) = delete;
    DispatcherTimer& operator=(const DispatcherTimer&) = delete;
    ~DispatcherTimer();

    void SetInterval(std::int64_t intervalMs);
    std::int64_t GetInterval() const noexcept { return m_intervalMs; }
    void SetCallback(std::function<void()> callback);
    void Start();
    void Stop();
    bool IsRunning() const;
    // Whether the timer ticks on the dispatcher behind the handle.
    bool IsOn(const DispatcherHandle& dispatcher) const noexcept;

private:
    struct State {
        mutable std::mutex mutex;
        std::shared_ptr<std::function<void()>> callback;
        bool running = false;
        std::uint64_t generation = 0;
        // Handle-based timers only: they arm one tick at a time.
        DispatcherHandle handle;
        DelayedCallbackScheduler scheduler;
        std::int64_t intervalMs = DefaultIntervalMs;
        Subscription pendingTick;
    };

    static void Tick(const std::shared_ptr<State>& state, std::uint64_t generation);
    static void ArmNextTick(const std::shared_ptr<State>& state, std::uint64_t generation);
    static void TickAndArmNext(const std::weak_ptr<State>& weakState, std::uint64_t generation);
    void MarkNotRunning(std::uint64_t generation);

    Dispatcher* m_dispatcher;
    std::shared_ptr<State> m_state;
    std::int64_t m_intervalMs = DefaultIntervalMs;
    Subscription m_pendingTick;
};

} // namespace Tovalin
