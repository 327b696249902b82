#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <memory>
#include <vector>

namespace Tovalin {

class AutomationPeer;

// The selection pattern: a control whose items can be selected.
class ISelectionProvider : public virtual IAutomationProvider {
public:
    virtual bool CanSelectMultiple() const = 0;
    virtual bool IsSelectionRequired() const = 0;
    // The peers of the selected items that have a realised container.
    virtual std::vector<std::shared_ptr<AutomationPeer>> GetSelection() const = 0;
};

} // namespace Tovalin
