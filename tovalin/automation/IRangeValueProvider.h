#pragma once

#include "tovalin/automation/IAutomationProvider.h"

namespace Tovalin {

// The range-value pattern: a number inside a range.
class IRangeValueProvider : public virtual IAutomationProvider {
public:
    virtual bool IsReadOnly() const = 0;
    virtual double GetMinimum() const = 0;
    virtual double GetMaximum() const = 0;
    virtual double GetValue() const = 0;
    virtual double GetSmallChange() const = 0;
    virtual double GetLargeChange() const = 0;
    virtual void SetValue(double value) = 0;
};

} // namespace Tovalin
