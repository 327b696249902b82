#pragma once

#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <functional>

namespace Tovalin {

class Control;

// What accessibility clients see of one control. The control caches its peer
// and disconnects it when it dies; clients may keep the peer alive longer, so
// every use of the owner goes through GetOwner.
class AutomationPeer {
public:
    explicit AutomationPeer(Control& owner) noexcept;
    AutomationPeer(const AutomationPeer&) = delete;
    AutomationPeer& operator=(const AutomationPeer&) = delete;
    virtual ~AutomationPeer();

    // Drops the peer's subscriptions and its reference to the owner.
    virtual void Disconnect() noexcept;
    bool IsConnected() const noexcept { return m_owner != nullptr; }
    // The owner; throws std::runtime_error once the peer is disconnected.
    Control& GetOwner() const;
    Control* TryGetOwner() const noexcept { return m_owner; }

    void NotifyChildrenChanged();
    Subscription SubscribeChildrenChanged(std::function<void()> callback);

private:
    Control* m_owner;
    Signal<> m_childrenChanged;
};

} // namespace Tovalin
