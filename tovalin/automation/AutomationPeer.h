#pragma once

#include "tovalin/automation/AutomationControlType.h"
#include "tovalin/automation/AutomationPattern.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

class Control;
class IAutomationProvider;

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

    AutomationControlType GetAutomationControlType() const { return GetAutomationControlTypeCore(); }
    std::string GetClassName() const { return GetClassNameCore(); }
    // Whether the owner is effectively enabled; throws
    // AutomationElementNotAvailableException once the owner is gone.
    bool IsEnabled() const { return IsEnabledCore(); }
    // Throws AutomationElementNotEnabledException unless IsEnabled.
    void ThrowIfNotEnabled() const;
    // The peer's provider base when it implements the pattern's interface,
    // else null; callers cast it back to the interface they asked for.
    virtual IAutomationProvider* GetPattern(AutomationPattern pattern);

    void NotifyChildrenChanged();
    Subscription SubscribeChildrenChanged(std::function<void()> callback);

    // Tells subscribers that an automation property changed, unless the two
    // values are equal.
    void RaisePropertyChangedEvent(AutomationPropertyId property, ValueBox oldValue, ValueBox newValue);
    Subscription SubscribePropertyChanged(PropertyChangedCallback callback);

protected:
    virtual AutomationControlType GetAutomationControlTypeCore() const;
    virtual std::string GetClassNameCore() const;
    virtual bool IsEnabledCore() const;

private:
    Control* m_owner;
    Signal<> m_childrenChanged;
    Signal<const AutomationPropertyChangedEventArgs&> m_propertyChanged;
};

} // namespace Tovalin
