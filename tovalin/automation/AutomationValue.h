#pragma once

#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/properties/ValueBox.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Tovalin {

// Boxes the pattern states as automation property values carry them.
struct AutomationValue {
    static ValueBox FromToggleState(ToggleState state) { return ValueBox::Box(ToggleState(state)); }
    // 0 collapsed, 1 expanded, 2 partly expanded, 3 a leaf node.
    static ValueBox FromExpandCollapseState(std::int32_t state)
    {
        return ValueBox::Box(static_cast<ExpandCollapseState>(state));
    }
    static ValueBox FromBool(bool value) { return ValueBox::Box(value); }
    static ValueBox FromDouble(double value) { return ValueBox::Box(value); }
    static ValueBox FromString(std::string value) { return ValueBox::Box(std::move(value)); }
};

} // namespace Tovalin
