#include "tovalin/automation/ControlAutomationPeer.h"

#include "tovalin/controls/Control.h"

namespace Tovalin {

ControlAutomationPeer::ControlAutomationPeer(Control& owner)
    : AutomationPeer(owner)
    , m_ownerPropertyChanged(owner.SubscribePropertyChanged(
          [this](const PropertyChangedEventArgs& args) { OnOwnerPropertyChanged(args); }))
{
}

ControlAutomationPeer::~ControlAutomationPeer() = default;

void ControlAutomationPeer::Disconnect() noexcept
{
    m_ownerPropertyChanged.Reset();
    AutomationPeer::Disconnect();
}

void ControlAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs&) {}

void ControlAutomationPeer::OnOwnerChildrenChanged()
{
    NotifyChildrenChanged();
    if (IsConnected() && IsNameFromContent())
        OnNameSourceChanged();
}

void ControlAutomationPeer::OnOwnerTemplatedParentChanged(bool hadTemplatedParent, bool hasTemplatedParent)
{
    if (hadTemplatedParent == hasTemplatedParent || !IsConnected())
        return;
    OnTemplateMembershipChanged();
}

} // namespace Tovalin
