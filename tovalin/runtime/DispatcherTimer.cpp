#include "tovalin/runtime/DispatcherTimer.h"

#include <utility>

namespace Tovalin {

DispatcherTimer::DispatcherTimer(Dispatcher& dispatcher)
    : m_dispatcher(&dispatcher), m_state(std::make_shared<State>())
{
}

DispatcherTimer::DispatcherTimer(DispatcherHandle dispatcher, DelayedCallbackScheduler scheduler)
    : m_dispatcher(nullptr), m_state(std::make_shared<State>())
{
    m_state->handle = std::move(dispatcher);
    if (scheduler) {
        m_state->scheduler = std::move(scheduler);
        return;
    }
    m_state->scheduler = [](const DispatcherHandle& handle, std::int64_t delayMs, std::function<void()> callback) {
        return handle.PostDelayed(delayMs, std::move(callback));
    };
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
    if (m_dispatcher == nullptr) {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->intervalMs = m_intervalMs;
        }
        ArmNextTick(m_state, generation);
        return;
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
    Subscription armed;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = false;
        ++m_state->generation;
        armed = std::move(m_state->pendingTick);
    }
    // Cancels the entry; a tick already queued sees the new generation and does nothing.
    pending.Reset();
    armed.Reset();
}

bool DispatcherTimer::IsOn(const DispatcherHandle& dispatcher) const noexcept
{
    if (m_dispatcher != nullptr)
        return m_dispatcher->GetHandle() == dispatcher;
    return m_state->handle == dispatcher;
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

// The scheduler runs outside the lock: a manual one may call back at once.
void DispatcherTimer::ArmNextTick(const std::shared_ptr<State>& state, std::uint64_t generation)
{
    std::int64_t intervalMs = 0;
    {
        std::lock_guard lock(state->mutex);
        if (!state->running || state->generation != generation)
            return;
        intervalMs = state->intervalMs;
    }
    Subscription armed = state->scheduler(state->handle, intervalMs,
        [weakState = std::weak_ptr<State>(state), generation] { TickAndArmNext(weakState, generation); });
    std::lock_guard lock(state->mutex);
    if (!state->running || state->generation != generation)
        return; // stopped meanwhile: the token ends when it leaves scope
    if (armed.IsEmpty()) {
        // The dispatcher is gone: a timer that reports running must tick.
        state->running = false;
        ++state->generation;
        return;
    }
    std::swap(state->pendingTick, armed);
}

void DispatcherTimer::TickAndArmNext(const std::weak_ptr<State>& weakState, std::uint64_t generation)
{
    const std::shared_ptr<State> state = weakState.lock();
    if (state == nullptr)
        return;
    // The next tick is armed before the callback runs, so a callback that
    // stops or restarts the timer cancels it.
    ArmNextTick(state, generation);
    Tick(state, generation);
}

} // namespace Tovalin
