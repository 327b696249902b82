#pragma once

#include "tovalin/automation/AutomationValue.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

class Control;

// What accessibility clients see of one control. The control caches its peer
// and disconnects it when it dies; clients may keep the peer alive longer, so
// every use of the owner goes through GetOwner.
class AutomationPeer {
public:
    using PropertyChangedCallback = std::function<void(const AutomationPropertyChangedEventArgs&)>;

    explicit AutomationPeer(Control& owner) noexcept;
    AutomationPeer(const AutomationPeer&) = delete;
    AutomationPeer& operator=(const AutomationPeer&) = delete;
    virtual ~AutomationPeer();

    // Drops the peer's subscriptions and its reference to the owner.
    virtual void Disconnect() noexcept;
    bool IsConnected() const noexcept { return m_owner != nullptr; }
    // The owner; throws AutomationElementNotAvailableException once the peer
    // is disconnected.
    Control& GetOwner() const;
    Control* TryGetOwner() const noexcept { return m_owner; }

    std::int32_t GetAutomationControlType() const { return GetAutomationControlTypeCore(); }
    std::string GetClassName() const { return GetClassNameCore(); }
    // Whether the owner lives and is effectively enabled.
    bool IsEnabled() const { return IsEnabledCore(); }
    // Throws AutomationElementNotEnabledException unless IsEnabled.
    void ThrowIfNotEnabled() const;

    void NotifyChildrenChanged();
    Subscription SubscribeChildrenChanged(std::function<void()> callback);

    // Tells subscribers that an automation property changed, unless the two
    // values are equal.
    void RaisePropertyChangedEvent(std::int32_t propertyId, AutomationValue oldValue, AutomationValue newValue);
    Subscription SubscribePropertyChanged(PropertyChangedCallback callback);

protected:
    virtual std::int32_t GetAutomationControlTypeCore() const;
    virtual std::string GetClassNameCore() const;
    virtual bool IsEnabledCore() const;

private:
    Control* m_owner;
    Signal<> m_childrenChanged;
    Signal<const AutomationPropertyChangedEventArgs&> m_propertyChanged;
};

} // namespace Tovalin
