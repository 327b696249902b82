#pragma once

#include <cstdint>

namespace Tovalin {

// Pen and touch details of one pointer point, as the platform reports them.
// The validity mask tells which members the platform filled.
struct PointerPointProperties {
    // 0 mouse and touch, 1 pen tip, 2 inverted pen or eraser.
    std::int32_t kind = 0;
    // 0x001 pressure, 0x008 tilt, 0x010 twist, 0x020 contact size,
    // 0x040 orientation, 0x100 pressed buttons, 0x200 in contact.
    std::uint16_t validityMask = 0;
    double pressure = 0.0; // [0, 1]
    double reservedX = 0.0;
    double reservedY = 0.0;
    double tiltX = 0.0;
    double tiltY = 0.0;
    double twist = 0.0;
    double contactWidth = 0.0; // device-independent pixels
    double contactHeight = 0.0;
    double orientation = 0.0;
    double reservedValue = 0.0;
    std::uint32_t reservedFlags = 0;
    // Bits 1 left, 2 middle, 4 right, 8 first extra, 16 second extra button.
    std::uint8_t pressedButtons = 0;
    bool inContact = false;

    bool operator==(const PointerPointProperties&) const = default;
};

namespace PointerPropertyValidity {
inline constexpr std::uint16_t Pressure = 0x001;
inline constexpr std::uint16_t Tilt = 0x008;
inline constexpr std::uint16_t Twist = 0x010;
inline constexpr std::uint16_t ContactSize = 0x020;
inline constexpr std::uint16_t Orientation = 0x040;
inline constexpr std::uint16_t PressedButtons = 0x100;
inline constexpr std::uint16_t InContact = 0x200;
} // namespace PointerPropertyValidity

} // namespace Tovalin
