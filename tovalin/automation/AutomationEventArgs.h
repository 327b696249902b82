#pragma once

#include "tovalin/automation/AutomationPattern.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/properties/ValueBox.h"

#include <cstdint>
#include <string>

namespace Tovalin {

// One announced automation property change. Either value may be empty.
struct AutomationPropertyChangedEventArgs {
    AutomationPropertyId property = AutomationPropertyId::AcceleratorKey;
    ValueBox oldValue;
    ValueBox newValue;
};

// A pattern became available or went away.
struct AutomationPatternChangedEventArgs {
    AutomationPattern pattern = AutomationPattern::Invoke;
    std::uint8_t oldAvailable = 0;
    std::uint8_t newAvailable = 0;
};

// Something a control wants a screen reader to say. Priority 1 marks an
// important announcement; any other value a normal one.
struct AccessibilityAnnouncementEventArgs {
    static constexpr std::int32_t Important = 1;

    std::string message;
    std::int32_t priority = 0;
};

} // namespace Tovalin
