#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <cstdint>

namespace Tovalin {

enum class ToggleState : std::int32_t {
    Off = 0,
    On = 1,
    Indeterminate = 2,
};

// The toggle pattern: a control that cycles through its states.
class IToggleProvider : public virtual IAutomationProvider {
public:
    virtual ToggleState GetToggleState() const = 0;
    virtual void Toggle() = 0;
};

} // namespace Tovalin
