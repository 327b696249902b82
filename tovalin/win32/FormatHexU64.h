#pragma once

#include <cstdint>
#include <string>

namespace Tovalin::Platform::Win32 {

// Lowercase hexadecimal without prefix or leading zeros (255 is "ff", 0 is
// "0"): the identity under which native window handles are reported.
std::string FormatHexU64(std::uint64_t value);

} // namespace Tovalin::Platform::Win32
