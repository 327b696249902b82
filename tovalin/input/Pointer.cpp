#include "tovalin/input/Pointer.h"

namespace Tovalin {

Pointer::Pointer(std::int64_t deviceId, InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
    bool isPrimary) noexcept
    : m_deviceId(deviceId == 0 ? 1 : deviceId)
    , m_deviceHandle(deviceHandle == nullptr ? reinterpret_cast<InputDeviceHandle>(std::uintptr_t{1}) : deviceHandle)
    , m_pointerId(pointerId < 1 ? 1 : pointerId)
    , m_type(type)
    , m_isPrimary(isPrimary)
{
}

} // namespace Tovalin
