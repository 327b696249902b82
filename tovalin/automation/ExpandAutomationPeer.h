#pragma once

#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

namespace Tovalin {

class Expander;

// The peer of an expander: its expand/collapse state is IsExpanded, and
// Expand and Collapse set it on an enabled owner.
class ExpandAutomationPeer : public RoleAutomationPeer, public IExpandCollapseProvider {
public:
    explicit ExpandAutomationPeer(Expander& owner);

    ExpandCollapseState GetExpandCollapseState() const override;
    // Both throw AutomationElementNotEnabledException for an owner that is not enabled.
    void Expand() override;
    void Collapse() override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
