#include "tovalin/automation/ControlAutomationPeer.h"

namespace Tovalin {

ControlAutomationPeer::ControlAutomationPeer(Control& owner) noexcept : AutomationPeer(owner) {}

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
