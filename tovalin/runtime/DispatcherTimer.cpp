#include "tovalin/runtime/DispatcherTimer.h"

#include <utility>

namespace Tovalin {

DispatcherTimer::DispatcherTimer(Dispatcher& dispatcher)
    : m_dispatcher(&dispatcher), m_state(std::make_shared<State>())
{
}

DispatcherTimer::~DispatcherTimer()
{
    Stop();
}

void DispatcherTimer::SetInterval(std::int64_t intervalMs)
{
    const std::int64_t normalized = intervalMs < 0 ? 0 : intervalMs;
    if (!IsRunning()) {
        m_intervalMs = normalized;
        return;
    }
    // The next tick comes one full new interval after the change.
    Stop();
    m_intervalMs = normalized;
    Start();
}

void DispatcherTimer::SetCallback(std::function<void()> callback)
{
    std::shared_ptr<std::function<void()>> replaced;
    if (callback)
        replaced = std::make_shared<std::function<void()>>(std::move(callback));
    std::lock_guard lock(m_state->mutex);
    m_state->callback.swap(replaced);
    // The previous callable is released after the lock; a running tick keeps its own copy.
}

void DispatcherTimer::Start()
{
    Stop();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = true;
        generation = ++m_state->generation;
    }
    try {
        m_pendingTick = m_dispatcher->PostDelayed(
            m_intervalMs, [state = m_state, generation] { Tick(state, generation); }, true);
    } catch (...) {
        // No timer thread could be started: a timer that reports running must tick.
        MarkNotRunning(generation);
        throw;
    }
    if (!m_pendingTick.IsEmpty())
        return;
    // Nothing was scheduled (the dispatcher is shutting down): not running after all.
    MarkNotRunning(generation);
}

void DispatcherTimer::MarkNotRunning(std::uint64_t generation)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->running && m_state->generation == generation) {
        m_state->running = false;
        ++m_state->generation;
    }
}

void DispatcherTimer::Stop()
{
    Subscription pending = std::move(m_pendingTick);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = false;
        ++m_state->generation;
    }
    // Cancels the entry; a tick already queued sees the new generation and does nothing.
    pending.Reset();
}

bool DispatcherTimer::IsRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

void DispatcherTimer::Tick(const std::shared_ptr<State>& state, std::uint64_t generation)
{
    std::shared_ptr<std::function<void()>> callback;
    {
        std::lock_guard lock(state->mutex);
        if (!state->running || state->generation != generation)
            return;
        callback = state->callback;
    }
    if (callback != nullptr && *callback)
        (*callback)();
}

} // namespace Tovalin
