/*
 * Numbers the automation properties that a peer names when it raises a change, so that one event
 * type can carry any of them next to its old and new value. The values are written out and run
 * from 0 to 41 without gaps; adding a property at the end leaves the existing numbers as they are.
 */
#pragma once

#include <cstdint>

namespace Tovalin {

// The automation properties whose changes peers announce. The Win32 bridge
// raises each as the matching UI Automation property.
enum class AutomationPropertyId : std::int32_t {
    AcceleratorKey = 0,
    AccessKey = 1,
    AutomationId = 2,
    // Control peers raise this with an empty old value, so listeners get just the new rectangle.
    BoundingRectangle = 3,
    ClassName = 4,
    ControlType = 5,
    HasKeyboardFocus = 6,
    HelpText = 7,
    IsContentElement = 8,
    IsControlElement = 9,
    IsEnabled = 10,
    IsKeyboardFocusable = 11,
    IsOffscreen = 12,
    IsPassword = 13,
    ItemStatus = 14,
    ItemType = 15,
    LabeledBy = 16,
    LandmarkType = 17,
    Name = 18,
    LiveSetting = 19,
    HeadingLevel = 20,
    ExpandCollapseState = 21,
    RangeValueIsReadOnly = 22,
    RangeValueMinimum = 23,
    RangeValueMaximum = 24,
    RangeValueValue = 25,
    RangeValueSmallChange = 26,
    RangeValueLargeChange = 27,
    SelectionCanSelectMultiple = 28,
    SelectionIsSelectionRequired = 29,
    SelectionSelection = 30,
    TextSelection = 31,
    SelectionItemIsSelected = 32,
    ToggleState = 33,
    ValueIsReadOnly = 34,
    ValueValue = 35,
    ScrollHorizontallyScrollable = 36,
    ScrollHorizontalScrollPercent = 37,
    ScrollHorizontalViewSize = 38,
    ScrollVerticallyScrollable = 39,
    ScrollVerticalScrollPercent = 40,
    ScrollVerticalViewSize = 41,
};

} // namespace Tovalin
