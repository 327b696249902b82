#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <memory>

namespace Tovalin {

class AutomationPeer;

// The grid-item pattern: one cell of a grid.
class IGridItemProvider : public virtual IAutomationProvider {
public:
    virtual int GetRow() const = 0;
    virtual int GetColumn() const = 0;
    virtual int GetRowSpan() const = 0;
    virtual int GetColumnSpan() const = 0;
    virtual std::shared_ptr<AutomationPeer> GetContainingGrid() const = 0;
};

} // namespace Tovalin
