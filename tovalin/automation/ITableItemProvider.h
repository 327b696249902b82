#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <memory>
#include <vector>

namespace Tovalin {

class AutomationPeer;

// The table-item pattern: a cell and the headers that describe it.
class ITableItemProvider : public virtual IAutomationProvider {
public:
    virtual std::vector<std::shared_ptr<AutomationPeer>> GetRowHeaderItems() const = 0;
    virtual std::vector<std::shared_ptr<AutomationPeer>> GetColumnHeaderItems() const = 0;
};

} // namespace Tovalin
