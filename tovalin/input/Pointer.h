#pragma once

#include "tovalin/input/InputRecordHeader.h"

#include <cstdint>

namespace Tovalin {

enum class PointerType : std::int32_t {
    Mouse = 0,
    Touch = 1,
    Pen = 2,
};

enum class PointerCaptureKind : std::int32_t {
    Explicit = 0, // asked for by a control
    Implicit = 1, // made by a press
    None = 2,     // released by a forced release
};

// One input pointer as the framework tracks it: the mouse of a device, one
// touch contact or one pen. The pointer device manager owns pointers; event
// arguments refer to them without owning them.
class Pointer {
public:
    // Raw ids of 0 mean the default device and a handle of null the default
    // handle; both are stored as 1 so that keys formed from them agree.
    Pointer(std::int64_t deviceId, InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool isPrimary) noexcept;
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    std::int64_t GetDeviceId() const noexcept { return m_deviceId; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_deviceHandle; }
    std::int32_t GetPointerId() const noexcept { return m_pointerId; }
    PointerType GetType() const noexcept { return m_type; }
    bool IsPrimary() const noexcept { return m_isPrimary; }

private:
    std::int64_t m_deviceId;
    InputDeviceHandle m_deviceHandle;
    std::int32_t m_pointerId;
    PointerType m_type;
    bool m_isPrimary;
};

} // namespace Tovalin
