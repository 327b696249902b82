#pragma once

#include <cstdint>

namespace Tovalin {

// An opaque handle of the device a raw input came from; null is the default device.
using InputDeviceHandle = void*;

// What every raw-input record and the event arguments made from it carry
// first: when (microseconds of a monotonic clock) and from which device.
struct InputRecordHeader {
    std::int64_t timestamp = 0;
    InputDeviceHandle deviceHandle = nullptr;
    std::uint64_t deviceId = 0;
};

} // namespace Tovalin
