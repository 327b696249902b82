#pragma once

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Tovalin {

// A repeating timer whose callback runs on the dispatcher's owner thread. Used
// on that thread; the dispatcher must outlive the timer.
class DispatcherTimer {
public:
    static constexpr std::int64_t DefaultIntervalMs = 500;

    explicit DispatcherTimer(Dispatcher& dispatcher);
    DispatcherTimer(const DispatcherTimer&) = delete;
    DispatcherTimer& operator=(const DispatcherTimer&) = delete;
    ~DispatcherTimer();

    void SetInterval(std::int64_t intervalMs);
    std::int64_t GetInterval() const noexcept { return m_intervalMs; }
    void SetCallback(std::function<void()> callback);
    void Start();
    void Stop();
    bool IsRunning() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::shared_ptr<std::function<void()>> callback;
        bool running = false;
        std::uint64_t generation = 0;
    };

    static void Tick(const std::shared_ptr<State>& state, std::uint64_t generation);
    void MarkNotRunning(std::uint64_t generation);

    Dispatcher* m_dispatcher;
    std::shared_ptr<State> m_state;
    std::int64_t m_intervalMs = DefaultIntervalMs;
    Subscription m_pendingTick;
};

} // namespace Tovalin
