#include "tovalin/automation/AutomationPeer.h"

#include <stdexcept>

namespace Tovalin {

AutomationPeer::AutomationPeer(Control& owner) noexcept : m_owner(&owner) {}

AutomationPeer::~AutomationPeer() = default;

void AutomationPeer::Disconnect() noexcept
{
    m_owner = nullptr;
    m_childrenChanged.DisconnectAll();
}

Control& AutomationPeer::GetOwner() const
{
    if (m_owner == nullptr)
        throw std::runtime_error("The automation element is no longer available.");
    return *m_owner;
}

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

} // namespace Tovalin
