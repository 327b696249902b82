#pragma once

namespace Tovalin::Internal {

// The value of one hexadecimal digit of either case; -1 for any other byte.
constexpr int HexDigitValue(unsigned char byte) noexcept
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

} // namespace Tovalin::Internal
