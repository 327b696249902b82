#pragma once

// Character classes of the ASCII-only grammars (culture names, option
// strings, file names), independent of the C locale.
namespace Tovalin::Internal {

inline bool IsAsciiLetter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool IsAsciiDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace Tovalin::Internal
