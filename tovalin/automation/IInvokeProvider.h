#pragma once

#include "tovalin/automation/IAutomationProvider.h"

namespace Tovalin {

// The invoke pattern: one action, as a click.
class IInvokeProvider : public virtual IAutomationProvider {
public:
    virtual void Invoke() = 0;
};

} // namespace Tovalin
