#pragma once

#include "tovalin/automation/IAutomationProvider.h"

namespace Tovalin {

// The virtualized-item pattern: an item that must be realised before use.
class IVirtualizedItemProvider : public virtual IAutomationProvider {
public:
    virtual void Realize() = 0;
};

} // namespace Tovalin
