#pragma once

#include "tovalin/input/InputRecordHeader.h"

#include <cstdint>

namespace Tovalin {

struct PointerInputPoint;

// What a window's pointer input filter sees of one point. The point's
// properties carry the pressed buttons and contact state the input manager
// computed, with their validity bits set.
struct PointerInputFilterEvent {
    std::int64_t timestamp = 0;
    InputDeviceHandle deviceHandle = nullptr;
    std::uint64_t deviceId = 1;
    const PointerInputPoint* point = nullptr;
};

} // namespace Tovalin
