#include "tovalin/runtime/Signal.h"

#include <algorithm>

namespace Tovalin::Internal {

namespace {

// Weak, so a subscription never keeps its signal alive.
struct SignalConnectionPayload {
    std::weak_ptr<SignalState> state;
    std::uint64_t id = 0;

    void Release() noexcept
    {
        std::shared_ptr<SignalState> alive = state.lock();
        state.reset();
        if (alive != nullptr)
            alive->DisconnectById(id);
    }
};

bool IsLive(const SignalNodeEntry& entry) noexcept
{
    return entry.node != nullptr && entry.node->active.load(std::memory_order_acquire);
}

bool HasDeadEntry(const InlineVector<SignalNodeEntry, 2>& nodes) noexcept
{
    return std::any_of(nodes.begin(), nodes.end(), [](const SignalNodeEntry& entry) { return !IsLive(entry); });
}

} // namespace

// Callables are dropped only after the lock is let go: locals declared before
// the lock are destroyed after it.
Subscription SignalState::Connect(std::shared_ptr<SignalCallbackNode> node)
{
    std::shared_ptr<SignalCallbackNode> refused;
    std::shared_ptr<const SignalSnapshot> detachedSnapshot;
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        refused = std::move(node);
        lock.unlock();
        return {};
    }
    const std::uint64_t id = m_nextId++;
    m_nodes.push_back(SignalNodeEntry{id, std::move(node)});
    detachedSnapshot = std::move(m_cachedSnapshot);
    lock.unlock();
    return Subscription::Create(SignalConnectionPayload{weak_from_this(), id});
}

bool SignalState::HasLiveConnections()
{
    std::lock_guard lock(m_mutex);
    return !m_closed && std::any_of(m_nodes.begin(), m_nodes.end(), IsLive);
}

bool SignalState::BeginEmission(SignalSnapshot& local, std::shared_ptr<const SignalSnapshot>& shared)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    if (m_nodes.size() > 2) {
        if (m_cachedSnapshot == nullptr) {
            auto snapshot = std::make_shared<SignalSnapshot>();
            SnapshotLiveCallbacks(*snapshot);
            m_cachedSnapshot = std::move(snapshot);
        }
        shared = m_cachedSnapshot;
    } else {
        SnapshotLiveCallbacks(local);
    }
    ++m_emissionDepth;
    return true;
}

void SignalState::SnapshotLiveCallbacks(SignalSnapshot& target) const
{
    if (target.capacity() < m_nodes.size())
        target.reserve(m_nodes.size());
    for (const SignalNodeEntry& entry : m_nodes) {
        if (IsLive(entry))
            target.push_back(entry.node.get());
    }
}

void SignalState::EndEmission()
{
    bool compact = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_emissionDepth != 0)
            --m_emissionDepth;
        // Only callbacks disconnected during an emission wait to be swept, so
        // an emission that left none need not lock again to compact.
        compact = m_emissionDepth == 0 && HasDeadEntry(m_nodes);
    }
    if (compact)
        Compact();
}

// Deactivated nodes are detached one at a time so that each callable is
// destroyed outside the lock; the entries are then swept in one go.
void SignalState::Compact()
{
    for (;;) {
        std::shared_ptr<const SignalSnapshot> detachedSnapshot;
        std::shared_ptr<SignalCallbackNode> detachedNode;
        std::lock_guard lock(m_mutex);
        if (m_emissionDepth != 0)
            return;
        auto inactive = std::find_if(m_nodes.begin(), m_nodes.end(), [](const SignalNodeEntry& entry) {
            return entry.node != nullptr && !entry.node->active.load(std::memory_order_acquire);
        });
        if (inactive == m_nodes.end()) {
            auto removed = std::remove_if(m_nodes.begin(), m_nodes.end(),
                                          [](const SignalNodeEntry& entry) { return !IsLive(entry); });
            m_nodes.erase(removed, m_nodes.end());
            return;
        }
        detachedSnapshot = std::move(m_cachedSnapshot);
        detachedNode = std::move(inactive->node);
    }
}

void SignalState::DisconnectById(std::uint64_t id)
{
    std::shared_ptr<const SignalSnapshot> detachedSnapshot;
    std::shared_ptr<SignalCallbackNode> detachedNode;
    std::lock_guard lock(m_mutex);
    auto entry = std::find_if(m_nodes.begin(), m_nodes.end(),
                              [id](const SignalNodeEntry& candidate) { return candidate.id == id; });
    if (entry == m_nodes.end())
        return;
    detachedSnapshot = std::move(m_cachedSnapshot);
    if (m_emissionDepth != 0) {
        if (entry->node != nullptr)
            entry->node->active.store(false, std::memory_order_release);
        return;
    }
    detachedNode = std::move(entry->node);
    m_nodes.erase(entry);
}

void SignalState::DisconnectAll()
{
    std::shared_ptr<const SignalSnapshot> detachedSnapshot;
    InlineVector<SignalNodeEntry, 2> detachedEntries;
    {
        std::lock_guard lock(m_mutex);
        detachedSnapshot = std::move(m_cachedSnapshot);
        m_closed = true;
        if (m_emissionDepth != 0) {
            for (SignalNodeEntry& entry : m_nodes) {
                if (entry.node != nullptr)
                    entry.node->active.store(false, std::memory_order_release);
            }
        } else {
            detachedEntries = std::move(m_nodes);
        }
    }
    // Destroyed last first, after the snapshot, outside the lock.
    detachedSnapshot.reset();
}

} // namespace Tovalin::Internal
