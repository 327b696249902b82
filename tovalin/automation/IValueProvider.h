#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <string>

namespace Tovalin {

// The value pattern: a value read and written as text.
class IValueProvider : public virtual IAutomationProvider {
public:
    virtual bool IsReadOnly() const = 0;
    virtual std::string GetValue() const = 0;
    virtual void SetValue(std::string value) = 0;
};

} // namespace Tovalin
