#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>

namespace Tovalin {

class IInputRoot;

// A continuous scroll in progress: bound to the element that received its
// begin until its end or cancel.
struct ActiveScroll {
    IInputRoot* root = nullptr;
    // Never 0: the platform's 0 becomes 1.
    std::uint64_t deviceId = 1;
    InputDeviceHandle deviceHandle = nullptr;
    // Nonzero.
    std::uint64_t scrollId = 0;
    ElementReference target;
    ScrollInputEvent lastEvent;
};

// A platform gesture in progress, bound like a continuous scroll.
struct ActiveNativeGesture {
    IInputRoot* root = nullptr;
    std::uint64_t deviceId = 1;
    InputDeviceHandle deviceHandle = nullptr;
    // Nonzero.
    std::uint64_t gestureId = 0;
    ElementReference target;
    NativeGestureInputEvent lastEvent;
};

} // namespace Tovalin
