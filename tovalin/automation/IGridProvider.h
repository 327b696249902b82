#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <memory>

namespace Tovalin {

class AutomationPeer;

// The grid pattern: items laid out in rows and columns.
class IGridProvider : public virtual IAutomationProvider {
public:
    virtual int GetRowCount() const = 0;
    virtual int GetColumnCount() const = 0;
    virtual std::shared_ptr<AutomationPeer> GetItem(int row, int column) const = 0;
};

} // namespace Tovalin
