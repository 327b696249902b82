#pragma once

#include <string_view>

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

// The white space of the C locale.
inline bool IsAsciiSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char ToAsciiUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline std::string_view TrimAsciiSpace(std::string_view text) noexcept
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace Tovalin::Internal
