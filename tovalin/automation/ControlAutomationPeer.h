#pragma once

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/runtime/Subscription.h"

namespace Tovalin {

struct PropertyChangedEventArgs;

// The peer of a control: it hears of the owner's changes that clients see.
// It follows the owner's property changes from its construction until the
// owner dies or the peer is disconnected.
class ControlAutomationPeer : public AutomationPeer {
public:
    explicit ControlAutomationPeer(Control& owner);
    ~ControlAutomationPeer() override;

    void Disconnect() noexcept override;
    // The owner; throws AutomationElementNotAvailableException once it is gone.
    Control& RequireOwner() const { return GetOwner(); }

    // Emits children-changed; a peer whose name comes from the owner's
    // content reads it again through OnNameSourceChanged.
    virtual void OnOwnerChildrenChanged();
    // Membership in a template changes what some automation properties answer.
    virtual void OnOwnerTemplatedParentChanged(bool hadTemplatedParent, bool hasTemplatedParent);

protected:
    // Every change of an effective value of the owner, after the owner's own
    // handling; peers raise the automation changes that follow from it.
    virtual void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args);
    virtual bool IsNameFromContent() const { return false; }
    virtual void OnNameSourceChanged() {}
    virtual void OnTemplateMembershipChanged() {}

private:
    Subscription m_ownerPropertyChanged;
};

} // namespace Tovalin
