/*
 * Repeats a callback on the dispatcher of the owner's root. The timer is created on the first
 * start and kept across a plain stop, while the callback is swapped on each start and looked up at
 * tick time.
 */
#include "tovalin/text/AutoScrollTimer.h"

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

AutoScrollTimer::AutoScrollTimer(DispatcherTimer::DelayedCallbackScheduler scheduler)
    : m_scheduler(std::move(scheduler))
{
}

AutoScrollTimer::~AutoScrollTimer()
{
    Stop(true);
}

void AutoScrollTimer::Start(const Visual& owner, std::function<void()> callback)
{
    const IVisualRoot* root = owner.GetVisualRoot();
    const DispatcherHandle* dispatcher = root != nullptr ? root->GetDispatcher() : nullptr;
    if (dispatcher == nullptr)
        return;
    // A timer is tied to the dispatcher it was made on, so an owner now under another one needs a
    // new timer.
    if (m_timer && !m_timer->IsOn(*dispatcher))
        Stop(true);
    m_callback = std::make_shared<std::function<void()>>(std::move(callback));
    if (!m_timer) {
        m_timer = std::make_unique<DispatcherTimer>(*dispatcher, m_scheduler);
        m_timer->SetInterval(IntervalMs);
        // The tick calls a copy, so the callback may restart or stop the timer.
        m_timer->SetCallback([this] {
            const std::shared_ptr<std::function<void()>> callback = m_callback;
            if (callback && *callback)
                (*callback)();
        });
    }
    if (!m_timer->IsRunning())
        m_timer->Start();
}

void AutoScrollTimer::Stop(bool destroy)
{
    if (m_timer)
        m_timer->Stop();
    // Drops only this object's reference; a tick in progress holds its own and finishes.
    m_callback.reset();
    if (destroy)
        m_timer.reset();
}

bool AutoScrollTimer::IsRunning() const
{
    return m_timer && m_timer->IsRunning();
}

} // namespace Tovalin
