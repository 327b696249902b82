#pragma once

#include <cstdint>

namespace Tovalin::Platform::Win32 {

// The logical key (KeyGesture numbering) a refined virtual key stands for;
// 0 for keys without one. The keypad Enter is VK_SEPARATOR here, as the key
// translation refines it.
std::uint32_t LogicalKeyFromVirtualKey(std::uint32_t virtualKey) noexcept;

// The virtual key to register for a logical key as a hot key; 0 when it has
// none. Both sides of a modifier give the generic modifier key, both Meta
// keys VK_LWIN, and the keypad Enter the Enter key.
std::uint32_t VirtualKeyFromLogicalKey(std::uint32_t logicalKey) noexcept;

} // namespace Tovalin::Platform::Win32
