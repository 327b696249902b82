#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <memory>

namespace Tovalin {

class AutomationPeer;

// The selection-item pattern: one selectable item of a selection container.
class ISelectionItemProvider : public virtual IAutomationProvider {
public:
    virtual bool IsSelected() const = 0;
    // The peer of the control that holds the item; empty when there is none.
    virtual std::shared_ptr<AutomationPeer> GetSelectionContainer() const = 0;
    virtual void Select() = 0;
    virtual void AddToSelection() = 0;
    virtual void RemoveFromSelection() = 0;
};

} // namespace Tovalin
