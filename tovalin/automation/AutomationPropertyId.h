#pragma once

#include <cstdint>

namespace Tovalin {

// The automation properties whose changes peers raise. The Win32 bridge
// raises each as the matching UI Automation property.
struct AutomationPropertyId {
    static constexpr std::int32_t ExpandCollapseState = 21;
    static constexpr std::int32_t ToggleState = 33;
    static constexpr std::int32_t Value = 35;
    static constexpr std::int32_t ValueIsReadOnly = 36;
    static constexpr std::int32_t RangeValue = 37;
    static constexpr std::int32_t RangeValueIsReadOnly = 38;
    static constexpr std::int32_t RangeValueMinimum = 39;
    static constexpr std::int32_t RangeValueMaximum = 40;
    static constexpr std::int32_t HorizontalScrollPercent = 41;
    static constexpr std::int32_t VerticalScrollPercent = 42;
    static constexpr std::int32_t HorizontalViewSize = 43;
    static constexpr std::int32_t VerticalViewSize = 44;
    static constexpr std::int32_t HorizontallyScrollable = 45;
    static constexpr std::int32_t VerticallyScrollable = 46;
};

} // namespace Tovalin
