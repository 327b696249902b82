#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <memory>
#include <vector>

namespace Tovalin {

class AutomationPeer;

// The table pattern: a grid with headers.
class ITableProvider : public virtual IAutomationProvider {
public:
    virtual std::vector<std::shared_ptr<AutomationPeer>> GetRowHeaders() const = 0;
    virtual std::vector<std::shared_ptr<AutomationPeer>> GetColumnHeaders() const = 0;
    // 1 row major, 2 column major, anything else indeterminate.
    virtual int GetRowOrColumnMajor() const = 0;
};

} // namespace Tovalin
