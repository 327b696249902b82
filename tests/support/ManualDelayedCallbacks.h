#pragma once

#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tovalin::Testing {

// Delayed callbacks on a clock that moves only when the test advances it:
// a scheduler for timers that take one, so timer tests never sleep.
class ManualDelayedCallbacks {
public:
    DispatcherTimer::DelayedCallbackScheduler Scheduler()
    {
        return [state = m_state](const DispatcherHandle&, std::int64_t delayMs, std::function<void()> callback) {
            const std::uint64_t id = ++state->nextId;
            state->pending.push_back({ id, state->now + std::max<std::int64_t>(delayMs, 0), std::move(callback) });
            return Subscription::Create(Token { state, id });
        };
    }

    // Runs, in due order, every callback due up to now + ms, including those
    // armed by the callbacks themselves; the clock stands at each due time
    // while its callback runs.
    void AdvanceMilliseconds(std::int64_t ms)
    {
        const std::int64_t target = m_state->now + ms;
        for (;;) {
            auto due = std::min_element(m_state->pending.begin(), m_state->pending.end(),
                [](const Entry& a, const Entry& b) { return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.id < b.id; });
            if (due == m_state->pending.end() || due->dueMs > target)
                break;
            Entry entry = std::move(*due);
            m_state->pending.erase(due);
            m_state->now = entry.dueMs;
            entry.callback();
        }
        m_state->now = target;
    }

    std::size_t PendingCount() const { return m_state->pending.size(); }
    std::int64_t NowMilliseconds() const { return m_state->now; }

private:
    struct Entry {
        std::uint64_t id;
        std::int64_t dueMs;
        std::function<void()> callback;
    };
    struct State {
        std::int64_t now = 0;
        std::uint64_t nextId = 0;
        std::vector<Entry> pending;
    };
    struct Token {
        std::weak_ptr<State> state;
        std::uint64_t id;
        void Release() noexcept
        {
            const std::shared_ptr<State> owner = state.lock();
            if (owner == nullptr)
                return;
            std::erase_if(owner->pending, [this](const Entry& entry) { return entry.id == id; });
        }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Tovalin::Testing
