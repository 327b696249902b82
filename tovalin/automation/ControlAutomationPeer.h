#pragma once

#include "tovalin/automation/AutomationPeer.h"

namespace Tovalin {

// The peer of a control: it hears of the owner's changes that clients see.
class ControlAutomationPeer : public AutomationPeer {
public:
    explicit ControlAutomationPeer(Control& owner) noexcept;

    // Emits children-changed; a peer whose name comes from the owner's
    // content reads it again through OnNameSourceChanged.
    virtual void OnOwnerChildrenChanged();
    // Membership in a template changes what some automation properties answer.
    virtual void OnOwnerTemplatedParentChanged(bool hadTemplatedParent, bool hasTemplatedParent);

protected:
    virtual bool IsNameFromContent() const { return false; }
    virtual void OnNameSourceChanged() {}
    virtual void OnTemplateMembershipChanged() {}
};

} // namespace Tovalin
