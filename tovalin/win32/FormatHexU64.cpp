/*
 * Converts a 64-bit value to hexadecimal text with std::to_chars.
 */
#include "tovalin/win32/FormatHexU64.h"

#include <charconv>

namespace Tovalin::Platform::Win32 {

std::string FormatHexU64(std::uint64_t value)
{
    // Sixteen digits of four bits each hold any 64-bit value; no terminator is written.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, result.ptr);
}

} // namespace Tovalin::Platform::Win32
