#include "tovalin/automation/AutomationPeer.h"

#include "tovalin/automation/AutomationControlType.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/controls/Control.h"

#include <utility>

namespace Tovalin {

AutomationPeer::AutomationPeer(Control& owner) noexcept : m_owner(&owner) {}

AutomationPeer::~AutomationPeer() = default;

void AutomationPeer::Disconnect() noexcept
{
    m_owner = nullptr;
    m_childrenChanged.DisconnectAll();
    m_propertyChanged.DisconnectAll();
}

Control& AutomationPeer::GetOwner() const
{
    if (m_owner == nullptr)
        throw AutomationElementNotAvailableException();
    return *m_owner;
}

void AutomationPeer::ThrowIfNotEnabled() const
{
    if (!IsEnabled())
        throw AutomationElementNotEnabledException();
}

std::int32_t AutomationPeer::GetAutomationControlTypeCore() const { return AutomationControlType::Custom; }

std::string AutomationPeer::GetClassNameCore() const { return "Control"; }

bool AutomationPeer::IsEnabledCore() const { return m_owner != nullptr && m_owner->ComputeIsEffectivelyEnabled(); }

void AutomationPeer::NotifyChildrenChanged()
{
    m_childrenChanged.Emit();
}

Subscription AutomationPeer::SubscribeChildrenChanged(std::function<void()> callback)
{
    if (!IsConnected())
        return {};
    return m_childrenChanged.Connect(std::move(callback));
}

void AutomationPeer::RaisePropertyChangedEvent(
    std::int32_t propertyId, AutomationValue oldValue, AutomationValue newValue)
{
    if (oldValue == newValue)
        return;
    const AutomationPropertyChangedEventArgs args { propertyId, std::move(oldValue), std::move(newValue) };
    m_propertyChanged.Emit(args);
}

Subscription AutomationPeer::SubscribePropertyChanged(PropertyChangedCallback callback)
{
    if (!IsConnected())
        return {};
    return m_propertyChanged.Connect(std::move(callback));
}

} // namespace Tovalin
